/*
 * Runs GraphSearch over small graphs and compares what it finds with expected lists. Two
 * parameterised fixtures take one needle per case: the first searches ordinary nodes, the second
 * adds meta nodes, edges and attribute data. In both, find must return the hits in a fixed order
 * and count must give the same number. The last test keeps one search object while its graph gains
 * and loses nodes, to show that results follow the graph without another setGraph.
 */
#include "viewer/GraphSearch.h"

#include "tests/viewer/SceneTestGraphs.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// Nodes named as the reader names them, one per entry.
const char *const names[] = {
    "Katarina Meyer", "Brno", "katowice", "Praha | Brno", "x:-922.24444 | tooltip:LIT y:-347.29444",
    "Ostrava"};

struct SearchCase
{
    // Becomes part of the test's name, so it must be unique among the cases and made of letters,
    // digits or underscores.
    const char *name;
    const char *text;
    // Indexes into names, in the order find is to return them.
    std::vector<int> expected;
};
// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of SearchCase.
// A failure then shows the case name instead of raw bytes.
void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.name;
}

class GraphSearchMatching : public testing::TestWithParam<SearchCase>
{
protected:
    void SetUp() override
    {
        SceneTestGraphs::setDefaults();
        graph = SceneTestGraphs::makeGraph();
        Data::Type *type = SceneTestGraphs::nodeType(graph.get());
        // Added in the order of names, so nodes[i] belongs to names[i] and the expected indexes
        // fit.
        for (const char *name : names)
            nodes.push_back(graph->addNode(QString::fromUtf8(name), type));
    }

    std::unique_ptr<Data::Graph> graph;
    std::vector<osg::ref_ptr<Data::Node>> nodes;
};

TEST_P(GraphSearchMatching, FindsTheNodesWhoseTextHoldsTheNeedle)
{
    const SearchCase &c = GetParam();
    Vwr::GraphSearch search;
    search.setGraph(graph.get());
    const Vwr::GraphSearch::Matches found = search.find(QString::fromUtf8(c.text));
    EXPECT_TRUE(found.edges.isEmpty());
    std::vector<int> got;
    // Turns each hit into its index while keeping the order of the hits, so that the comparison
    // also catches a wrong order or a node reported twice.
    for (const osg::ref_ptr<Data::Node> &node : found.nodes)
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node)
                got.push_back(static_cast<int>(i));
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(search.count(QString::fromUtf8(c.text)), static_cast<int>(c.expected.size()));
}

// For example, "a" is in Katarina Meyer, katowice, Praha | Brno and Ostrava, hence 0, 2, 3 and 5.
// "KATA" fits Katarina without regard to case but not katowice, which goes on with an o.
INSTANTIATE_TEST_SUITE_P(
    Texts, GraphSearchMatching,
    testing::Values(SearchCase{"wholeName", "Brno", {1, 3}}, SearchCase{"substring", "meye", {0}},
                    SearchCase{"caseIgnored", "KATA", {0}},
                    SearchCase{"manyMatches", "a", {0, 2, 3, 5}},
                    SearchCase{"acrossALineBreakOfTheLabel", "Meyer", {0}},
                    SearchCase{"blanksInside", "| tooltip", {4}},
                    SearchCase{"blanksAroundIgnored", "  ostrava ", {5}},
                    SearchCase{"noMatch", "Plzen", {}}, SearchCase{"empty", "", {}},
                    SearchCase{"blank", "   ", {}},
                    // Never across the texts of two nodes.
                    SearchCase{"notAcrossNodes", "brnokat", {}}),
    [](const testing::TestParamInfo<SearchCase> &c) { return std::string(c.param.name); });

// Edges are found by label, name and attribute values, meta nodes by label and name only.
struct ElementCase
{
    const char *name;
    const char *text;
    // "n:" and the name of each node found, then "e:" and the name of each edge, in order.
    std::vector<std::string> expected;
};
void PrintTo(const ElementCase &c, std::ostream *os)
{
    *os << c.name;
}

class GraphSearchElements : public testing::TestWithParam<ElementCase>
{
protected:
    void SetUp() override
    {
        SceneTestGraphs::setDefaults();
        graph = SceneTestGraphs::makeGraph();
        Data::AttributeKey title;
        title.id = QStringLiteral("d0");
        title.name = QStringLiteral("title");
        Data::AttributeKey weight;
        weight.id = QStringLiteral("d1");
        weight.name = QStringLiteral("weight");
        graph->setAttributeKeys({title, weight});
        graph->setLabelAttributes({QStringLiteral("title")});
        Data::Type *type = SceneTestGraphs::nodeType(graph.get());
        Data::Type *road = graph->addType(QStringLiteral("road"));
        const osg::ref_ptr<Data::Node> brno = graph->addNode(QStringLiteral("Brno"), type);
        const osg::ref_ptr<Data::Node> praha = graph->addNode(QStringLiteral("Praha"), type);
        const osg::ref_ptr<Data::Edge> d1 =
            graph->addEdge(QStringLiteral("d1 motorway"), brno, praha, road, false);
        // Keys 0 and 1 are places in the attribute list above, title and weight. Neither value
        // occurs in the name "d1 motorway", so a hit on "highway" or "205" comes from this data.
        d1->setData({{0, QStringLiteral("Highway One")}, {1, QStringLiteral("205")}});
        // Carries no data, so the search must cope with an edge that has a name alone.
        graph->addEdge(QStringLiteral("old road"), praha, brno, road, true);
        graph->selectLayout(graph->addLayout(QStringLiteral("layout")));
        const osg::ref_ptr<Data::Node> meta =
            graph->addNode(QStringLiteral("Group of cities"), graph->getNodeMetaType());
        // Data of a meta node is not searched.
        meta->setData({{1, QStringLiteral("9999")}});
        graph->addEdge(QStringLiteral("metaEdge"), brno, meta, graph->getEdgeMetaType(), true);
    }

    std::unique_ptr<Data::Graph> graph;
};

TEST_P(GraphSearchElements, FindsNodesMetaNodesAndEdges)
{
    const ElementCase &c = GetParam();
    Vwr::GraphSearch search;
    search.setGraph(graph.get());
    const Vwr::GraphSearch::Matches found = search.find(QString::fromUtf8(c.text));
    std::vector<std::string> got;
    for (const osg::ref_ptr<Data::Node> &node : found.nodes)
        got.push_back("n:" + node->getName().toStdString());
    for (const osg::ref_ptr<Data::Edge> &edge : found.edges)
        got.push_back("e:" + edge->getName().toStdString());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(search.count(QString::fromUtf8(c.text)), static_cast<int>(c.expected.size()));
}

// The needle "r" shows the order of the hits: ordinary nodes, then the meta node, then the edges,
// each kind in the order it was added.
INSTANTIATE_TEST_SUITE_P(
    Texts, GraphSearchElements,
    testing::Values(ElementCase{"edgeByLabel", "highway", {"e:d1 motorway"}},
                    ElementCase{"edgeByName", "MOTORWAY", {"e:d1 motorway"}},
                    ElementCase{"edgeByAttributeValue", "205", {"e:d1 motorway"}},
                    ElementCase{"edgeWithoutData", "old", {"e:old road"}},
                    ElementCase{"metaNodeByName", "group", {"n:Group of cities"}},
                    ElementCase{"metaNodeDataNotSearched", "9999", {}},
                    ElementCase{
                        "nodesThenEdges",
                        "r",
                        {"n:Brno", "n:Praha", "n:Group of cities", "e:d1 motorway", "e:old road"}},
                    // Meta edges are not searched.
                    ElementCase{"noMetaEdges", "metaedge", {}}),
    [](const testing::TestParamInfo<ElementCase> &c) { return std::string(c.param.name); });

TEST(GraphSearch, FollowsNodesAddedAndRemoved)
{
    SceneTestGraphs::setDefaults();
    std::unique_ptr<Data::Graph> graph = SceneTestGraphs::makeGraph();
    Data::Type *type = SceneTestGraphs::nodeType(graph.get());
    osg::ref_ptr<Data::Node> first = graph->addNode("alpha", type);
    Vwr::GraphSearch search;
    search.setGraph(graph.get());
    // Searching before the graph changes matters: whatever the search has kept from this first run
    // must not hide the nodes added or removed later.
    EXPECT_EQ(search.count("alp"), 1);
    osg::ref_ptr<Data::Node> second = graph->addNode("alpine", type);
    EXPECT_EQ(search.count("alp"), 2);
    // The variable still holds the removed node, so the node drops out of the result because it
    // left the graph, not because it was deleted.
    graph->removeNode(first);
    const Vwr::GraphSearch::Matches found = search.find("alp");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.nodes.first(), second);
    // A null graph is allowed and gives no hits.
    search.setGraph(nullptr);
    EXPECT_EQ(search.count("alp"), 0);
}

} // namespace
