/*
 * Implements the tree nodes behind the options model: an item owns its children and points back to
 * its parent. appendPair and setPairs change the stored pairs first and then rebuild the whole
 * text of column 1 from them, so the two agree. The text is never parsed back here.
 */
#include "qosg/TreeModelItem.h"

#include <QStringList>

namespace QOSG {

TreeModelItem::TreeModelItem(const QList<QVariant> &itemColumns, TreeModelItem *parentItem)
    : columns(itemColumns)
    , parent(parentItem)
{}

TreeModelItem::~TreeModelItem() = default;

TreeModelItem *TreeModelItem::appendChild(std::unique_ptr<TreeModelItem> child)
{
    // Set while child still holds the item; the move on the next line leaves it null.
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

TreeModelItem *TreeModelItem::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return children[static_cast<size_t>(row)].get();
}

TreeModelItem *TreeModelItem::lastChild() const
{
    return children.empty() ? nullptr : children.back().get();
}

int TreeModelItem::childCount() const
{
    return static_cast<int>(children.size());
}

int TreeModelItem::columnCount() const
{
    return static_cast<int>(columns.size());
}

QVariant TreeModelItem::data(int column) const
{
    if (column < 0 || column >= columns.size())
        return QVariant();
    return columns.at(column);
}

// Found by a search through the siblings, so the cost grows with their number.
int TreeModelItem::row() const
{
    if (!parent)
        return 0;
    for (size_t i = 0; i < parent->children.size(); ++i) {
        if (parent->children[i].get() == this)
            return static_cast<int>(i);
    }
    return 0;
}

void TreeModelItem::appendPair(const QString &name, const QString &value)
{
    pairs.append(Pair(name, value));
    // Needs the name column to be there already. With one column the text is appended as column 1;
    // otherwise column 1 is replaced and a later column stays.
    if (columns.size() == 1)
        columns.append(pairsText(pairs));
    else
        columns[1] = pairsText(pairs);
}

void TreeModelItem::setPairs(const Pairs &newPairs)
{
    pairs = newPairs;
    if (columns.size() == 1)
        columns.append(pairsText(pairs));
    else
        columns[1] = pairsText(pairs);
}

QString TreeModelItem::pairsText(const Pairs &pairs)
{
    QStringList parts;
    parts.reserve(pairs.size());
    for (const Pair &pair : pairs)
        parts.append(pair.first + QLatin1Char(',') + pair.second);
    return parts.join(QLatin1Char(';'));
}

// For example, the single pair a and "1;b,2" would give "a,1;b,2", the same text as the two pairs
// a,1 and b,2.
bool TreeModelItem::needsVerbatim(const QString &text)
{
    return text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';'));
}

} // namespace QOSG
