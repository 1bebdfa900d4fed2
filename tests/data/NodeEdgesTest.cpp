/*
 * Checks the list that holds a node's edges, sorted by edge id with one edge per id. The fixture
 * makes edges with known ids; the ordering test inserts them in a given order, reads them back by
 * iteration and by id, and removes them one by one. The other tests cover a second edge with the
 * same id, null, and the references the list gives back when cleared.
 */
#include "data/NodeEdges.h"

#include "DataTestSupport.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using EdgePtr = osg::ref_ptr<Data::Edge>;

// Edges made with these ids (their creation order), inserted into a list in this order.
struct OrderCase
{
    const char *name;
    // A permutation of 0 to n - 1: its length decides how many edges are made, and its values
    // index them.
    std::vector<int> insertOrder;
};

void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.name;
}

class NodeEdgesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DataTest::setDefaultSettings();
        graph = std::make_unique<Data::Graph>(1, "g", 0, 0, nullptr);
        type = graph->addType("t");
        a = graph->addNode("a", type);
        b = graph->addNode("b", type);
    }
    void TearDown() override { DataTest::setDefaultSettings(); }

    // Edges of ids growing with i, not linked to their nodes.
    std::vector<EdgePtr> makeEdges(int n)
    {
        // The ids are 100, 110, 120 and so on. The gaps leave ids such as 105 that lie between two
        // edges and belong to none.
        std::vector<EdgePtr> made;
        for (int i = 0; i < n; ++i)
            made.push_back(new Data::Edge(100 + 10 * i, "e", graph.get(), a, b, type, false));
        return made;
    }

    std::unique_ptr<Data::Graph> graph;
    Data::Type *type = nullptr;
    osg::ref_ptr<Data::Node> a;
    osg::ref_ptr<Data::Node> b;
};

class NodeEdgesOrderTest : public NodeEdgesTest, public ::testing::WithParamInterface<OrderCase>
{};

TEST_P(NodeEdgesOrderTest, IteratesInIdOrderWhateverTheInsertionOrder)
{
    const std::vector<int> &order = GetParam().insertOrder;
    const std::vector<EdgePtr> edges = makeEdges(int(order.size()));
    Data::NodeEdges list;
    for (int i : order)
        list.insert(edges[size_t(i)]);
    ASSERT_EQ(list.size(), qsizetype(edges.size()));
    QList<qlonglong> ids;
    for (const EdgePtr &edge : edges)
        ids.append(edge->getId());
    EXPECT_EQ(list.keys(), ids);
    // The edges were made in id order, so the vector is the expected sequence.
    size_t i = 0;
    for (const EdgePtr &edge : list)
        EXPECT_EQ(edge, edges[i++]);
    for (const EdgePtr &edge : edges) {
        EXPECT_TRUE(list.contains(edge->getId()));
        EXPECT_EQ(list.value(edge->getId()), edge);
    }
    // Three ids that miss: between the first two, below the first, and just past the last (200 for
    // ten edges).
    EXPECT_FALSE(list.contains(105));
    EXPECT_FALSE(list.value(99).valid());
    EXPECT_FALSE(list.value(100 + 10 * qlonglong(edges.size())).valid());

    // Removing each in insertion order keeps the rest in order.
    for (int removed : order) {
        EXPECT_TRUE(list.remove(edges[size_t(removed)].get()));
        EXPECT_FALSE(list.contains(edges[size_t(removed)]->getId()));
        const QList<qlonglong> keys = list.keys();
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    }
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.begin(), list.end());
}

// Ascending order appends, descending puts each edge in front, shuffled also hits the middle, and
// the hub has 38 edges. The names become part of the test names, so they are plain letters.
INSTANTIATE_TEST_SUITE_P(
    Orders, NodeEdgesOrderTest,
    ::testing::Values(OrderCase{"empty", {}}, OrderCase{"one", {0}},
                      OrderCase{"ascending", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      OrderCase{"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
                      OrderCase{"shuffled", {4, 0, 7, 2, 9, 1, 8, 3, 6, 5}},
                      OrderCase{"hub", {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                        13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                        26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37}}),
    [](const ::testing::TestParamInfo<OrderCase> &param) { return std::string(param.param.name); });

TEST_F(NodeEdgesTest, SameIdReplacesAndOnlyTheVeryEdgeIsRemoved)
{
    const EdgePtr first = new Data::Edge(7, "first", graph.get(), a, b, type, false);
    const EdgePtr second = new Data::Edge(7, "second", graph.get(), a, b, type, false);
    Data::NodeEdges list;
    list.insert(first);
    list.insert(second);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.value(7), second);
    // The list does hold id 7, but for the second edge. Removal compares the edge itself, so a
    // replaced edge can't take its successor out.
    EXPECT_FALSE(list.remove(first.get()));
    EXPECT_EQ(list.size(), 1);
    EXPECT_FALSE(list.remove(nullptr));
    list.insert(nullptr);
    EXPECT_EQ(list.size(), 1);
    EXPECT_TRUE(list.remove(second.get()));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(NodeEdgesTest, ClearLetsGoOfTheEdges)
{
    std::vector<EdgePtr> edges = makeEdges(3);
    Data::NodeEdges list;
    for (const EdgePtr &edge : edges)
        list.insert(edge);
    // One reference is the vector's and one the list's. The edges were not linked to their nodes,
    // so nothing else counts.
    EXPECT_EQ(edges[0]->referenceCount(), 2);
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(edges[0]->referenceCount(), 1);
    // Usable again after clearing.
    list.insert(edges[2]);
    EXPECT_EQ(list.keys(), QList<qlonglong>{edges[2]->getId()});
}

} // namespace
