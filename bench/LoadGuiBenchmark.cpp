// Loading in the real window: the whole application core with its main window under X,
// generated preferential-attachment files (three edges per node) opened through the same
// path as File -> Load, while a 10 ms timer records how late the event loop answers it.
// Reports per size the worst lateness and the time until the graph is shown, the blocked time
// while that graph is replaced by a small one, and the time from closing the main window to
// the end of the process. Every measurement runs in a child process of its own.
//
//   bench_load_gui [--nodes N,N,...] [--runs R] [--keep DIR] [--no-draw]
//   bench_load_gui --child FILE --replace SMALLFILE   (one load, then the replacement)
//   bench_load_gui --child FILE --quit                (one load, then closing the window)
//
// --no-draw keeps the view from drawing once the window is up (its updates switched off), so
// that the figures hold only what loading, replacing and quitting block, without the frames
// of the software renderer in between; the first frame is then not waited for.
//
// The children run on the viewer's allocator and memory policy (App::MemoryPolicy), as the
// viewer does.
//
// Needs an X display (Xvfb) with OpenGL; run it from any folder. The children run in a
// folder of their own with a copy of the source tree's settings (opening a file records it
// among the recent files) and its textures.

#include "app/MemoryPolicy.h"
#include "app/Runtime.h"
#include "app/Shutdown.h"
#include "bench/PreferentialGraphFile.h"
#include "qosg/CoreWindow.h"
#include "qosg/ViewerQT.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A 10 ms timer on the GUI thread; a tick that comes later than its interval tells how long
// the event loop was kept from answering.
class LatenessProbe
{
public:
    LatenessProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(IntervalMs);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = monotonicNs();
            worstNs = std::max(worstNs, now - lastNs - IntervalMs * 1000000);
            lastNs = now;
            ++ticks;
        });
    }

    void start()
    {
        worstNs = 0;
        ticks = 0;
        lastNs = monotonicNs();
        timer.start();
    }

    // The worst lateness in milliseconds, the wait since the last tick included.
    double stop()
    {
        worstNs = std::max(worstNs, monotonicNs() - lastNs - IntervalMs * 1000000);
        timer.stop();
        return double(std::max<qint64>(0, worstNs)) / 1e6;
    }

    int getTicks() const { return ticks; }

private:
    static constexpr int IntervalMs = 10;
    QTimer timer;
    qint64 lastNs = 0;
    qint64 worstNs = 0;
    int ticks = 0;
};

// Runs events until the viewer has drawn a frame after now.
void waitForFrame(QOSG::ViewerQT *viewer)
{
    const unsigned long long before = viewer->getFramesDrawn();
    viewer->requestFrame();
    QElapsedTimer clock;
    clock.start();
    while (viewer->getFramesDrawn() == before && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Step
{
    // From the request until the graph is handed to the view, and its worst lateness.
    double seconds = 0;
    double worstLatenessMs = 0;
    // Then until its first frame is drawn (the software renderer shares the cores with the
    // layout that has just started).
    double firstFrameSeconds = 0;
};

// Whether the children draw (see --no-draw).
bool drawing = true;

// Opens fileName as File -> Load does and waits until the new graph is drawn.
Step open(QOSG::CoreWindow *window, const QString &fileName)
{
    LatenessProbe probe;
    QElapsedTimer clock;
    probe.start();
    clock.start();
    window->loadGraphFile(fileName);
    Step step;
    step.seconds = double(clock.nsecsElapsed()) / 1e9;
    step.worstLatenessMs = probe.stop();
    if (drawing) {
        clock.restart();
        waitForFrame(window->getViewerWidget());
        step.firstFrameSeconds = double(clock.nsecsElapsed()) / 1e9;
    }
    return step;
}

int runChild(const QStringList &args)
{
    const QString file = args.value(args.indexOf(QStringLiteral("--child")) + 1);
    const qsizetype replaceAt = args.indexOf(QStringLiteral("--replace"));
    const QString small = replaceAt >= 0 ? args.value(replaceAt + 1) : QString();

    // The core as main() builds it; its own event loop is left at once and this program
    // drives the window from its loops.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    App::Runtime *core = App::Runtime::getInstance(qobject_cast<QApplication *>(qApp));
    if (!core || !QTest::qWaitForWindowExposed(core->coreWindow))
        return 2;
    waitForFrame(core->coreWindow->getViewerWidget());
    drawing = !args.contains(QStringLiteral("--no-draw"));
    if (!drawing)
        core->coreWindow->getViewerWidget()->setUpdatesEnabled(false);

    QJsonObject result;
    const Step load = open(core->coreWindow, file);
    result.insert("loaded_s", load.seconds);
    result.insert("load_lateness_ms", load.worstLatenessMs);
    if (drawing)
        result.insert("first_frame_s", load.firstFrameSeconds);
    if (!small.isEmpty()) {
        const Step replace = open(core->coreWindow, small);
        result.insert("replace_s", replace.seconds);
        result.insert("replace_lateness_ms", replace.worstLatenessMs);
        if (drawing)
            result.insert("replace_first_frame_s", replace.firstFrameSeconds);
    }
    if (small.isEmpty()) {
        // The parent measures from here to the end of the process.
        result.insert("closing_at_ns", double(monotonicNs()));
    }
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    if (!small.isEmpty())
        return 0;
    core->coreWindow->close();
    QCoreApplication::processEvents();
    return App::Shutdown::finish(core->exitCode);
}

QJsonObject runOnce(const QString &program, const QStringList &args, const QString &folder)
{
    QProcess child;
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, args);
    QJsonObject result;
    if (!child.waitForStarted() || !child.waitForReadyRead(600000))
        return result;
    result = QJsonDocument::fromJson(child.readLine().trimmed()).object();
    child.waitForFinished(600000);
    if (result.contains("closing_at_ns")) {
        result.insert("quit_s",
                      double(monotonicNs() - qint64(result.value("closing_at_ns").toDouble()))
                          / 1e9);
        result.remove("closing_at_ns");
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        result.insert("failed", true);
    return result;
}

// The range of a figure over the runs, as "low-high".
QString range(const QList<QJsonObject> &runs, const char *key)
{
    double low = 1e300;
    double high = -1e300;
    for (const QJsonObject &run : runs) {
        if (!run.contains(QLatin1String(key)))
            continue;
        low = std::min(low, run.value(QLatin1String(key)).toDouble());
        high = std::max(high, run.value(QLatin1String(key)).toDouble());
    }
    if (low > high)
        return QStringLiteral("-");
    return QStringLiteral("%1-%2").arg(low, 0, 'f', 3).arg(high, 0, 'f', 3);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // The application core reads the application's command line as the viewer's (a file to
    // open, options): it gets the program name alone.
    int appArgc = 1;
    // As the viewer's main() does, before anything is allocated in quantity.
    App::MemoryPolicy::apply();
    QApplication app(appArgc, argv);
    if (args.contains(QStringLiteral("--child")))
        return runChild(args);

    auto valueOf = [&](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const QStringList sizes = valueOf("--nodes", QStringLiteral("100000,1000000")).split(',');
    const int runs = std::max(1, valueOf("--runs", QStringLiteral("2")).toInt());
    const QStringList drawArgs = args.contains(QStringLiteral("--no-draw"))
                                     ? QStringList{QStringLiteral("--no-draw")}
                                     : QStringList();
    QTemporaryDir temporary;
    const QString dir = QDir(valueOf("--keep", temporary.path())).absolutePath();
    QDir().mkpath(dir);
    // The children's folder: the shipped settings and the textures they name.
    const QString work = dir + QStringLiteral("/work");
    QDir().mkpath(work + QStringLiteral("/config"));
    QFile::remove(work + QStringLiteral("/config/config"));
    if (!QFile::copy(QStringLiteral(G3D_SOURCE_DIR "/config/config"),
                     work + QStringLiteral("/config/config"))
        || !(
            QFile::exists(work + QStringLiteral("/img"))
            || QFile::link(QStringLiteral(G3D_SOURCE_DIR "/img"), work + QStringLiteral("/img")))) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(work));
        return 1;
    }
    std::printf("allocator: %s\n", qPrintable(App::MemoryPolicy::allocatorName()));
    const QString small = dir + QStringLiteral("/pa-10.graphml");
    if (!Bench::writePreferentialGraph(small, 10, false))
        return 1;

    for (const QString &size : sizes) {
        const int nodes = size.toInt();
        const QString file = dir + QStringLiteral("/pa-%1.graphml").arg(nodes);
        if (!QFile::exists(file) && !Bench::writePreferentialGraph(file, nodes, false)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        QList<QJsonObject> results;
        for (int i = 0; i < runs; ++i) {
            for (const QStringList &then : {QStringList{QStringLiteral("--replace"), small},
                                            QStringList{QStringLiteral("--quit")}}) {
                const QJsonObject run =
                    runOnce(app.applicationFilePath(),
                            QStringList{QStringLiteral("--child"), file} + then + drawArgs, work);
                std::printf("run %d: %s\n", nodes,
                            QJsonDocument(run).toJson(QJsonDocument::Compact).constData());
                std::fflush(stdout);
                results.append(run);
            }
        }
        std::printf("%d nodes (ranges over %d runs): loaded %s s with worst lateness %s ms, first "
                    "frame after %s s more; replacing: %s s with worst lateness %s ms; quit %s s\n",
                    nodes, runs, qPrintable(range(results, "loaded_s")),
                    qPrintable(range(results, "load_lateness_ms")),
                    qPrintable(range(results, "first_frame_s")),
                    qPrintable(range(results, "replace_s")),
                    qPrintable(range(results, "replace_lateness_ms")),
                    qPrintable(range(results, "quit_s")));
        std::fflush(stdout);
    }
    return 0;
}
