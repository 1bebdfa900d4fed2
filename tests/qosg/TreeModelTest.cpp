/*
 * Checks the tree that is built from settings given as "dotted.key<tab>value" strings, first on
 * single items and then through the Qt model interface. The leading parts of a key become nested
 * groups, and the last part with its value becomes a pair held by the innermost group. An item
 * keeps its name in column 0, its pairs joined as "key,value;key,value" in column 1 and, for a
 * type of a graph, the type's id in column 2.
 */
#include "qosg/TreeModel.h"

#include "data/Graph.h"
#include "data/Type.h"
#include "qosg/TreeModelItem.h"

#include <gtest/gtest.h>

namespace {

using QOSG::TreeModel;
using QOSG::TreeModelItem;

// Looks at direct children only and returns the first match, or null, so callers assert on the
// result before going a level deeper.
TreeModelItem *childNamed(TreeModelItem *item, const QString &name)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->data(0).toString() == name)
            return item->child(i);
    }
    return nullptr;
}

TEST(TreeModelItemTest, AppendPairBuildsThePairsText)
{
    // Built with a name only, so column 1 does not exist until the first appendPair adds it; the
    // second pair is joined on with a semicolon.
    TreeModelItem item({QStringLiteral("Display")});
    EXPECT_EQ(item.columnCount(), 1);
    EXPECT_FALSE(item.data(1).isValid());
    item.appendPair("Stereoscopic", "0");
    item.appendPair("ViewDistance", "1000");
    EXPECT_EQ(item.columnCount(), 2);
    EXPECT_EQ(item.data(1).toString(), "Stereoscopic,0;ViewDistance,1000");
    EXPECT_FALSE(item.data(2).isValid());
    EXPECT_FALSE(item.data(-1).isValid());
}

TEST(TreeModelItemTest, SetPairsKeepsTheIdOfATypeItem)
{
    // The empty string holds the place of the pairs, which puts the id in column 2. setPairs has
    // to fill column 1 without moving or dropping the 7.
    TreeModelItem item({QStringLiteral("node"), QString(), qlonglong(7)});
    item.setPairs({{"color.R", "1"}, {"scale", "5"}});
    EXPECT_EQ(item.columnCount(), 3);
    EXPECT_EQ(item.data(1).toString(), "color.R,1;scale,5");
    EXPECT_EQ(item.data(2).toLongLong(), 7);
}

TEST(TreeModelItemTest, ChildrenRowsAndParents)
{
    TreeModelItem root({QStringLiteral("root")});
    // The parent takes ownership of the child and hands back a plain pointer, which is good only
    // as long as root lives.
    TreeModelItem *a = root.appendChild(std::make_unique<TreeModelItem>(QList<QVariant>{"a"}));
    TreeModelItem *b = root.appendChild(std::make_unique<TreeModelItem>(QList<QVariant>{"b"}));
    EXPECT_EQ(root.childCount(), 2);
    EXPECT_EQ(root.child(1), b);
    EXPECT_EQ(root.child(2), nullptr);
    EXPECT_EQ(root.child(-1), nullptr);
    EXPECT_EQ(a->row(), 0);
    EXPECT_EQ(b->row(), 1);
    // An item without a parent answers row 0 as well, so row 0 alone does not tell a root from a
    // first child.
    EXPECT_EQ(root.row(), 0);
    EXPECT_EQ(b->parentItem(), &root);
}

TEST(TreeModelTest, GroupsKeysByTheirDottedPrefixes)
{
    // Both keys share the groups Viewer and Display, so one chain of two items is expected. Viewer
    // has no setting directly under it, hence its column 1 stays invalid.
    TreeModel model({"Viewer.Display.Stereoscopic\t0", "Viewer.Display.ViewDistance\t1000"});
    TreeModelItem *root = model.getRootItem();
    EXPECT_EQ(root->data(0).toString(), "root");
    ASSERT_EQ(root->childCount(), 1);
    TreeModelItem *viewer = root->child(0);
    EXPECT_EQ(viewer->data(0).toString(), "Viewer");
    EXPECT_FALSE(viewer->data(1).isValid());
    ASSERT_EQ(viewer->childCount(), 1);
    TreeModelItem *display = viewer->child(0);
    EXPECT_EQ(display->data(0).toString(), "Display");
    EXPECT_EQ(display->data(1).toString(), "Stereoscopic,0;ViewDistance,1000");
    // No graph was passed to the model, so there is no branch for types.
    EXPECT_EQ(model.getNodeTypesItem(), nullptr);
}

TEST(TreeModelTest, ALongerPathExtendsTheGroup)
{
    // The second key reuses group B: x stays a pair of B, while y becomes a child of B that holds
    // the pair z,2.
    TreeModel model({"A.B.x\t1", "A.B.y.z\t2"});
    TreeModelItem *a = childNamed(model.getRootItem(), "A");
    ASSERT_NE(a, nullptr);
    TreeModelItem *b = childNamed(a, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->data(1).toString(), "x,1");
    TreeModelItem *y = childNamed(b, "y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->data(1).toString(), "z,2");
}

// A shorter key after a deep one used to leave the old path behind, so a later key of the
// same group name could be looked up under a group that has no children.
TEST(TreeModelTest, RegressionAStaleDeeperPathDoesNotMisplaceLaterKeys)
{
    // After A.B.x the path is A, B. C.A has the single group C, with A as a mere setting name, and
    // C.B.e then needs a new B under C, not the B that stands under A.
    TreeModel model({"A.B.x\t1", "C.A\t2", "C.B.e\t3"});
    TreeModelItem *c = childNamed(model.getRootItem(), "C");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->data(1).toString(), "A,2");
    TreeModelItem *cb = childNamed(c, "B");
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->data(1).toString(), "e,3");
}

TEST(TreeModelTest, ValuesWithSeparatorsStayWholeInThePairs)
{
    // The first value contains both characters that separate pairs in the joined text, so
    // splitting that text again would cut it apart. getPairs returns it whole, and needsVerbatim
    // tells such a value from a plain one.
    TreeModel model({"A.list\t1,2;3", "A.plain\tv"});
    TreeModelItem *a = childNamed(model.getRootItem(), "A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getPairs().size(), 2);
    EXPECT_EQ(a->getPairs().at(0).second, "1,2;3");
    EXPECT_TRUE(TreeModelItem::needsVerbatim(a->getPairs().at(0).second));
    EXPECT_FALSE(TreeModelItem::needsVerbatim(a->getPairs().at(1).second));
}

TEST(TreeModelTest, ModelIndexesFollowTheItems)
{
    TreeModel model({"Viewer.Display.Stereoscopic\t0", "Viewer.Labels.Font\tf"});
    EXPECT_EQ(model.rowCount(), 1);
    // One column is shown although the items themselves hold more data.
    EXPECT_EQ(model.columnCount(), 1);
    const QModelIndex viewer = model.index(0, 0);
    ASSERT_TRUE(viewer.isValid());
    EXPECT_EQ(model.data(viewer, Qt::DisplayRole).toString(), "Viewer");
    EXPECT_FALSE(model.data(viewer, Qt::EditRole).isValid());
    // The root item is not exposed as an index: a top-level item's parent is the invalid index,
    // which is also what rowCount and index take by default.
    EXPECT_FALSE(model.parent(viewer).isValid());
    EXPECT_EQ(model.rowCount(viewer), 2);
    const QModelIndex labels = model.index(1, 0, viewer);
    EXPECT_EQ(model.data(labels, Qt::DisplayRole).toString(), "Labels");
    EXPECT_EQ(model.parent(labels), viewer);
    EXPECT_FALSE(model.index(5, 0, viewer).isValid());
    EXPECT_EQ(model.flags(labels), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    // The horizontal header shows the root item's own name.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "root");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
}

TEST(TreeModelTest, NodeTypesBranchListsEveryTypeWithItsSettingsAndId)
{
    // The model gets its types from this graph, so the graph is declared first and outlives it.
    Data::Graph graph(1, "simple", 0, 0, nullptr);
    Data::Type *edge = graph.addType("edge");
    Data::Type *node = graph.addType("node");
    TreeModel model({"A.x\t1"}, &graph);
    TreeModelItem *branch = model.getNodeTypesItem();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->data(0).toString(), "Node Types");
    // The branch follows the groups made from the settings: A is row 0.
    EXPECT_EQ(branch->row(), 1);
    ASSERT_EQ(branch->childCount(), 2);
    EXPECT_EQ(branch->child(0)->data(0).toString(), "edge");
    EXPECT_EQ(branch->child(0)->data(2).toLongLong(), edge->getId());
    EXPECT_EQ(branch->child(1)->data(2).toLongLong(), node->getId());
    // The expected text is built from the type's live settings, so the test holds whatever
    // defaults a type starts with. QMap iterates in key order, so the pairs must appear in that
    // order too.
    QStringList expected;
    const QMap<QString, QString> *settings = node->getSettings();
    for (auto it = settings->constBegin(); it != settings->constEnd(); ++it)
        expected << it.key() + "," + it.value();
    EXPECT_EQ(branch->child(1)->data(1).toString(), expected.join(";"));
}

} // namespace
