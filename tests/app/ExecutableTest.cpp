#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

struct ViewerRun
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out;
    QString err;
    // The stacks of every thread of a viewer that did not end in time.
    QString stacks;

    // What a failure message shows: the standard error and, after a hang, the stacks.
    std::string diagnosis() const
    {
        QString text = err;
        if (!stacks.isEmpty())
            text += QStringLiteral("\n--- threads of the process that did not end ---\n") + stacks;
        return text.toStdString();
    }
};

// All threads' backtraces of a running process, taken with gdb when the machine has it.
QString backtraceOf(qint64 pid)
{
    const QString gdb = QStringLiteral("/usr/bin/gdb");
    if (!QFileInfo::exists(gdb))
        return QStringLiteral("(no %1: no backtrace)").arg(gdb);
    QProcess debugger;
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(gdb, {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                         QStringLiteral("-nx"), QStringLiteral("-ex"),
                         QStringLiteral("set pagination off"), QStringLiteral("-ex"),
                         QStringLiteral("thread apply all bt 30")});
    if (!debugger.waitForFinished(90000)) {
        debugger.kill();
        debugger.waitForFinished();
    }
    return QString::fromLocal8Bit(debugger.readAll());
}

// Starts graph3d in this test's working directory (which holds config/ and img/) and lets
// it close its own window after closeAfterMs, the way a user would.
ViewerRun runViewer(int closeAfterMs, const QStringList &arguments = {},
                    const QString &workingDirectory = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("G3D_CLOSE_AFTER_MS", QString::number(closeAfterMs));
    if (!workingDirectory.isEmpty()) {
        process.setWorkingDirectory(workingDirectory);
        // Nobody is there to close the box that reports the settings file.
        env.insert("G3D_AUTOCLOSE_MESSAGEBOXES", "1");
    }
    process.setProcessEnvironment(env);
    process.start(G3D_EXECUTABLE, arguments);
    ViewerRun run;
    if (!process.waitForStarted(10000))
        return run;
    // Even under a fully loaded machine and the sanitizers the viewer ends within seconds
    // of the close; one that has not by then never will.
    run.finished = process.waitForFinished(closeAfterMs + 60000);
    if (!run.finished) {
        run.stacks = backtraceOf(process.processId());
        process.kill();
        process.waitForFinished();
    }
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QString sampleGraph()
{
    return QStringLiteral(G3D_SOURCE_DIR "/tests/fixtures/samples/sample.graphml");
}

TEST(ExecutableTest, ClosingTheWindowPrintsTheQuitMessageOnceAndExitsWithZero)
{
    const ViewerRun run = runViewer(1500);
    ASSERT_TRUE(run.finished) << run.diagnosis();
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.diagnosis();
    EXPECT_EQ(run.exitCode, 0) << run.diagnosis();
    EXPECT_EQ(run.out.count("About to quit\n"), 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith("About to quit\n")) << run.out.toStdString();
}

TEST(ExecutableTest, QuitsCleanlyWithTheSampleGraphLoaded)
{
    const ViewerRun run = runViewer(4000, {sampleGraph()});
    ASSERT_TRUE(run.finished) << run.diagnosis();
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.diagnosis();
    EXPECT_EQ(run.exitCode, 0) << run.diagnosis();
    EXPECT_EQ(run.out.count("About to quit\n"), 1) << run.out.toStdString();
}

// Closed while the window first shows, while the graph loads or while the layout starts.
TEST(ExecutableTest, QuitsCleanlyWhenClosedDuringStartUpAndLoading)
{
    for (int closeAfterMs : {50, 600}) {
        SCOPED_TRACE(closeAfterMs);
        const ViewerRun run = runViewer(closeAfterMs, {sampleGraph()});
        ASSERT_TRUE(run.finished) << run.diagnosis();
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.diagnosis();
        EXPECT_EQ(run.exitCode, 0) << run.diagnosis();
        EXPECT_EQ(run.out.count("About to quit\n"), 1) << run.out.toStdString();
    }
}

struct StartFileCase
{
    const char *name;
    // Makes config/config in the given folder.
    bool (*make)(const QString &path);
};

void PrintTo(const StartFileCase &c, std::ostream *os)
{
    *os << c.name;
}

const StartFileCase startFileCases[] = {
    {"fifo", [](const QString &path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; }},
    {"devZero", [](const QString &path) { return QFile::link("/dev/zero", path); }},
    {"binary",
     [](const QString &path) {
         QFile file(path);
         QByteArray garbage(248 * 1024, '\0');
         for (int i = 0; i < garbage.size(); ++i)
             garbage[i] = static_cast<char>((i * 7919) >> 3);
         return file.open(QIODevice::WriteOnly) && file.write(garbage) == garbage.size();
     }},
};

class ExecutableStartTest : public testing::TestWithParam<StartFileCase>
{};

// A settings file that cannot be used: the program says so once and runs on, without hanging
// in open() or running out of memory, and leaves the file as it was.
TEST_P(ExecutableStartTest, UnusableSettingsFileIsReportedOnceAndTheProgramRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("config"));
    ASSERT_TRUE(QFile::link(QDir::current().absoluteFilePath("img"), dir.path() + "/img"));
    const QString path = dir.path() + "/config/config";
    ASSERT_TRUE(GetParam().make(path));
    const QFileInfo before(path);
    const qint64 sizeBefore = before.isFile() ? before.size() : -1;

    const ViewerRun run = runViewer(1500, {}, dir.path());
    ASSERT_TRUE(run.finished) << run.diagnosis();
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.diagnosis();
    EXPECT_EQ(run.exitCode, 0) << run.diagnosis();
    EXPECT_EQ(run.err.count("[QOSG::Notifier::showMessageBox] \"Settings not read\""), 1)
        << run.diagnosis();
    const QFileInfo after(path);
    EXPECT_EQ(after.isFile() ? after.size() : -1, sizeBefore);
}

std::string startCaseName(const testing::TestParamInfo<StartFileCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(SettingsFiles, ExecutableStartTest, testing::ValuesIn(startFileCases),
                         startCaseName);

} // namespace
