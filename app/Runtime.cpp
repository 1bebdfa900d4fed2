#include "app/Runtime.h"

#include "app/CommandLine.h"
#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/CoreWindow.h"
#include "qosg/Notifier.h"
#include "qosg/ScreenshotJob.h"
#include "qosg/SearchBar.h"
#include "qosg/ViewerQT.h"
#include "viewer/GraphScene.h"
#include "viewer/PickHandler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <iostream>

namespace App {

Runtime *Runtime::instance = nullptr;

Runtime *Runtime::getInstance(QApplication *app)
{
    if (instance)
        return instance;
    if (app) {
        // The constructor sets the instance pointer itself, before the event loop starts.
        // The runtime is never destroyed; the end of the process releases it.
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
    alg = new Layout::FRAlgorithm;
    // Never started: the first thread that runs comes from the first restartLayout().
    layoutThread = new Layout::LayoutThread(alg);
    scene = new Vwr::GraphScene;
    coreWindow = new QOSG::CoreWindow(nullptr, scene, app, layoutThread);
    coreWindow->resize(1024, 768);
    coreWindow->show();

    scheduleStartupRequests(app);
    app->exec();

    // The layout thread reads the graph, its nodes and the settings: it must be idle before
    // main() lets the application and anything else go.
    stopLayoutThread();
}

void Runtime::scheduleStartupRequests(QApplication *app)
{
    const CommandLine line = CommandLine::parse(app->arguments());
    // A picture from the command line has nobody to close message boxes: from the first one
    // on, each closes as soon as it shows.
    if (line.wantsScreenshot())
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
    // Said once, over the shown window; the store runs on its defaults meanwhile and leaves
    // the file alone until settings are applied.
    const QString settingsProblem = ConfigStore::getInstance()->loadError();
    if (!settingsProblem.isEmpty()) {
        QTimer::singleShot(0, coreWindow, [this, settingsProblem] {
            notifier->showMessageBox(
                QCoreApplication::translate("App::Runtime", "Settings not read"),
                QCoreApplication::translate(
                    "App::Runtime",
                    "The settings file %1 could not be read: %2.\nThe program runs on default "
                    "settings. The file stays as it is unless settings are applied in the "
                    "options dialog, which replaces it.")
                    .arg(ConfigStore::fileName(), settingsProblem),
                true);
        });
    }
    // A GraphML file named on the command line is opened as soon as the event loop runs, as
    // if it had been chosen with File -> Load.
    if (!line.error.isEmpty()) {
        std::cerr << "graph3d: " << line.error.toStdString() << std::endl;
        exitCode = 1;
        QTimer::singleShot(0, coreWindow, &QWidget::close);
        return;
    }
    if (line.wantsScreenshot()) {
        // The same window, settings and renderer as any start; the window closes once the
        // picture is written (or the file failed), as a user would close it.
        auto *job =
            new QOSG::ScreenshotJob(coreWindow, line.file, line.screenshot, line.after, coreWindow);
        job->setPicture(line.size, line.sky);
        job->setFind(line.find);
        QObject::connect(job, &QOSG::ScreenshotJob::finished, coreWindow, [this](int status) {
            exitCode = status;
            coreWindow->close();
        });
        QTimer::singleShot(0, job, &QOSG::ScreenshotJob::start);
    } else if (!line.file.isEmpty()) {
        const QString file = line.file;
        QTimer::singleShot(0, coreWindow, [this, file] { coreWindow->loadGraphFile(file); });
    }
    // "--find TEXT": the search of the search field, run once the graph is shown (a picture
    // taken with --screenshot then shows the nodes found, framed).
    if (!line.find.isEmpty()) {
        const QString text = line.find;
        QTimer::singleShot(0, coreWindow,
                           [this, text] { coreWindow->getSearchBar()->searchOnceShown(text); });
    }
    // For tests that drive the real executable: closes the main window after the given
    // number of milliseconds, exactly as a user closing it would. Unset in normal use.
    const int closeAfterMs = qEnvironmentVariableIntValue("G3D_CLOSE_AFTER_MS");
    if (closeAfterMs > 0)
        QTimer::singleShot(closeAfterMs, coreWindow, &QWidget::close);
}

void Runtime::restartLayout(bool startsGiven)
{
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
    alg->SetGraph(graph, startsGiven ? Layout::FRAlgorithm::StartPositions::Given
                                     : Layout::FRAlgorithm::StartPositions::Random);
    alg->SetParameters(10, 0.7f, 1, true);
    layoutThread = new Layout::LayoutThread(alg);
    coreWindow->layoutThread = layoutThread;
    scene->reload(graph);
    // A selection in the graph shown before lets go of it now, while that graph (its
    // types, which the nodes' colours come from) still exists: it is freed after this.
    if (QOSG::ViewerQT *viewer = coreWindow->getViewerWidget())
        viewer->getPickHandler()->removeStaleElements();
    layoutThread->start(QThread::InheritPriority);
    // Plays even when the previous layout had been paused.
    layoutThread->playLayout();
}

void Runtime::stopLayoutThread()
{
    if (layoutThread && layoutThread->isRunning())
        layoutThread->stop();
}

} // namespace App
