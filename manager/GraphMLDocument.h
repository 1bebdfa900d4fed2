#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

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
    QVector<GraphMLNode> nodes;
    QVector<GraphMLEdge> edges;
    // Node and edge elements at any depth below the graph element, used or not.
    int nodeItemCount = 0;
    int edgeItemCount = 0;
};

} // namespace Manager
