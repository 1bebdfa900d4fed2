#pragma once

namespace App {

// The end of a run, once the event loop has returned and the layout thread has stopped.
class Shutdown
{
public:
    Shutdown() = delete;

    // What main() returns with. With "App.QuickExit" at 1, everything that must outlive the
    // process is written first (standard output and error flushed, the database connection
    // closed) and the process then ends at once with exitCode, leaving the graphs, the scene
    // and the windows to the operating system instead of releasing them one by one (seconds
    // for a graph of a million nodes; a graph still being freed on a worker thread is left
    // too). Absent or 0: waits for graphs being freed, returns exitCode, and main() releases
    // the application object as usual.
    static int finish(int exitCode);
};

} // namespace App
