#include "data/Graph.h"
#include "layout/FRAlgorithm.h"
#include "layout/LayoutThread.h"
#include "qosg/ViewerQT.h"
#include "tests/common/TestUtil.h"
#include "tools/graph3d-layout/RandomGraph.h"
#include "viewer/FrameWorkers.h"
#include "viewer/GraphScene.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace {

// CPUs a thread of this process may run on, from its status file ("0-14", "0,3").
std::string allowedList(const QString &taskDir)
{
    QFile status(taskDir + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::string();
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Cpus_allowed_list:"))
            return line.mid(int(sizeof("Cpus_allowed_list:") - 1)).trimmed().toStdString();
    }
    return std::string();
}

std::string threadName(const std::string &id)
{
    QFile file(QStringLiteral("/proc/self/task/%1/comm").arg(QString::fromStdString(id)));
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().trimmed().toStdString();
}

// Thread id -> allowed CPUs, for every thread of the process.
std::map<std::string, std::string> threadMasks()
{
    std::map<std::string, std::string> masks;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        masks[id.toStdString()] = allowedList(tasks.filePath(id));
    return masks;
}

// Taken before main runs, before any viewer could have been realised.
const std::string processMask =
    allowedList(QStringLiteral("/proc/self/task/%1").arg(QString::number(qint64(::getpid()))));

TEST(ViewerThreads, LayoutAndFrameWorkersOfAStartedViewerMayUseEveryCpu)
{
    ASSERT_FALSE(processMask.empty());
    auto graph = Layout::RandomGraph::generate(300, 2, 5);
    Vwr::GraphScene scene(graph.get());
    QOSG::ViewerQT viewer(nullptr, &scene);
    viewer.setSceneData(scene.getRoot().get());
    viewer.resize(200, 150);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // The first frame realises the viewer; the frame workers are made by then.
    ASSERT_TRUE(TestUtil::waitFor([&] { return viewer.getFramesDrawn() >= 2; }, 10000));
    EXPECT_GE(Vwr::FrameWorkers::getInstance().threads(), 1u);

    // Started after the first frame, as the application core starts every layout.
    Layout::FRAlgorithm alg;
    alg.SetThreadCount(3);
    alg.SetGraph(graph.get());
    alg.SetParameters(10, 0.7f, 1, true);
    Layout::LayoutThread thread(&alg);
    thread.start(QThread::InheritPriority);
    thread.playLayout();
    ASSERT_TRUE(TestUtil::waitFor([&] { return thread.getIterationCount() > 0; }, 10000));
    EXPECT_EQ(alg.GetThreadsInUse(), 3u);

    for (const auto &[id, mask] : threadMasks()) {
        // Mesa's shader-cache writer asks for every CPU of the machine on purpose.
        if (threadName(id).find("disk$") != std::string::npos)
            continue;
        EXPECT_EQ(mask, processMask) << "thread " << id << " " << threadName(id);
    }
    thread.stop();
}

} // namespace
