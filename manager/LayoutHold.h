#pragma once

#include <QtGlobal>

namespace Layout {
class LayoutThread;
}

namespace Manager {

// What a load did to the layout: the thread it paused and whether that thread was playing,
// so that a load that fails can leave the layout exactly as it found it.
class LayoutHold
{
public:
    LayoutHold() = default;

    // Pauses thread (may be null) and remembers whether it was playing. generation names the
    // layout restarts done so far; a later restart makes this hold stale.
    static LayoutHold pause(Layout::LayoutThread *thread, quint64 generation);

    // Plays the layout again when it was playing before the pause and no restart happened
    // since (current is then the same thread). Does nothing otherwise.
    void resume(Layout::LayoutThread *current, quint64 currentGeneration) const;

    bool wasPlaying() const { return playing; }

private:
    Layout::LayoutThread *thread = nullptr;
    quint64 generation = 0;
    bool playing = false;
};

} // namespace Manager
