#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace QOSG {

// One node of the options tree. Column 0 is the name, column 1 (on items that carry settings)
// the pairs text "name,value;name,value", column 2 (on type items) the type's id.
// The settings are also kept as separate name/value pairs, so that a name or value holding
// "," or ";" (which the pairs text cannot represent) is never cut.
class TreeModelItem
{
public:
    using Pair = QPair<QString, QString>;
    using Pairs = QList<Pair>;

    // The settings column is filled by appendPair and setPairs only: a column 1 given here is
    // a placeholder (a type item is made from its name, an empty text and its id).
    explicit TreeModelItem(const QList<QVariant> &columns, TreeModelItem *parentItem = nullptr);
    ~TreeModelItem();

    TreeModelItem(const TreeModelItem &) = delete;
    TreeModelItem &operator=(const TreeModelItem &) = delete;

    // Takes ownership; sets the child's parent to this item and returns the child.
    TreeModelItem *appendChild(std::unique_ptr<TreeModelItem> child);

    // Null for a row out of range.
    TreeModelItem *child(int row) const;
    TreeModelItem *lastChild() const;
    int childCount() const;
    int columnCount() const;

    // An invalid QVariant for a column out of range.
    QVariant data(int column) const;
    TreeModelItem *parentItem() const { return parent; }

    // Index among the parent's children; 0 for the root.
    int row() const;

    // Adds one setting behind the existing ones (creating the settings column if needed).
    void appendPair(const QString &name, const QString &value);

    // Replaces all settings; a type item keeps its id in column 2.
    void setPairs(const Pairs &pairs);

    bool hasPairs() const { return columns.size() > 1; }
    const Pairs &getPairs() const { return pairs; }

    // The pairs text of the given settings (names and values joined by "," and ";").
    static QString pairsText(const Pairs &pairs);

    // True when a name or value cannot be written in the pairs text without being cut.
    static bool needsVerbatim(const QString &text);

private:
    QList<QVariant> columns;
    std::vector<std::unique_ptr<TreeModelItem>> children;
    TreeModelItem *parent;
    Pairs pairs;
};

} // namespace QOSG
