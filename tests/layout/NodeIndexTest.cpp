/*
 * Checks that an index built from a list of nodes gives each node's place in that list, and -1 for
 * whatever else it is asked. Each case supplies only ids; the test makes nodes from them, looks up
 * the listed ones and then tries strangers.
 */
#include "layout/NodeIndex.h"

#include "LayoutTestGraphs.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

struct IndexCase
{
    const char *name;
    std::vector<qlonglong> ids;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const IndexCase &c, std::ostream *os)
{
    *os << c.name;
}

class NodeIndexTest : public ::testing::TestWithParam<IndexCase>
{};

TEST_P(NodeIndexTest, FindsEveryListedNodeAndNoOther)
{
    LayoutTest::SmallGraph g;
    auto make = [&](qlonglong id) {
        return osg::ref_ptr<Data::Node>(
            new Data::Node(id, QStringLiteral("n"), g.nodeType, g.graph.get(), osg::Vec3f()));
    };
    // The list holds bare pointers, so these references must keep the nodes alive while the index
    // is used.
    std::vector<osg::ref_ptr<Data::Node>> owned;
    std::vector<Data::Node *> list;
    for (qlonglong id : GetParam().ids) {
        owned.push_back(make(id));
        list.push_back(owned.back().get());
    }
    const Layout::NodeIndex index(list);
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(index.find(list[i]), int(i)) << "id " << list[i]->getId();
    // Another node with a listed id, ids around the listed ones, and none.
    for (qlonglong id : GetParam().ids) {
        // Same id but a different object: a lookup that compared ids alone would wrongly return a
        // place here.
        const osg::ref_ptr<Data::Node> twin = make(id);
        EXPECT_EQ(index.find(twin.get()), -1) << "twin of " << id;
    }
    // No case lists these ids. Some lie right beside listed ones: 2 is just below the 3 of
    // "dense", and 1000001 just above the 1000000 of "sparse".
    for (qlonglong id :
         {qlonglong(-1), qlonglong(2), qlonglong(1000001), std::numeric_limits<qlonglong>::max()}) {
        const osg::ref_ptr<Data::Node> other = make(id);
        EXPECT_EQ(index.find(other.get()), -1) << "id " << id;
    }
    EXPECT_EQ(index.find(nullptr), -1);
}

INSTANTIATE_TEST_SUITE_P(Ids, NodeIndexTest,
                         ::testing::Values(IndexCase{"empty", {}}, IndexCase{"one", {7}},
                                           IndexCase{"dense", {3, 4, 5, 7, 8, 9, 10, 12}},
                                           IndexCase{"sparse", {0, 5, 1000000, 1000000000000LL}},
                                           IndexCase{"extremes",
                                                     {std::numeric_limits<qlonglong>::min(), -3, 1,
                                                      std::numeric_limits<qlonglong>::max() - 1}}),
                         [](const ::testing::TestParamInfo<IndexCase> &param) {
                             return param.param.name;
                         });

} // namespace
