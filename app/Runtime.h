#pragma once

class QApplication;

namespace Layout {
class FRAlgorithm;
class LayoutThread;
} // namespace Layout

namespace QOSG {
class CoreWindow;
class Notifier;
} // namespace QOSG

namespace Vwr {
class GraphScene;
} // namespace Vwr

namespace App {

// The application core: creates and owns the long-lived objects of the run (notifier,
// layout algorithm and thread, graph scene, main window), runs the Qt event loop inside its
// constructor and restarts the layout for every newly loaded graph. GUI thread only.
//
// The members are owned by the runtime and live until the process ends; layoutThread is
// replaced by restartLayout(), so callers read it anew each time.
class Runtime
{
public:
    // The runtime. With an application and no runtime yet, constructs it, which runs the
    // whole interactive session; while that session runs, every call (with or without an
    // argument) returns the runtime. Without an application before start-up: writes
    // "Internal error." to the debug output and returns null.
    static Runtime *getInstance(QApplication *app = nullptr);

    // Ends the current layout thread cooperatively (never by forced termination), hands the
    // graph manager's active graph to the algorithm, starts a new layout thread on it and
    // plays it. The algorithm gives the graph's nodes their random start unless startsGiven
    // says the loader did so already. Without an active graph: one debug line, and nothing
    // changes.
    void restartLayout(bool startsGiven = false);

    QOSG::Notifier *notifier = nullptr;
    Layout::LayoutThread *layoutThread = nullptr;
    QOSG::CoreWindow *coreWindow = nullptr;
    Layout::FRAlgorithm *alg = nullptr;
    Vwr::GraphScene *scene = nullptr;
    // What the process ends with: 0, or 1 when a picture asked for on the command line
    // (or the command line itself) failed.
    int exitCode = 0;

    Runtime(const Runtime &) = delete;
    Runtime &operator=(const Runtime &) = delete;

private:
    explicit Runtime(QApplication *app);

    // Queues what the command line and the environment ask for once the event loop runs.
    void scheduleStartupRequests(QApplication *app);
    // Stops the layout thread, if one runs, and waits for it.
    void stopLayoutThread();

    static Runtime *instance;
};

} // namespace App
