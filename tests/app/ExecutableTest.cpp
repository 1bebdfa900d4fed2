#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct ViewerRun
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts graph3d in this test's working directory (which holds config/ and img/) and lets
// it close its own window after closeAfterMs, the way a user would.
ViewerRun runViewer(int closeAfterMs, const QStringList &arguments = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("G3D_CLOSE_AFTER_MS", QString::number(closeAfterMs));
    process.setProcessEnvironment(env);
    process.start(G3D_EXECUTABLE, arguments);
    ViewerRun run;
    if (!process.waitForStarted(10000))
        return run;
    run.finished = process.waitForFinished(120000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(ExecutableTest, ClosingTheWindowPrintsTheQuitMessageOnceAndExitsWithZero)
{
    const ViewerRun run = runViewer(1500);
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count("About to quit\n"), 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith("About to quit\n")) << run.out.toStdString();
}

TEST(ExecutableTest, QuitsCleanlyWithTheSampleGraphLoaded)
{
    const QString sample = QStringLiteral(G3D_SOURCE_DIR "/tests/fixtures/samples/sample.graphml");
    const ViewerRun run = runViewer(4000, {sample});
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count("About to quit\n"), 1) << run.out.toStdString();
}

} // namespace
