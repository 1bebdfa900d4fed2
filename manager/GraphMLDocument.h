#pragma once

#include "data/AttributeKey.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

namespace Manager {

// One node element that is a direct child of the graph element, reduced to what building
// needs: its display name and the type values its type data elements named, in document
// order (each may create a type; the last one is the node's type).
struct GraphMLNode
{
    QString name;
    QStringList typeNames;
    // Position among all node elements below the graph element (nested ones included);
    // the progress window advances by this index.
    int listIndex = 0;
};

// One edge element that is a direct child of the graph element. The end nodes are resolved
// to indexes into GraphMLDocument::nodes once the whole document has been read (-1 when no
// node has that id); typeNames already carry the "_directed" suffix of a directed edge.
struct GraphMLEdge
{
    QString name;
    QStringList typeNames;
    int source = -1;
    int target = -1;
    bool directed = false;
    int listIndex = 0;
};

} // namespace Manager

// Both hold only relocatable Qt values: the lists of a big document grow by moving memory.
Q_DECLARE_TYPEINFO(Manager::GraphMLNode, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Manager::GraphMLEdge, Q_RELOCATABLE_TYPE);

namespace Manager {

// A GraphML document read completely and checked, before anything is built from it.
struct GraphMLDocument
{
    // "Graph " followed by the graph element's id attribute.
    QString graphName;
    bool directedByDefault = false;
    // The "key" elements below the root in document order, then the keys that data
    // elements used without a declaration (named after their id, type "string").
    QVector<Data::AttributeKey> keys;
    QVector<GraphMLNode> nodes;
    QVector<GraphMLEdge> edges;
    // Node and edge elements at any depth below the graph element, used or not.
    int nodeItemCount = 0;
    int edgeItemCount = 0;

    // The data elements of nodes[i] / edges[i] in document order (keys index keys).
    const QVector<Data::DataValue> &nodeData(qsizetype i) const { return at(nodeDataList, i); }
    const QVector<Data::DataValue> &edgeData(qsizetype i) const { return at(edgeDataList, i); }
    // The "id" attribute of nodes[i] / edges[i] as written; null when absent.
    QString nodeId(qsizetype i) const
    {
        return nodeIdList.isEmpty() ? nodes.at(i).name : nodeIdList.at(i);
    }
    QString edgeId(qsizetype i) const
    {
        return edgeIdList.isEmpty() ? QString() : edgeIdList.at(i);
    }
    // The centre of the box a yEd "Geometry" element gives nodes[i] (y pointing up), and
    // whether there is one.
    bool nodeGeometry(qsizetype i, QPointF *centre) const;

    // Appends a node / an edge with its id and data.
    void appendNode(GraphMLNode node, const QString &id, QVector<Data::DataValue> data);
    void appendEdge(GraphMLEdge edge, const QString &id, QVector<Data::DataValue> data);
    // Sets the geometry centre of nodes[i], an appended node.
    void setNodeGeometry(qsizetype i, QPointF centre);
    // Gives the data elements new key numbers: key k becomes keyOf[k].
    void renumberKeys(const std::vector<int> &keyOf);
    // Moves the nodes and edges of parts (with their ids, data and geometries), in order,
    // behind those of this document on several threads, and adds their element counts; the
    // parts are left empty. The caller has made the parts' edge ends, list indexes and key
    // numbers those of this document.
    void appendParts(const std::vector<GraphMLDocument *> &parts);

private:
    static const QVector<Data::DataValue> &at(const QVector<QVector<Data::DataValue>> &list,
                                              qsizetype i);

    // Kept apart from the elements and filled only from the first element that needs them
    // on, so that a document without data or edge ids costs nothing for them: data per
    // element; node ids where one differs from the node's name (the name is the id of a node
    // without data); edge ids.
    QVector<QVector<Data::DataValue>> nodeDataList;
    QVector<QVector<Data::DataValue>> edgeDataList;
    QVector<QString> nodeIdList;
    QVector<QString> edgeIdList;
    // Node geometry centres by node index, for the nodes that have one.
    QHash<qsizetype, QPointF> nodeGeometries;
};

} // namespace Manager
