// Loading on worker threads under ThreadSanitizer: a graph read and built on workers is
// handed to the GUI thread, a Cancel pressed in a stage frees what was made on a worker, and
// the view's objects are made on a worker at the nodes' random starts and taken over by the
// scene. Qt's minimal platform (set for this program) draws nothing, so no thread of Qt's own
// painting runs beside the stages.
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "layout/FRAlgorithm.h"
#include "manager/BackgroundRead.h"
#include "manager/GraphManager.h"
#include "qosg/Notifier.h"
#include "tests/common/TestUtil.h"
#include "tests/manager/ReaderTestUtil.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeGroup.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace {

// nodes in a ring, each also joined to the node halfway round.
bool writeRing(const QString &path, int nodes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text("<?xml version=\"1.0\"?>\n<graphml><key id=\"type\" for=\"all\" "
                    "attr.name=\"type\"/><graph id=\"g\" edgedefault=\"undirected\">\n");
    for (int i = 0; i < nodes; ++i) {
        text += "<node id=\"n" + QByteArray::number(i) + "\"><data key=\"type\">t"
                + QByteArray::number(i % 3) + "</data></node>\n";
    }
    for (int i = 0; i < nodes; ++i) {
        for (int other : {(i + 1) % nodes, (i + nodes / 2) % nodes}) {
            text += "<edge source=\"n" + QByteArray::number(i) + "\" target=\"n"
                    + QByteArray::number(other) + "\"/>\n";
        }
    }
    text += "</graph></graphml>\n";
    return file.write(text) == text.size();
}

QProgressDialog *visibleProgressDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QProgressDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

struct StageCase
{
    const char *name;
    // The progress window's text at which Cancel is pressed; null: the load completes.
    const char *label;
};

void PrintTo(const StageCase &c, std::ostream *os)
{
    *os << c.name;
}

class LoadThreads : public testing::TestWithParam<StageCase>
{
protected:
    void SetUp() override
    {
        ReaderTestUtil::useReaderSettings(ReaderTestUtil::ReadWay::InChunks);
        QOSG::Notifier::setAutoCloseMessageBoxes(true);
        manager = Manager::GraphManager::getInstance();
        manager->setFallbackLayoutThread(nullptr);
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("ring.graphml"));
        ASSERT_TRUE(writeRing(path, Nodes));
    }

    void TearDown() override { manager->waitForReleases(); }

    static constexpr int Nodes = 20000;
    Manager::GraphManager *manager = nullptr;
    QTemporaryDir dir;
    QString path;
};

// As File -> Load: the stages run on workers; the graph shown before stays when Cancel is
// pressed, and a completed load hands a whole graph to this thread.
TEST_P(LoadThreads, HandOverOrCancelAtAStage)
{
    manager->loadGraph(TestUtil::dataFile(QStringLiteral("graphml/basic.graphml")));
    Data::Graph *before = manager->getActiveGraph();
    ASSERT_NE(before, nullptr);
    const auto graphsBefore = manager->getGraphs();

    const StageCase &c = GetParam();
    bool pressed = false;
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QProgressDialog *dialog = visibleProgressDialog();
        if (!c.label || !dialog || pressed || dialog->labelText() != QLatin1String(c.label))
            return;
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->isVisible()) {
                button->click();
                pressed = true;
            }
        }
    });
    user.start();
    manager->loadGraph(path);
    user.stop();

    if (c.label) {
        EXPECT_TRUE(pressed);
        EXPECT_EQ(manager->getActiveGraph(), before);
        EXPECT_EQ(manager->getGraphs(), graphsBefore);
        return;
    }
    Data::Graph *loaded = manager->getActiveGraph();
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded, before);
    EXPECT_EQ(loaded->getNodes()->size(), Nodes);
    EXPECT_EQ(loaded->getEdges()->size(), 2 * Nodes);
    // Everything the workers made, read here.
    int named = 0;
    for (const osg::ref_ptr<Data::Node> &node : std::as_const(*loaded->getNodes()))
        named += node->getName().isEmpty() ? 0 : 1;
    EXPECT_EQ(named, Nodes);
    for (const osg::ref_ptr<Data::Edge> &edge : std::as_const(*loaded->getEdges()))
        ASSERT_TRUE(edge->getSrcNode().valid() && edge->getDstNode().valid());
}

std::string stageName(const testing::TestParamInfo<StageCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Stages, LoadThreads,
                         testing::Values(StageCase{"complete", nullptr},
                                         StageCase{"reading", "Reading the file"},
                                         StageCase{"building", "Building the graph"}),
                         stageName);

// As the view's preparation does: the starts given and the scene objects made on a worker,
// then taken over by the scene here; or, cancelled, freed on a worker again.
TEST_F(LoadThreads, TheViewIsPreparedOnAWorkerAtTheNodesStarts)
{
    manager->loadGraph(path);
    Data::Graph *graph = manager->getActiveGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->getNodes()->size(), Nodes);

    Vwr::GraphScene scene;
    for (bool cancelled : {true, false}) {
        scene.beginPreparation();
        std::unique_ptr<Vwr::GraphScene::Prepared> prepared;
        Manager::BackgroundRead::run(
            [&] {
                Layout::FRAlgorithm::GiveStartPositions(graph);
                prepared = scene.prepare(graph);
                return true;
            },
            {}, {});
        ASSERT_NE(prepared, nullptr);
        if (cancelled) {
            Manager::BackgroundRead::run(
                [&] {
                    prepared.reset();
                    return true;
                },
                {}, {});
            continue;
        }
        const Vwr::NodeGroup *made = prepared->nodeGroup.get();
        scene.adopt(std::move(prepared));
        scene.reload(graph);
        EXPECT_EQ(scene.getNodeGroup(), made);
    }
    // The shown positions follow the starts.
    scene.getNodeGroup()->updatePositions(1.0f);
    int away = 0;
    for (const osg::ref_ptr<Data::Node> &node : std::as_const(*graph->getNodes()))
        away += node->getTargetPosition().length() > 0.0f ? 1 : 0;
    EXPECT_EQ(away, Nodes);
    scene.reload(nullptr);
}

} // namespace
