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
    const char *name;
    const char *text;
    std::vector<int> expected;
};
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
    const Vwr::GraphSearch::NodeList found = search.find(QString::fromUtf8(c.text));
    std::vector<int> got;
    for (const osg::ref_ptr<Data::Node> &node : found)
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node)
                got.push_back(static_cast<int>(i));
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(search.count(QString::fromUtf8(c.text)), static_cast<int>(c.expected.size()));
}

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

TEST(GraphSearch, FollowsNodesAddedAndRemoved)
{
    SceneTestGraphs::setDefaults();
    std::unique_ptr<Data::Graph> graph = SceneTestGraphs::makeGraph();
    Data::Type *type = SceneTestGraphs::nodeType(graph.get());
    osg::ref_ptr<Data::Node> first = graph->addNode("alpha", type);
    Vwr::GraphSearch search;
    search.setGraph(graph.get());
    EXPECT_EQ(search.count("alp"), 1);
    osg::ref_ptr<Data::Node> second = graph->addNode("alpine", type);
    EXPECT_EQ(search.count("alp"), 2);
    graph->removeNode(first);
    const Vwr::GraphSearch::NodeList found = search.find("alp");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first(), second);
    search.setGraph(nullptr);
    EXPECT_EQ(search.count("alp"), 0);
}

} // namespace
