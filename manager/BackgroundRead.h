#pragma once

#include <functional>

namespace Manager {

// Runs one piece of work on a thread of its own while the calling thread, the GUI thread,
// goes on handling events (windows keep drawing and answering), and returns the work's
// result once it has ended. onTick runs on the calling thread every few milliseconds while
// it waits (progress, cancel buttons). If the event loop is asked to quit meanwhile, the
// wait goes on without events; abandonWork is then called once, so the work can be cut
// short. The work must not touch widgets or the scene. An exception the work throws is
// thrown again on the calling thread once the worker has ended.
class BackgroundRead
{
public:
    static bool run(const std::function<bool()> &work, const std::function<void()> &onTick,
                    const std::function<void()> &abandonWork);
};

} // namespace Manager
