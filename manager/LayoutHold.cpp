#include "manager/LayoutHold.h"

#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"

namespace Manager {

LayoutHold LayoutHold::pause(Layout::LayoutThread *thread, quint64 generation)
{
    LayoutHold hold;
    hold.thread = thread;
    hold.generation = generation;
    if (thread) {
        // Playing is the algorithm's state, not isLayoutRunning(): a layout still in its
        // start delay, or idling converged, is playing too.
        const Layout::FRAlgorithm *alg = thread->getAlgorithm();
        hold.playing = alg && !alg->IsPaused();
        thread->pauseLayout();
    }
    return hold;
}

void LayoutHold::resume(Layout::LayoutThread *current, quint64 currentGeneration) const
{
    if (playing && thread && current == thread && currentGeneration == generation)
        thread->playLayout();
}

} // namespace Manager
