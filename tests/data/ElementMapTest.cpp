/*
 * Checks a map from numeric ids to reference-counted elements by comparing it with sorted standard
 * containers after inserts, removals, erasing during iteration, copying and emptying. Each small
 * test element carries its own id, so a walk over the map can tell when a key and its value do not
 * belong together. Two parameterised tests run one body over named insertion and removal orders,
 * and the remaining tests each look at one behaviour. Observer pointers reveal whether the map has
 * really let an element go, which works only while the test holds no owning pointer to it.
 */
#include "data/ElementMap.h"

#include "DataTestSupport.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"

#include <osg/Referenced>
#include <osg/observer_ptr>

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

namespace {

struct Item : osg::Referenced
{
    explicit Item(qlonglong itemId)
        : id(itemId)
    {}
    qlonglong id;
};

using ItemPtr = osg::ref_ptr<Item>;
using ItemMap = Data::ElementMap<Item>;

// Returns the keys in iteration order, so a comparison with a sorted vector checks order and
// content at once. The checks inside the walk are non-fatal, so the caller still gets the complete
// list when one fails.
std::vector<qlonglong> keysOf(const ItemMap &map)
{
    std::vector<qlonglong> keys;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        EXPECT_EQ(it.key(), it.value()->id);
        EXPECT_EQ((*it).get(), it.value().get());
        keys.push_back(it.key());
    }
    return keys;
}

// Ids inserted in this order (an id given twice replaces the first element).
struct InsertCase
{
    const char *name;
    // Ids must lie in 0 to 63, since the test uses them as indexes into 64 slots, and the list
    // must not be empty, since the test reads the first and last expected id.
    std::vector<qlonglong> order;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const InsertCase &c, std::ostream *os)
{
    *os << c.name;
}

class ElementMapInsertTest : public ::testing::TestWithParam<InsertCase>
{};

TEST_P(ElementMapInsertTest, IteratesInIdOrderAndFindsEveryId)
{
    ItemMap map;
    // A repeated id overwrites its slot, so each slot ends up with the newest element for that id,
    // which is the one the map must return.
    std::vector<ItemPtr> last(64);
    for (qlonglong id : GetParam().order) {
        last[size_t(id)] = new Item(id);
        map.insert(id, last[size_t(id)]);
    }
    // The set sorts the ids and drops repeats, which gives the expected content: 3, 5, 3, 9, 5, 5
    // becomes 3, 5, 9, so the size must be 3 and not 6.
    const std::set<qlonglong> distinct(GetParam().order.begin(), GetParam().order.end());
    const std::vector<qlonglong> expected(distinct.begin(), distinct.end());
    EXPECT_EQ(keysOf(map), expected);
    EXPECT_EQ(map.size(), qsizetype(expected.size()));
    EXPECT_EQ(map.keys(), QList<qlonglong>(expected.begin(), expected.end()));
    // Ids that were never inserted are looked up as well, so a miss must give false, a null
    // pointer and the end iterator.
    for (qlonglong id = 0; id < 64; ++id) {
        const bool present = distinct.count(id) > 0;
        EXPECT_EQ(map.contains(id), present) << id;
        EXPECT_EQ(map.value(id).get(), present ? last[size_t(id)].get() : nullptr) << id;
        EXPECT_EQ(map.constFind(id) != map.constEnd(), present) << id;
    }
    EXPECT_EQ(map.firstKey(), expected.front());
    EXPECT_EQ(map.lastKey(), expected.back());
    EXPECT_EQ(map.last().get(), last[size_t(expected.back())].get());
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Orders, ElementMapInsertTest,
    ::testing::Values(InsertCase{"ascending", {1, 2, 3, 5, 8, 13, 21}},
                      InsertCase{"descending", {21, 13, 8, 5, 3, 2, 1}},
                      InsertCase{"mixed", {8, 1, 21, 3, 13, 2, 5}}, InsertCase{"single", {7}},
                      InsertCase{"sameIdAgain", {3, 5, 3, 9, 5, 5}},
                      InsertCase{"ascendingThenOneBefore", {10, 20, 30, 40, 15}}),
    [](const ::testing::TestParamInfo<InsertCase> &param) { return param.param.name; });

// Ids 0..count-1 inserted in order, then the ids removed taken out one by one (in that
// order), with take or remove.
struct RemoveCase
{
    const char *name;
    int count;
    // Each id must be below count and appear once, because every removal is expected to succeed
    // and the id also indexes the watched elements.
    std::vector<qlonglong> removed;
};

void PrintTo(const RemoveCase &c, std::ostream *os)
{
    *os << c.name;
}

// Starts at from and steps by two: everyOther(40, 1) gives 1, 3, up to 39, which is twenty ids.
std::vector<qlonglong> everyOther(int count, int from)
{
    std::vector<qlonglong> ids;
    for (int id = from; id < count; id += 2)
        ids.push_back(id);
    return ids;
}

std::vector<qlonglong> downFrom(int count)
{
    std::vector<qlonglong> ids;
    for (int id = count - 1; id >= 0; --id)
        ids.push_back(id);
    return ids;
}

class ElementMapRemoveTest : public ::testing::TestWithParam<RemoveCase>
{};

TEST_P(ElementMapRemoveTest, KeepsTheOthersAndLetsTheRemovedGo)
{
    const RemoveCase &c = GetParam();
    ItemMap map;
    // Observers do not own. The local pointer in the loop ends with each pass, so afterwards the
    // map is the only owner of the elements.
    std::vector<osg::observer_ptr<Item>> watched;
    for (int id = 0; id < c.count; ++id) {
        ItemPtr item = new Item(id);
        watched.push_back(item.get());
        map.insert(id, item);
    }
    std::set<qlonglong> left;
    for (int id = 0; id < c.count; ++id)
        left.insert(id);
    // Alternates the two ways of removing, starting with remove: for 10, 11, 12 the calls are
    // remove, take, remove. A case with a single id therefore uses remove only.
    bool byTake = false;
    for (qlonglong id : c.removed) {
        if (byTake) {
            // The taken pointer must end with this block, or it would keep the element alive at
            // the observer check below.
            ItemPtr taken = map.take(id);
            ASSERT_TRUE(taken.valid()) << id;
            EXPECT_EQ(taken->id, id);
        } else {
            EXPECT_EQ(map.remove(id), 1) << id;
        }
        byTake = !byTake;
        left.erase(id);
        EXPECT_FALSE(watched[size_t(id)].valid()) << "removed element still alive: " << id;
        // Every step leaves a consistent map, also when the holes were just closed up.
        ASSERT_EQ(keysOf(map), std::vector<qlonglong>(left.begin(), left.end())) << id;
        EXPECT_EQ(map.size(), qsizetype(left.size()));
    }
    // Uses an id that is certainly absent: one already removed or, if nothing was removed, count
    // itself, which is one past the highest inserted id.
    EXPECT_EQ(map.remove(c.removed.empty() ? c.count : c.removed.front()), 0);
    EXPECT_FALSE(map.take(c.count).valid());
    for (int id = 0; id < c.count; ++id)
        EXPECT_EQ(map.value(id).valid(), left.count(id) > 0) << id;
    EXPECT_EQ(map.isEmpty(), left.empty());
    // A removed id can be used again, in its place.
    if (!c.removed.empty()) {
        const qlonglong again = c.removed.front();
        map.insert(again, new Item(again));
        left.insert(again);
        EXPECT_EQ(keysOf(map), std::vector<qlonglong>(left.begin(), left.end()));
    }
    if (!left.empty()) {
        // Stepping back from the end must land on the highest id. Both containers need at least
        // one element for this.
        EXPECT_EQ(std::prev(map.constEnd()).key(), *left.rbegin());
    }
}

INSTANTIATE_TEST_SUITE_P(Removals, ElementMapRemoveTest,
                         ::testing::Values(RemoveCase{"none", 5, {}}, RemoveCase{"first", 5, {0}},
                                           RemoveCase{"last", 5, {4}}, RemoveCase{"middle", 5, {2}},
                                           RemoveCase{"everyOther", 40, everyOther(40, 1)},
                                           RemoveCase{"allAscending", 40, everyOther(40, 0)},
                                           RemoveCase{"allDescending", 40, downFrom(40)},
                                           RemoveCase{"aRunInTheMiddle",
                                                      40,
                                                      {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                       21, 22, 23, 24, 25, 26, 27, 28}}),
                         [](const ::testing::TestParamInfo<RemoveCase> &param) {
                             return param.param.name;
                         });

TEST(ElementMap, EraseWhileIteratingKeepsTheIterators)
{
    ItemMap map;
    for (int id = 0; id < 30; ++id)
        map.insert(id, new Item(id));
    // Taken once and compared on every pass, so erase must leave this end iterator usable, even
    // when the last elements go.
    const ItemMap::const_iterator end = map.constEnd();
    std::vector<qlonglong> seen;
    for (auto it = map.constBegin(); it != end;) {
        seen.push_back(it.key());
        // Erases the multiples of three and the whole tail 27 to 29. Since erase returns the
        // following position, the iterator is advanced only in the other branch; doing both would
        // skip an id and seen would fall short of 30.
        if (it.key() % 3 == 0 || it.key() >= 27)
            it = map.erase(it);
        else
            ++it;
    }
    EXPECT_EQ(seen.size(), 30u);
    std::vector<qlonglong> expected;
    for (int id = 0; id < 27; ++id) {
        if (id % 3 != 0)
            expected.push_back(id);
    }
    EXPECT_EQ(keysOf(map), expected);
    EXPECT_EQ(map.lastKey(), 26);
    EXPECT_FALSE(map.contains(27));
    // Appending after holes at the end.
    map.insert(31, new Item(31));
    expected.push_back(31);
    EXPECT_EQ(keysOf(map), expected);
}

TEST(ElementMap, CopyIsASnapshot)
{
    ItemMap map;
    for (int id = 1; id <= 4; ++id)
        map.insert(id, new Item(id));
    const ItemMap copy = map;
    // The observer adds no reference, so once the original map drops id 2 only the copy can keep
    // that element alive.
    osg::observer_ptr<Item> second = map.value(2).get();
    map.remove(2);
    map.insert(9, new Item(9));
    map.clear();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ(keysOf(copy), (std::vector<qlonglong>{1, 2, 3, 4}));
    EXPECT_TRUE(second.valid()) << "the copy holds its elements";
    EXPECT_EQ(copy.value(2).get(), second.get());
}

TEST(ElementMap, TakeValuesEmptiesInIdOrder)
{
    ItemMap map;
    for (qlonglong id : {5, 1, 3, 2, 4})
        map.insert(id, new Item(id));
    // Leaves a gap in the middle, which takeValues must skip without returning a null element.
    map.remove(3);
    const std::vector<ItemPtr> taken = map.takeValues();
    std::vector<qlonglong> ids;
    for (const ItemPtr &item : taken)
        ids.push_back(item->id);
    EXPECT_EQ(ids, (std::vector<qlonglong>{1, 2, 4, 5}));
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ(map.constBegin(), map.constEnd());
    // A count of one means the vector is the sole owner, so the map kept no hidden reference.
    for (const ItemPtr &item : taken)
        EXPECT_EQ(item->referenceCount(), 1);
}

// Inserting a null pointer is refused: the call returns the end iterator and the id stays absent.
TEST(ElementMap, NullIsNotPut)
{
    ItemMap map;
    EXPECT_EQ(map.insert(1, nullptr), map.constEnd());
    EXPECT_TRUE(map.isEmpty());
    EXPECT_FALSE(map.contains(1));
}

TEST(ElementMap, ByTypeFromOnePass)
{
    DataTest::setDefaultSettings();
    Data::Graph graph(1, "g", 0, 0, nullptr);
    Data::Type *red = graph.addType("red");
    Data::Type *blue = graph.addType("blue");
    std::vector<osg::ref_ptr<Data::Node>> reds;
    for (int i = 0; i < 6; ++i) {
        // Indexes 0 and 3 become blue and 1, 2, 4, 5 become red, hence the counts 2 and 4 below.
        // Ids grow with each added node, so the red nodes are expected in the order they were
        // added.
        osg::ref_ptr<Data::Node> node = graph.addNode("n", i % 3 == 0 ? blue : red);
        if (i % 3 != 0)
            reds.push_back(node);
    }
    const Data::Graph::NodeMap &nodes = *graph.getNodes();
    EXPECT_EQ(nodes.valuesOfType(red), reds);
    const QHash<qlonglong, qsizetype> counts = nodes.countsByType();
    EXPECT_EQ(counts.value(red->getId()), 4);
    EXPECT_EQ(counts.value(blue->getId()), 2);
    EXPECT_EQ(counts.size(), 2);
}

} // namespace
