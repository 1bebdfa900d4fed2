#pragma once

#include <QAbstractItemModel>
#include <QStringList>

#include <memory>

namespace Data {
class Graph;
} // namespace Data

namespace QOSG {

class TreeModelItem;

// The read-only model of the options tree: the settings grouped by the dotted prefixes of
// their keys and, when a graph is given, a "Node Types" branch with one item per type.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // lines: "key\tvalue" lines sorted by key, as the settings store lists them.
    // graph (may be null): whose types the "Node Types" branch shows.
    explicit TreeModel(const QStringList &lines, Data::Graph *graph = nullptr,
                       QObject *parent = nullptr);
    ~TreeModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    TreeModelItem *getRootItem() const { return rootItem.get(); }
    // The "Node Types" branch, or null when the model was built without a graph.
    TreeModelItem *getNodeTypesItem() const { return nodeTypesItem; }
    // The item of an index; the root for an invalid index.
    TreeModelItem *itemAt(const QModelIndex &index) const;

    static const char *const nodeTypesName;

private:
    void buildFromConfigLines(const QStringList &lines);
    void addNodeTypes(Data::Graph *graph);

    std::unique_ptr<TreeModelItem> rootItem;
    TreeModelItem *nodeTypesItem = nullptr;
};

} // namespace QOSG
