/*
 * Builds a tree of TreeModelItem in the constructor and serves it to Qt views. The config lines
 * are grouped by dotted prefix first, then the graph's types follow as one more branch. An index
 * carries a plain pointer to its item, which itemAt reads back for the other methods, while the
 * root item is represented by the invalid index. No method here signals a change of the tree to
 * views.
 */
#include "qosg/TreeModel.h"

#include "data/Graph.h"
#include "data/Type.h"
#include "qosg/TreeModelItem.h"

namespace QOSG {

const char *const TreeModel::nodeTypesName = "Node Types";

TreeModel::TreeModel(const QStringList &lines, Data::Graph *graph, QObject *parent)
    : QAbstractItemModel(parent)
    , rootItem(std::make_unique<TreeModelItem>(QList<QVariant>{QStringLiteral("root")}))
{
    buildFromConfigLines(lines);
    if (graph)
        addNodeTypes(graph);
}

// Defaulted here, where TreeModelItem is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
TreeModel::~TreeModel() = default;

void TreeModel::buildFromConfigLines(const QStringList &lines)
{
    // The lines are sorted, so all keys of one group arrive together and the group's item
    // is the last child at each level of the path while they do. Walking the path through
    // the last children (and adding what is missing) places every key under its own group,
    // whatever the previous lines were.
    for (const QString &line : lines) {
        // For example, "A.b.c\t1" gives the segments A and b, the name c and the value 1, so item
        // b under A gets the text "c,1". A following "A.b.d\t2" finds both items as last children
        // and extends the text to "c,1;d,2". A key without a dot has no segments and puts its pair
        // on the root item.
        const QStringList fields = line.split(QLatin1Char('\t'));
        QStringList segments = fields.first().split(QLatin1Char('.'));
        const QString name = segments.takeLast();
        const QString value = fields.size() > 1 ? fields.last() : QString();

        TreeModelItem *item = rootItem.get();
        for (const QString &segment : segments) {
            TreeModelItem *last = item->lastChild();
            if (last && last->data(0).toString() == segment) {
                item = last;
            } else {
                item = item->appendChild(std::make_unique<TreeModelItem>(QList<QVariant>{segment}));
            }
        }
        item->appendPair(name, value);
    }
}

void TreeModel::addNodeTypes(Data::Graph *graph)
{
    // A plain pointer into the tree that rootItem owns; it stays null when the constructor gets no
    // graph.
    nodeTypesItem = rootItem->appendChild(
        std::make_unique<TreeModelItem>(QList<QVariant>{QString::fromLatin1(nodeTypesName)}));
    const Data::Graph::TypeMap *types = graph->getTypes();
    for (auto it = types->constBegin(); it != types->constEnd(); ++it) {
        const Data::Type *type = it.value();
        if (!type)
            continue;
        TreeModelItem::Pairs pairs;
        if (const QMap<QString, QString> *settings = type->getSettings()) {
            for (auto s = settings->constBegin(); s != settings->constEnd(); ++s)
                pairs.append(TreeModelItem::Pair(s.key(), s.value()));
        }
        // The empty text holds the place of column 1, so that the id sits in column 2. setPairs
        // then overwrites column 1 alone, with an empty text for a type without settings.
        TreeModelItem *item = nodeTypesItem->appendChild(std::make_unique<TreeModelItem>(
            QList<QVariant>{type->getName(), QString(), type->getId()}));
        item->setPairs(pairs);
    }
}

TreeModelItem *TreeModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return rootItem.get();
    return static_cast<TreeModelItem *>(index.internalPointer());
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    TreeModelItem *child = itemAt(parent)->child(row);
    if (!child)
        return QModelIndex();
    return createIndex(row, column, child);
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeModelItem *parentItem = itemAt(index)->parentItem();
    // Top-level items report no parent, since views know the root only as the invalid index.
    if (!parentItem || parentItem == rootItem.get())
        return QModelIndex();
    // The index must name the parent's row among its own siblings, and column 0, because rowCount
    // gives children to that column only.
    return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return itemAt(parent)->childCount();
}

int TreeModel::columnCount(const QModelIndex &parent) const
{
    return itemAt(parent)->columnCount();
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return itemAt(index)->data(index.column());
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return rootItem->data(section);
    return QVariant();
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

} // namespace QOSG
