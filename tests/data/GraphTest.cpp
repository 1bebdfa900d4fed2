/*
 * Exercises a graph held in memory without an open database connection: how it hands out ids,
 * files nodes, edges and types, keeps meta elements apart from ordinary ones and unlinks what is
 * removed. The fixture gives each test a fresh graph, which the test edits and then inspects
 * through the graph's indexes, the per-type lists and the edge maps of the nodes, which must all
 * agree. Meta types need a selected layout first, because they belong to it and are recorded in
 * its settings. Some tests mark elements as stored to see what stays when a database deletion
 * fails, and others use observer pointers to check that nodes and edges do not keep each other
 * alive.
 */
#include "data/Graph.h"

#include "DataTestSupport.h"
#include "data/Edge.h"
#include "data/GraphLayout.h"
#include "data/MetaType.h"
#include "data/Node.h"
#include "data/Type.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using NodePtr = osg::ref_ptr<Data::Node>;
using EdgePtr = osg::ref_ptr<Data::Edge>;

// GoogleTest creates a new fixture object for every test, so numbering starts over each time and
// tests can expect literal ids.
class GraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DataTest::setDefaultSettings();
        // The two zeros are the last used layout id and element id, so the first layout and the
        // first type, node or edge each get id 1.
        graph = std::make_unique<Data::Graph>(1, "simple", 0, 0, nullptr);
    }

    // A graph as the GraphML reader leaves it: types, then a selected layout.
    Data::GraphLayout *selectNewLayout()
    {
        Data::GraphLayout *layout = graph->addLayout("new Layout");
        // A fatal assertion needs a function returning void, so this helper can only record the
        // failure and carry on.
        EXPECT_NE(layout, nullptr);
        graph->selectLayout(layout);
        return layout;
    }

    // True when no index of the graph or end-node map refers to node.
    bool nowhere(const NodePtr &node) const
    {
        // Compares pointers rather than looking up the id, so an element left under a wrong key or
        // in the wrong index is found too.
        for (const auto *index : {graph->getNodes(), graph->getMetaNodes()})
            for (const NodePtr &n : *index)
                if (n == node)
                    return false;
        // Visits only types still registered in the graph; the list of a type that was itself
        // removed is not searched.
        for (Data::Type *type : *graph->getTypes())
            for (const NodePtr &n : graph->getNodesOfType(type))
                if (n == node)
                    return false;
        // A remaining edge that still names the node as source or target would also count as a
        // leftover.
        for (const auto *index : {graph->getEdges(), graph->getMetaEdges()})
            for (const EdgePtr &e : *index)
                if (e->getSrcNode() == node || e->getDstNode() == node)
                    return false;
        return true;
    }

    // The same search for an edge. Its last step looks through the edge maps of the nodes still in
    // the graph, so a caller that cares about a removed node's own map must check that separately.
    bool nowhere(const EdgePtr &edge) const
    {
        for (const auto *index : {graph->getEdges(), graph->getMetaEdges()})
            for (const EdgePtr &e : *index)
                if (e == edge)
                    return false;
        for (Data::Type *type : *graph->getTypes())
            for (const EdgePtr &e : graph->getEdgesOfType(type))
                if (e == edge)
                    return false;
        for (const auto *index : {graph->getNodes(), graph->getMetaNodes()})
            for (const NodePtr &n : *index)
                if (n->getEdges()->values().contains(edge))
                    return false;
        return true;
    }

    // Destroyed with the fixture, after the local variables of the test body, so node and edge
    // pointers held by a test are normally released before the graph is.
    std::unique_ptr<Data::Graph> graph;
};

TEST_F(GraphTest, NewGraphIsEmpty)
{
    EXPECT_EQ(graph->getId(), 1);
    EXPECT_EQ(graph->getName(), "simple");
    EXPECT_FALSE(graph->isInDB());
    EXPECT_FALSE(graph->isFrozen());
    EXPECT_EQ(graph->getSelectedLayout(), nullptr);
    EXPECT_TRUE(graph->getNodes()->isEmpty());
    EXPECT_TRUE(graph->getTypes()->isEmpty());
}

TEST_F(GraphTest, ToStringOfLocalGraph)
{
    // The number at the end is the highest element id handed out so far: 0 for a new graph and 1
    // after one type.
    EXPECT_EQ(graph->toString(), "graph id:1 name:simple max current ele ID:0");
    graph->addType("node");
    EXPECT_EQ(graph->toString(), "graph id:1 name:simple max current ele ID:1");
}

TEST_F(GraphTest, TypesNodesAndEdgesShareOneIdSequence)
{
    Data::Type *type = graph->addType("node");
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    Data::Type *edgeType = graph->addType("edge");
    EdgePtr e = graph->addEdge("e", a, b, edgeType, false);
    EXPECT_EQ(type->getId(), 1);
    EXPECT_EQ(a->getId(), 2);
    EXPECT_EQ(b->getId(), 3);
    EXPECT_EQ(edgeType->getId(), 4);
    EXPECT_EQ(e->getId(), 5);
    // The counter holds the last id given, not the next one: two types, two nodes and one edge
    // leave it at 5.
    EXPECT_EQ(graph->getEleIdCounter(), 5);
}

TEST_F(GraphTest, CountersContinueFromConstructor)
{
    // The constructor takes the last used values, here 4 for layouts and 15 for elements, so the
    // next ids are 5 and 16. The two sequences are independent.
    Data::Graph stored(9, "g", 4, 15, nullptr);
    EXPECT_EQ(stored.addType("t")->getId(), 16);
    Data::GraphLayout *layout = stored.addLayout("l");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getId(), 5);
}

TEST_F(GraphTest, AddNodeIndexesByIdAndType)
{
    Data::Type *type = graph->addType("node");
    NodePtr node = graph->addNode("a", type, osg::Vec3f(1, 2, 3));
    EXPECT_EQ(graph->getNodes()->value(node->getId()), node);
    EXPECT_EQ(graph->getNodesOfType(type), std::vector<NodePtr>{node});
    EXPECT_EQ(node->getGraph(), graph.get());
    EXPECT_EQ(node->getType(), type);
    EXPECT_EQ(node->getTargetPosition(), osg::Vec3f(1, 2, 3));
    EXPECT_TRUE(graph->getMetaNodes()->isEmpty());
}

TEST_F(GraphTest, AddEdgeLinksBothEnds)
{
    // One type serves both nodes and edges here; a type is not tied to one kind of element.
    Data::Type *type = graph->addType("node");
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    EdgePtr e = graph->addEdge("e", a, b, type, true);
    // An edge is filed in four places: the graph's index, the list of its type and the edge maps
    // of both ends. Removal has to clear all four.
    EXPECT_EQ(graph->getEdges()->value(e->getId()), e);
    EXPECT_EQ(graph->getEdgesOfType(type), std::vector<EdgePtr>{e});
    EXPECT_EQ(a->getEdges()->value(e->getId()), e);
    EXPECT_EQ(b->getEdges()->value(e->getId()), e);
    EXPECT_EQ(e->getSrcNode(), a);
    EXPECT_EQ(e->getDstNode(), b);
    EXPECT_TRUE(e->isOriented());
}

TEST_F(GraphTest, StructureVersionGrowsOnEveryEdit)
{
    qulonglong last = graph->getStructureVersion();
    // Compares with the version seen at the previous call and then moves that mark forward, so
    // each call asks only about the edits in between. It checks growth and not the amount, since
    // one edit may raise the version more than once.
    auto grew = [&] {
        const qulonglong now = graph->getStructureVersion();
        const bool result = now > last;
        last = now;
        return result;
    };
    Data::Type *type = graph->addType("node");
    EXPECT_TRUE(grew());
    NodePtr a = graph->addNode("a", type);
    EXPECT_TRUE(grew());
    NodePtr b = graph->addNode("b", type);
    EdgePtr e = graph->addEdge("e", a, b, type, false);
    // Covers the second node and the edge together, as nothing was checked between them.
    EXPECT_TRUE(grew());
    graph->removeEdge(e);
    EXPECT_TRUE(grew());
    graph->removeNode(a);
    EXPECT_TRUE(grew());
    graph->removeType(type);
    EXPECT_TRUE(grew());
}

// Without a selected layout there is nothing for a meta type to belong to, so creation fails and
// leaves no trace: no type is registered and no id is used up.
TEST_F(GraphTest, AddMetaTypeWithoutLayoutFails)
{
    EXPECT_EQ(graph->addMetaType("m", new QMap<QString, QString>), nullptr);
    EXPECT_EQ(graph->getNodeMetaType(), nullptr);
    EXPECT_EQ(graph->getEdgeMetaType(), nullptr);
    EXPECT_TRUE(graph->getTypes()->isEmpty());
    EXPECT_EQ(graph->getEleIdCounter(), 0);
}

TEST_F(GraphTest, NodeMetaTypeIsCreatedOnceAndRecorded)
{
    Data::GraphLayout *layout = selectNewLayout();
    // The getter creates the type on its first call and records it in the selected layout; later
    // calls must find that same type.
    Data::Type *meta = graph->getNodeMetaType();
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->isMeta());
    EXPECT_EQ(meta->getName(), "META_NODE_TYPE");
    EXPECT_EQ(static_cast<Data::MetaType *>(meta)->getLayout(), layout);
    // The layout stores the type's id as decimal text under the type's name, which links the
    // setting to the type.
    EXPECT_EQ(layout->getMetaSetting("META_NODE_TYPE"), QString::number(meta->getId()));
    EXPECT_EQ(meta->getSettings()->value("color.R"), "0.8");
    EXPECT_EQ(meta->getSettings()->value("color.G"), "0.1");
    EXPECT_EQ(meta->getSettings()->value("color.B"), "0.1");
    EXPECT_EQ(meta->getSettings()->value("color.A"), "0.8");
    EXPECT_EQ(meta->getSettings()->value("scale"), "2.5");

    // Read after the type was created, so an unchanged counter proves that the second call made
    // nothing new.
    const qlonglong counter = graph->getEleIdCounter();
    EXPECT_EQ(graph->getNodeMetaType(), meta);
    EXPECT_EQ(graph->getEleIdCounter(), counter);
    EXPECT_EQ(graph->getTypes()->size(), 1);
}

TEST_F(GraphTest, EdgeMetaTypeHasDefaultSettings)
{
    selectNewLayout();
    Data::Type *meta = graph->getEdgeMetaType();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->getName(), "META_EDGE_TYPE");
    EXPECT_EQ(meta->getSettings()->value("color.B"), "0");
    EXPECT_EQ(graph->getEdgeMetaType(), meta);
    // Nodes and edges each have their own meta type, and asking for one must not return the other.
    EXPECT_NE(graph->getNodeMetaType(), meta);
}

TEST_F(GraphTest, MetaNodesAndMetaEdgesHaveTheirOwnIndexes)
{
    Data::Type *type = graph->addType("node");
    NodePtr plain = graph->addNode("plain", type);
    NodePtr other = graph->addNode("other", type);
    selectNewLayout();
    Data::Type *metaType = graph->getNodeMetaType();
    NodePtr meta = graph->addNode("meta", metaType);
    EXPECT_EQ(graph->getMetaNodes()->value(meta->getId()), meta);
    // A meta node is kept out of the ordinary index, so code that walks only getNodes does not
    // meet it.
    EXPECT_FALSE(graph->getNodes()->contains(meta->getId()));
    EXPECT_EQ(graph->getNodesOfType(metaType), std::vector<NodePtr>{meta});

    // An ordinary type between a meta node and an ordinary node: still a meta edge.
    EdgePtr toMeta = graph->addEdge("m", meta, plain, type, false);
    EXPECT_TRUE(graph->getMetaEdges()->contains(toMeta->getId()));
    EXPECT_FALSE(graph->getEdges()->contains(toMeta->getId()));
    EXPECT_EQ(graph->getEdgesOfType(type), std::vector<EdgePtr>{toMeta});
    // Passing true leaves meta edges out. The edge to the meta node has an ordinary type and
    // appears in the list above, but not in this one.
    EXPECT_TRUE(graph->getEdgesOfType(type, true).empty());
    // The same with the ends swapped: one meta node at either end is enough to make the edge a
    // meta edge.
    EdgePtr fromMeta = graph->addEdge("m2", plain, meta, type, false);
    EXPECT_TRUE(graph->getMetaEdges()->contains(fromMeta->getId()));
    // A meta edge type between ordinary nodes.
    EdgePtr metaTyped = graph->addEdge("m3", plain, other, graph->getEdgeMetaType(), false);
    EXPECT_TRUE(graph->getMetaEdges()->contains(metaTyped->getId()));
    // With ordinary ends and an ordinary type, none of the three conditions for a meta edge holds,
    // so the edge goes to the ordinary index.
    EdgePtr ordinary = graph->addEdge("o", plain, other, type, false);
    EXPECT_TRUE(graph->getEdges()->contains(ordinary->getId()));
    EXPECT_FALSE(graph->getMetaEdges()->contains(ordinary->getId()));
}

TEST_F(GraphTest, GetTypesByNameNewestFirst)
{
    // An unknown name gives an empty list.
    EXPECT_TRUE(graph->getTypesByName("none").isEmpty());
    Data::Type *older = graph->addType("same");
    graph->addType("other");
    Data::Type *newer = graph->addType("same");
    // Names need not be unique, so a lookup returns every match, and a caller that takes the first
    // gets the latest type.
    EXPECT_EQ(graph->getTypesByName("same"), (QList<Data::Type *>{newer, older}));
}

TEST_F(GraphTest, LayoutsOfLocalGraph)
{
    bool error = false;
    EXPECT_TRUE(graph->getLayouts(&error).isEmpty());
    Data::GraphLayout *first = graph->addLayout("new Layout");
    Data::GraphLayout *second = graph->addLayout("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Layouts are numbered from their own counter, starting at 1 here.
    EXPECT_EQ(first->getId(), 1);
    EXPECT_EQ(second->getId(), 2);
    EXPECT_EQ(first->getGraph(), graph.get());
    EXPECT_FALSE(first->isInDB());
    const Data::Graph::LayoutMap layouts = graph->getLayouts(&error);
    EXPECT_EQ(layouts.keys(), (QList<qlonglong>{1, 2}));
}

TEST_F(GraphTest, LayoutToString)
{
    // The last used layout id is 2, so the new layout gets 3, as the text below shows.
    Data::Graph seven(7, "g", 2, 0, nullptr);
    Data::GraphLayout *layout = seven.addLayout("new Layout");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->toString(), "GraphLayout: graph_id:7 layout_id:3 name:new Layout");
}

TEST_F(GraphTest, SelectLayout)
{
    Data::GraphLayout *layout = graph->addLayout("a");
    EXPECT_EQ(graph->selectLayout(layout), layout);
    // Selecting the current layout again is allowed and leaves it selected.
    EXPECT_EQ(graph->selectLayout(layout), layout);
    EXPECT_EQ(graph->getSelectedLayout(), layout);
    // Passing null clears the selection.
    EXPECT_EQ(graph->selectLayout(nullptr), nullptr);
    EXPECT_EQ(graph->getSelectedLayout(), nullptr);
}

TEST_F(GraphTest, SelectLayoutOfAnotherGraphKeepsSelection)
{
    Data::GraphLayout *own = selectNewLayout();
    Data::Graph other(2, "other", 0, 0, nullptr);
    Data::GraphLayout *foreign = other.addLayout("foreign");
    // A layout of another graph is refused. The return value is the selection still in force, so a
    // caller can notice the refusal by comparing it with the argument.
    EXPECT_EQ(graph->selectLayout(foreign), own);
    EXPECT_EQ(graph->getSelectedLayout(), own);
    // A layout that belongs to no graph is refused in the same way.
    Data::GraphLayout orphan(9, nullptr, "orphan", nullptr);
    EXPECT_EQ(graph->selectLayout(&orphan), own);
}

TEST_F(GraphTest, SelectingAnotherLayoutDiscardsMetaTypesAndTheirElements)
{
    Data::Type *type = graph->addType("node");
    NodePtr plain = graph->addNode("plain", type);
    Data::GraphLayout *first = selectNewLayout();
    Data::Type *metaType = graph->getNodeMetaType();
    NodePtr meta = graph->addNode("meta", metaType);
    // Asking for the edge type here creates the second meta type, so the switch of layouts below
    // has two types to discard. The edge also hangs on an ordinary node that must survive.
    EdgePtr metaEdge = graph->addEdge("m", meta, plain, graph->getEdgeMetaType(), false);

    Data::GraphLayout *second = graph->addLayout("second");
    graph->selectLayout(second);
    // Only the ordinary type may remain; both meta types belonged to the layout that was left.
    EXPECT_EQ(graph->getTypes()->keys(), QList<qlonglong>{type->getId()});
    EXPECT_TRUE(graph->getTypesByName("META_NODE_TYPE").isEmpty());
    EXPECT_TRUE(graph->getMetaNodes()->isEmpty());
    EXPECT_TRUE(graph->getMetaEdges()->isEmpty());
    // The test still owns the node and the edge, so the search compares living objects and shows
    // that the graph has forgotten them.
    EXPECT_TRUE(nowhere(meta));
    EXPECT_TRUE(nowhere(metaEdge));
    // The ordinary node stays but must lose the discarded edge from its own map.
    EXPECT_TRUE(plain->getEdges()->isEmpty());
    // The setting has to go with the type, or the layout would keep the id of a type that is no
    // longer in the graph.
    EXPECT_TRUE(first->getMetaSetting("META_NODE_TYPE").isEmpty());

    // Back on the first layout, its meta types are made anew.
    graph->selectLayout(first);
    Data::Type *again = graph->getNodeMetaType();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<Data::MetaType *>(again)->getLayout(), first);
}

TEST_F(GraphTest, RemoveNodeRemovesItsEdgesFromBothEnds)
{
    Data::Type *type = graph->addType("node");
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    NodePtr c = graph->addNode("c", type);
    // The node to be removed is the source of one edge and the target of the next, so both
    // directions are covered. The third edge does not touch it and must be the only one left.
    EdgePtr ab = graph->addEdge("ab", a, b, type, false);
    EdgePtr ca = graph->addEdge("ca", c, a, type, true);
    EdgePtr bc = graph->addEdge("bc", b, c, type, false);

    graph->removeNode(a);
    EXPECT_TRUE(nowhere(a));
    EXPECT_TRUE(nowhere(ab));
    EXPECT_TRUE(nowhere(ca));
    // Each removed edge has also dropped its pointer to the removed node.
    EXPECT_FALSE(ab->getSrcNode().valid());
    EXPECT_FALSE(ca->getDstNode().valid());
    EXPECT_TRUE(a->getEdges()->isEmpty());
    EXPECT_EQ(b->getEdges()->keys(), QList<qlonglong>{bc->getId()});
    EXPECT_EQ(c->getEdges()->keys(), QList<qlonglong>{bc->getId()});
    EXPECT_EQ(graph->getEdges()->keys(), QList<qlonglong>{bc->getId()});
    EXPECT_EQ(graph->getNodes()->size(), 2);
}

TEST_F(GraphTest, RemovedNodeDiesWhenLastHolderLetsGo)
{
    Data::Type *type = graph->addType("node");
    osg::observer_ptr<Data::Node> watch;
    osg::observer_ptr<Data::Edge> watchEdge;
    // Declared outside the inner block so that it outlives the removed node and its edge map can
    // be checked afterwards.
    NodePtr b = graph->addNode("b", type);
    {
        NodePtr a = graph->addNode("a", type);
        EdgePtr e = graph->addEdge("e", a, b, type, false);
        // A node's edge map and an edge's end pointers hold references to each other. Unless
        // removeNode breaks that loop, both objects would survive the end of this block.
        watch = a.get();
        watchEdge = e.get();
        graph->removeNode(a);
    }
    EXPECT_FALSE(watch.valid());
    EXPECT_FALSE(watchEdge.valid());
    EXPECT_TRUE(b->getEdges()->isEmpty());
}

TEST_F(GraphTest, RemoveNodeOfAnotherGraphOrNullChangesNothing)
{
    Data::Type *type = graph->addType("node");
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    graph->addEdge("ab", a, b, type, false);

    // Built with the same id and name and filled in the same order, so its elements repeat the ids
    // of this graph: 1 for the type, 2 and 3 for the nodes. A removal that went by id alone would
    // hit the wrong element.
    Data::Graph other(1, "simple", 0, 0, nullptr);
    Data::Type *otherType = other.addType("node");
    NodePtr foreign = other.addNode("a", otherType);
    // Same ids as nodes of this graph, yet not its nodes.
    other.addNode("b", otherType);
    EXPECT_EQ(foreign->getId(), a->getId());

    // Refused and null removals must not count as edits, so the version has to be the same at the
    // end.
    const qulonglong version = graph->getStructureVersion();
    graph->removeNode(foreign);
    graph->removeNode(nullptr);
    graph->removeEdge(nullptr);
    graph->removeType(nullptr);
    graph->removeType(otherType);
    EXPECT_EQ(graph->getNodes()->size(), 2);
    EXPECT_EQ(graph->getEdges()->size(), 1);
    EXPECT_EQ(a->getEdges()->size(), 1);
    EXPECT_EQ(graph->getTypes()->size(), 1);
    EXPECT_EQ(other.getNodes()->size(), 2);
    EXPECT_EQ(graph->getStructureVersion(), version);
}

TEST_F(GraphTest, RemoveEdgeUnlinksIt)
{
    Data::Type *type = graph->addType("node");
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    EdgePtr e = graph->addEdge("e", a, b, type, false);
    graph->removeEdge(e);
    EXPECT_TRUE(nowhere(e));
    // The edge is kept alive by the test's own pointer, so its cleared ends can still be read.
    EXPECT_FALSE(e->getSrcNode().valid());
    EXPECT_FALSE(e->getDstNode().valid());
    EXPECT_EQ(graph->getNodes()->size(), 2);
    // A second removal is harmless.
    graph->removeEdge(e);
    EXPECT_EQ(graph->getNodes()->size(), 2);
}

TEST_F(GraphTest, RemoveEdgeOfAnotherGraphChangesNothing)
{
    Data::Type *type = graph->addType("node");
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    EdgePtr e = graph->addEdge("e", a, b, type, false);
    Data::Graph other(1, "simple", 0, 0, nullptr);
    Data::Type *otherType = other.addType("node");
    NodePtr c = other.addNode("c", otherType);
    NodePtr d = other.addNode("d", otherType);
    // Both edges get id 4 in their own graphs, so only a check of the edge itself, and not of its
    // id, can tell them apart.
    EdgePtr foreign = other.addEdge("f", c, d, otherType, false);
    graph->removeEdge(foreign);
    EXPECT_EQ(graph->getEdges()->size(), 1);
    EXPECT_EQ(other.getEdges()->size(), 1);
    EXPECT_TRUE(foreign->getSrcNode().valid());
    EXPECT_EQ(a->getEdges()->value(e->getId()), e);
}

TEST_F(GraphTest, RemovingMetaNodeTypeResetsLayoutSetting)
{
    Data::Type *type = graph->addType("node");
    NodePtr plain = graph->addNode("plain", type);
    Data::GraphLayout *layout = selectNewLayout();
    Data::Type *metaType = graph->getNodeMetaType();
    NodePtr meta = graph->addNode("meta", metaType);
    EdgePtr metaEdge = graph->addEdge("m", meta, plain, graph->getEdgeMetaType(), false);

    graph->removeType(metaType);
    EXPECT_TRUE(layout->getMetaSetting("META_NODE_TYPE").isEmpty());
    // Only the setting of the removed type is cleared; the edge meta type stays registered and
    // recorded.
    EXPECT_FALSE(layout->getMetaSetting("META_EDGE_TYPE").isEmpty());
    EXPECT_FALSE(graph->getTypes()->contains(metaType->getId()));
    EXPECT_TRUE(nowhere(meta));
    // The edge goes although its own type remains, because it has lost one of its ends.
    EXPECT_TRUE(nowhere(metaEdge));
    EXPECT_TRUE(plain->getEdges()->isEmpty());

    Data::Type *fresh = graph->getNodeMetaType();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->getId(), metaType->getId());
    // The setting was empty, so the getter made a new type and recorded the new id.
    EXPECT_EQ(layout->getMetaSetting("META_NODE_TYPE"), QString::number(fresh->getId()));
}

TEST_F(GraphTest, RemoveTypeTakesItsNodesAndEdges)
{
    Data::Type *nodeType = graph->addType("node");
    Data::Type *otherType = graph->addType("other");
    Data::Type *edgeType = graph->addType("edge");
    NodePtr a = graph->addNode("a", nodeType);
    NodePtr b = graph->addNode("b", nodeType);
    NodePtr c = graph->addNode("c", otherType);
    EdgePtr ab = graph->addEdge("ab", a, b, edgeType, false);
    // Has the type that is kept, but ends at a node whose type is removed below.
    EdgePtr bc = graph->addEdge("bc", b, c, otherType, false);

    // Removing a type used only by an edge takes that edge and leaves all three nodes.
    graph->removeType(edgeType);
    EXPECT_TRUE(nowhere(ab));
    EXPECT_EQ(graph->getNodes()->size(), 3);

    // Takes both nodes of the type and, through the second one, the edge to the remaining node,
    // even though that edge has another type.
    graph->removeType(nodeType);
    EXPECT_TRUE(nowhere(a));
    EXPECT_TRUE(nowhere(b));
    EXPECT_TRUE(nowhere(bc));
    EXPECT_EQ(graph->getNodes()->keys(), QList<qlonglong>{c->getId()});
    EXPECT_TRUE(c->getEdges()->isEmpty());
    EXPECT_TRUE(graph->getTypesByName("node").isEmpty());
}

TEST_F(GraphTest, RemoveTypeKeepsOtherTypesOfTheSameName)
{
    Data::Type *older = graph->addType("same");
    Data::Type *newer = graph->addType("same");
    // The type is removed by identity, so the other one of the same name stays in the name lookup
    // and in the index.
    graph->removeType(newer);
    EXPECT_EQ(graph->getTypesByName("same"), QList<Data::Type *>{older});
    EXPECT_EQ(graph->getTypes()->keys(), QList<qlonglong>{older->getId()});
}

TEST_F(GraphTest, RemoveOrdinaryEdgeTypeAlsoTakesItsMetaEdges)
{
    Data::Type *type = graph->addType("node");
    Data::Type *edgeType = graph->addType("edge");
    NodePtr plain = graph->addNode("plain", type);
    selectNewLayout();
    NodePtr meta = graph->addNode("meta", graph->getNodeMetaType());
    EdgePtr e = graph->addEdge("e", meta, plain, edgeType, false);
    // The edge has an ordinary type but sits in the meta index because of its meta end. Removing
    // the type must therefore search that index too.
    ASSERT_TRUE(graph->getMetaEdges()->contains(e->getId()));
    graph->removeType(edgeType);
    EXPECT_TRUE(nowhere(e));
}

TEST_F(GraphTest, StoredNodeTheDatabaseKeepsStays)
{
    // No open connection: a deletion of a stored row cannot succeed.
    Data::Type *type = graph->addType("node");
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    EdgePtr e = graph->addEdge("e", a, b, type, false);
    // Only the node counts as stored. Its edge does not, so the edge can go without the database
    // while the node cannot.
    a->setIsInDB(true);
    graph->removeNode(a);
    EXPECT_TRUE(graph->getNodes()->contains(a->getId()));
    // The node is still listed under its type as well, so the failed removal did not leave it half
    // unregistered.
    EXPECT_EQ(graph->getNodesOfType(type), (std::vector<NodePtr>{a, b}));
    // Its unstored edge was removed; the node itself is still whole.
    EXPECT_TRUE(nowhere(e));
}

TEST_F(GraphTest, StoredEdgeTheDatabaseKeepsKeepsItsEndNode)
{
    Data::Type *type = graph->addType("node");
    NodePtr a = graph->addNode("a", type);
    NodePtr b = graph->addNode("b", type);
    EdgePtr e = graph->addEdge("e", a, b, type, false);
    e->setIsInDB(true);
    graph->removeEdge(e);
    EXPECT_TRUE(graph->getEdges()->contains(e->getId()));
    // The refused removal must not have cut the ends either, or the graph would keep an edge that
    // leads nowhere.
    EXPECT_EQ(e->getSrcNode(), a);

    // The node cannot go without its edge, so it stays with it: nothing dangles.
    graph->removeNode(a);
    EXPECT_TRUE(graph->getNodes()->contains(a->getId()));
    // Both ends still list the edge, so the refused removal changed neither side.
    EXPECT_EQ(a->getEdges()->value(e->getId()), e);
    EXPECT_EQ(b->getEdges()->value(e->getId()), e);
}

TEST_F(GraphTest, StoredTypeTheDatabaseKeepsStays)
{
    Data::Type *type = graph->addType("node");
    NodePtr a = graph->addNode("a", type);
    // Only the type is marked as stored, not its node.
    type->setIsInDB(true);
    graph->removeType(type);
    EXPECT_EQ(graph->getTypes()->value(type->getId()), type);
    EXPECT_EQ(graph->getTypesByName("node"), QList<Data::Type *>{type});
    // The node stays although it is not stored itself: when the type cannot be deleted, its
    // elements are left in place.
    EXPECT_TRUE(graph->getNodes()->contains(a->getId()));
}

TEST_F(GraphTest, SetIdOnlyWhileNotStored)
{
    graph->setId(5);
    EXPECT_EQ(graph->getId(), 5);
    // From here on the id is fixed; the later setId is ignored without an error.
    graph->setIsInDB(true);
    graph->setId(6);
    EXPECT_EQ(graph->getId(), 5);
}

TEST_F(GraphTest, FrozenFlag)
{
    graph->setFrozen(true);
    EXPECT_TRUE(graph->isFrozen());
    graph->setFrozen(false);
    EXPECT_FALSE(graph->isFrozen());
}

TEST_F(GraphTest, DestroyingGraphReleasesNodesAndEdges)
{
    osg::observer_ptr<Data::Node> watchNode;
    osg::observer_ptr<Data::Edge> watchEdge;
    {
        // Locals are destroyed in reverse order, so the node pointers go first and the graph last.
        // Its destructor must then release the elements, including the loop between nodes and
        // their edges.
        Data::Graph local(3, "g", 0, 0, nullptr);
        Data::Type *type = local.addType("node");
        NodePtr a = local.addNode("a", type);
        NodePtr b = local.addNode("b", type);
        // Only a bare pointer is passed to the observer, so the test holds no reference to this
        // edge.
        watchEdge = local.addEdge("e", a, b, type, false).get();
        watchNode = a.get();
    }
    EXPECT_FALSE(watchNode.valid());
    EXPECT_FALSE(watchEdge.valid());
}

TEST_F(GraphTest, AnEdgeHeldPastItsGraphLetsGoOfItsEnds)
{
    // Declared outside the block, so this one edge outlives the graph that made it.
    osg::ref_ptr<Data::Edge> kept;
    osg::observer_ptr<Data::Node> watchNode;
    osg::observer_ptr<Data::Edge> watchOther;
    {
        Data::Graph local(3, "g", 0, 0, nullptr);
        Data::Type *type = local.addType("node");
        NodePtr a = local.addNode("a", type);
        NodePtr b = local.addNode("b", type);
        NodePtr c = local.addNode("c", type);
        kept = local.addEdge("kept", a, b, type, false);
        // Shares a node with the kept edge. If the kept edge held on to its ends, that node would
        // survive and keep this edge alive through its edge map.
        watchOther = local.addEdge("other", b, c, type, false).get();
        watchNode = a.get();
    }
    // The dying graph has to clear the ends even of an edge that someone else still owns.
    EXPECT_FALSE(kept->getSrcNode().valid());
    EXPECT_FALSE(kept->getDstNode().valid());
    EXPECT_FALSE(watchNode.valid());
    EXPECT_FALSE(watchOther.valid());
}

TEST_F(GraphTest, AGraphWhoseNodeAlsoLinksAForeignEdgeIsReleasedWhole)
{
    // Declared before the inner block, so it outlives the local graph and still owns the foreign
    // edge afterwards.
    Data::Graph other(4, "other", 0, 0, nullptr);
    Data::Type *otherType = other.addType("node");
    NodePtr outside = other.addNode("outside", otherType);
    osg::observer_ptr<Data::Edge> watchOwn;
    osg::observer_ptr<Data::Node> watchInside;
    osg::ref_ptr<Data::Edge> foreign;
    {
        Data::Graph local(3, "g", 0, 0, nullptr);
        Data::Type *type = local.addType("node");
        NodePtr a = local.addNode("a", type);
        NodePtr b = local.addNode("b", type);
        watchOwn = local.addEdge("own", a, b, type, false).get();
        // An edge of the other graph ending at a node of this one.
        foreign = other.addEdge("foreign", outside, a, otherType, false);
        // Watches the second node because the first is kept alive by the foreign edge and could
        // not show whether the graph released its elements.
        watchInside = b.get();
    }
    EXPECT_FALSE(watchOwn.valid());
    EXPECT_FALSE(watchInside.valid());
    // The foreign edge was never unlinked, so its end in the dead graph's node is still there.
    ASSERT_TRUE(foreign->getDstNode().valid());
    // The surviving node lists one edge and not two: its link to the graph's own edge was removed,
    // and only the foreign one is left.
    EXPECT_EQ(foreign->getDstNode()->getEdges()->size(), 1);
    EXPECT_TRUE(foreign->getDstNode()->getEdges()->contains(foreign->getId()));
}

} // namespace
