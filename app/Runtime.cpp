#include "app/Runtime.h"

#include "qosg/Notifier.h"

// The core plugs in each subsystem as soon as its class is part of the build: a class counts
// once both its header and its source exist.
#if __has_include("layout/FRAlgorithm.cpp") && __has_include("layout/LayoutThread.cpp")
#define G3D_RUNTIME_LAYOUT 1
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#endif
#if __has_include("viewer/GraphScene.cpp")
#define G3D_RUNTIME_SCENE 1
#include "viewer/GraphScene.h"
#endif
#if __has_include("qosg/CoreWindow.cpp") && defined(G3D_RUNTIME_LAYOUT) && defined(G3D_RUNTIME_SCENE)
#define G3D_RUNTIME_WINDOW 1
#include "qosg/CoreWindow.h"
#endif
#if __has_include("manager/GraphManager.cpp")
#define G3D_RUNTIME_MANAGER 1
#include "data/Graph.h"
#include "manager/GraphManager.h"
#endif

#include <QApplication>
#include <QDebug>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace App {

Runtime *Runtime::instance = nullptr;

Runtime *Runtime::getInstance(QApplication *app)
{
    if (instance)
        return instance;
    if (app) {
        // The constructor sets the instance pointer itself, before the event loop starts;
        // the object is never destroyed; the process end releases it.
        new Runtime(app);
        return instance;
    }
    qDebug() << "Internal error.";
    return nullptr;
}

Runtime::Runtime(QApplication *app)
{
    // First of all, so that every part asking for the core while the event loop runs inside
    // this constructor gets this object.
    instance = this;

    notifier = new QOSG::Notifier;
#ifdef G3D_RUNTIME_LAYOUT
    alg = new Layout::FRAlgorithm;
    // Never started: the first thread that runs comes from the first restartLayout().
    layoutThread = new Layout::LayoutThread(alg);
#endif
#ifdef G3D_RUNTIME_SCENE
    scene = new Vwr::GraphScene;
#endif
#ifdef G3D_RUNTIME_WINDOW
    coreWindow = new QOSG::CoreWindow(nullptr, scene, app, layoutThread);
    mainWindow = coreWindow;
#else
    mainWindow = createPlainWindow(app);
#endif
    mainWindow->resize(1024, 768);
    mainWindow->show();

    scheduleStartupRequests(app);
    app->exec();

    // The layout thread reads the graph, the nodes and the settings: it must be idle before
    // main() lets the application and anything else go.
    stopLayoutThread();
}

QMainWindow *Runtime::createPlainWindow(QApplication *app)
{
    // Parentless top-level window, kept for the whole run like the real main window.
    auto *window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("graph3d"));
    QMenu *file = window->menuBar()->addMenu(QStringLiteral("File"));
    QAction *quit = file->addAction(QStringLiteral("Quit"));
    QObject::connect(quit, &QAction::triggered, app, &QCoreApplication::quit);
    return window;
}

void Runtime::scheduleStartupRequests(QApplication *app)
{
#ifdef G3D_RUNTIME_MANAGER
    // A GraphML file named on the command line is opened as soon as the window is up, as
    // if chosen with File -> Load.
    const QStringList args = app->arguments();
    if (args.size() > 1) {
        const QString file = args.at(1);
        QTimer::singleShot(0, app, [file] { Manager::GraphManager::getInstance()->loadGraph(file); });
    }
#else
    Q_UNUSED(app);
#endif
    // For tests that drive the real executable: closes the window after the given number of
    // milliseconds, exactly as the user closing it would. Unset in normal use.
    const int closeAfterMs = qEnvironmentVariableIntValue("G3D_CLOSE_AFTER_MS");
    if (closeAfterMs > 0)
        QTimer::singleShot(closeAfterMs, mainWindow, &QWidget::close);
}

void Runtime::restartLayout()
{
#if defined(G3D_RUNTIME_LAYOUT) && defined(G3D_RUNTIME_MANAGER)
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    if (!graph) {
        qDebug() << "[App::Runtime::restartLayout] No active graph to lay out.";
        return;
    }
    // A cooperative stop: forced termination could end the thread while it holds a lock
    // (the allocator's, the debug stream's) and hang or corrupt the whole process.
    stopLayoutThread();
    delete layoutThread;
    layoutThread = nullptr;

    // No layout thread runs now, so the algorithm may take the new graph.
    alg->SetGraph(graph);
    alg->SetParameters(10, 0.7, 1, true);
    layoutThread = new Layout::LayoutThread(alg);
#ifdef G3D_RUNTIME_WINDOW
    coreWindow->layoutThread = layoutThread;
#endif
#ifdef G3D_RUNTIME_SCENE
    scene->reload(graph);
#endif
    layoutThread->start(QThread::InheritPriority);
    // Plays even when the previous layout had been paused.
    layoutThread->playLayout();
#else
    qDebug() << "[App::Runtime::restartLayout] This build has no layout engine.";
#endif
}

void Runtime::stopLayoutThread()
{
#ifdef G3D_RUNTIME_LAYOUT
    if (layoutThread && layoutThread->isRunning())
        layoutThread->stop();
#endif
}

} // namespace App
