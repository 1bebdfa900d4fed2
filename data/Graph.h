#pragma once

#include "data/AttributeKey.h"
#include "data/ElementMap.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <osg/Vec3f>
#include <osg/ref_ptr>

#include <atomic>
#include <memory>
#include <vector>

class QSqlDatabase;

namespace Data {

class Edge;
class GraphLayout;
class MetaType;
class Node;
class Type;

// The in-memory graph: identity, the one identifier counter shared by nodes, edges and
// types, and the indexes of ordinary and meta elements, types and layouts. Every element
// is created and removed through it so that the indexes, the end nodes and, for stored
// elements, the database stay consistent.
//
// Threads: structural edits happen on the GUI thread only, and never while the layout
// thread iterates over this graph (callers pause the layout first). The layout thread
// reads the element maps through const access and reads/writes the frozen flag.
class Graph
{
public:
    using NodeMap = Data::ElementMap<Data::Node>;
    using EdgeMap = Data::ElementMap<Data::Edge>;
    using TypeMap = QMap<qlonglong, Data::Type *>;
    using TypeNameMap = QMultiMap<QString, Data::Type *>;
    using LayoutMap = QMap<qlonglong, Data::GraphLayout *>;

    // conn may be null (a local graph); it is kept, not owned.
    Graph(qlonglong id, const QString &name, qlonglong layoutIdCounter, qlonglong eleIdCounter,
          QSqlDatabase *conn);
    // Unlinks every edge (breaking the node/edge reference cycles) and frees types and
    // layouts. Nodes and edges held elsewhere survive but no longer have valid types.
    ~Graph();

    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;

    // type must not be null.
    osg::ref_ptr<Data::Node> addNode(const QString &name, Data::Type *type,
                                     const osg::Vec3f &position = osg::Vec3f(0, 0, 0));
    // Ends and type must not be null. A meta edge when its type or an end's type is meta.
    osg::ref_ptr<Data::Edge> addEdge(const QString &name, osg::ref_ptr<Data::Node> srcNode,
                                     osg::ref_ptr<Data::Node> dstNode, Data::Type *type,
                                     bool oriented);
    // One node of a batch for addNodes; type must not be null.
    struct NodeRequest
    {
        qlonglong id;
        QString name;
        Data::Type *type;
        osg::Vec3f position;
    };
    // The same as addNode for each request in turn, with the ids given (taken with
    // reserveElementId, ascending); the nodes are made on several threads. Returns them in
    // request order.
    std::vector<osg::ref_ptr<Data::Node>> addNodes(const std::vector<NodeRequest> &requests);
    // One edge of a batch for addEdges; ends and type must not be null.
    struct EdgeRequest
    {
        qlonglong id;
        QString name;
        Data::Node *srcNode;
        Data::Node *dstNode;
        Data::Type *type;
        bool oriented;
    };
    // The identifier the next element would get, taken now: for elements added later in a
    // batch (addNodes, addEdges), so that types made in between still number in reading order.
    qlonglong reserveElementId() { return ++eleIdCounter; }
    // The same as addEdge for each request in turn, with the ids given (taken with
    // reserveElementId, ascending), but made on several threads and linked to their end
    // nodes by several threads, each node by one of them: for a big graph several times
    // faster than edge by edge. Returns the edges in request order.
    std::vector<osg::ref_ptr<Data::Edge>> addEdges(const std::vector<EdgeRequest> &requests);
    // Takes ownership of settings (null gives the default settings).
    Data::Type *addType(const QString &name, QMap<QString, QString> *settings = nullptr);
    // Null (and a debug line) without a selected layout; settings are freed then.
    Data::MetaType *addMetaType(const QString &name, QMap<QString, QString> *settings = nullptr);

    // The selected layout's meta node / meta edge type, created on first request.
    // Null without a selected layout.
    Data::Type *getNodeMetaType();
    Data::Type *getEdgeMetaType();

    // Types of that name, most recently added first; empty when none.
    QList<Data::Type *> getTypesByName(const QString &name) const;

    // A copy of the layouts, read from the database on first use; error (may be null) is
    // set when reading failed.
    LayoutMap getLayouts(bool *error = nullptr);
    // Null only when the connection is open and the database refused the new layout.
    Data::GraphLayout *addLayout(const QString &name);
    // A layout of another graph leaves the selection unchanged. Selecting another layout
    // discards the meta types of other layouts (and their meta elements).
    Data::GraphLayout *selectLayout(Data::GraphLayout *layout);
    Data::GraphLayout *getSelectedLayout() const { return selectedLayout; }

    // Null or foreign arguments change nothing; neither does a stored element the database
    // refuses to delete. A node takes its incident edges along.
    void removeNode(osg::ref_ptr<Data::Node> node);
    void removeEdge(osg::ref_ptr<Data::Edge> edge);
    // The type leaves every index and takes its nodes and edges along; the object itself
    // stays allocated until the graph is destroyed (elements may still point to it).
    void removeType(Data::Type *type);
    void removeAllNodesOfType(Data::Type *type);
    void removeAllEdgesOfType(Data::Type *type);

    // "graph id:<id> name:<name> max current ele ID:<eleIdCounter>".
    QString toString() const;

    qlonglong getId() const { return id; }
    // Changes the id only while the graph is not stored.
    void setId(qlonglong value);
    QString getName() const { return name; }
    void setName(const QString &value) { name = value; }
    bool isInDB() const { return inDB; }
    void setIsInDB(bool value) { inDB = value; }
    bool isFrozen() const { return frozen.load(std::memory_order_acquire); }
    void setFrozen(bool value) { frozen.store(value, std::memory_order_release); }
    qlonglong getEleIdCounter() const { return eleIdCounter; }
    qlonglong getLayoutIdCounter() const { return layoutIdCounter; }
    QSqlDatabase *getConn() const { return conn; }

    // Live indexes: later insertions and removals show through these pointers.
    NodeMap *getNodes() const { return nodes.get(); }
    EdgeMap *getEdges() const { return edges.get(); }
    NodeMap *getMetaNodes() const { return metaNodes.get(); }
    EdgeMap *getMetaEdges() const { return metaEdges.get(); }
    TypeMap *getTypes() const { return types.get(); }
    TypeNameMap *getTypesByNameIndex() const { return typesByName.get(); }
    // The nodes of type, in id order (found by a pass over the index its nodes go in).
    std::vector<osg::ref_ptr<Data::Node>> getNodesOfType(const Data::Type *type) const;
    // The edges of type, in id order: of both indexes (an edge of an ordinary type between
    // meta nodes is a meta edge), of the ordinary one only when ordinaryOnly.
    std::vector<osg::ref_ptr<Data::Edge>> getEdgesOfType(const Data::Type *type,
                                                         bool ordinaryOnly = false) const;

    // The attributes of the document the graph was read from: its declared keys in document
    // order, then the keys its data elements used without a declaration. Element data
    // (Node::getData, Edge::getData) refers to them by index.
    const QVector<Data::AttributeKey> &getAttributeKeys() const { return attributeKeys; }
    void setAttributeKeys(QVector<Data::AttributeKey> keys);
    // The index of the attribute named nameOrId that applies to nodes (forNodes) or edges:
    // its name compared case-insensitively first, then its key id. A key applies to nodes
    // when its "for" is "node", "all" or absent, to edges likewise. -1 when there is none.
    int findAttributeKey(const QString &nameOrId, bool forNodes) const;
    // The value data holds for attribute key, else the attribute's default, else a null
    // string (also for an index out of range).
    QString attributeValue(const QVector<Data::DataValue> &data, int key) const;

    // The attributes whose value labels an element, in order of preference (names or key
    // ids as for findAttributeKey). Empty: elements are labelled with their names. Takes
    // effect for data set afterwards (Node::setData) and for edge labels built afterwards.
    void setLabelAttributes(const QStringList &names);
    // The names of a comma-separated list setting, blanks around each dropped, empty ones
    // left out.
    static QStringList splitAttributeNames(const QString &list);
    const QStringList &getLabelAttributes() const { return labelAttributes; }
    // The first non-empty value (own or default) among the label attributes that data has; a
    // null string when it has none of them.
    QString labelFor(const QVector<Data::DataValue> &data, bool forNodes) const;

    // Grows by at least one on every insertion or removal of a node, edge or type, so a
    // reader can tell cheaply whether the indexes changed since it last looked.
    qulonglong getStructureVersion() const
    {
        return structureVersion.load(std::memory_order_relaxed);
    }

private:
    bool isMetaEdge(Data::Type *type, Data::Node *src, Data::Node *dst) const;
    Data::Type *findOrCreateMetaType(const QString &key, QMap<QString, QString> *settings);
    void loadLayoutsIfEmpty(bool *error);
    // Before the indexes let go of the nodes: takes the drawables that die with them out of
    // the parent lists of the state sets they share, in one pass per state set, so that the
    // release of a big graph takes linear time (see Data::StateSetParents).
    void forgetDrawablesOfDyingNodes();
    void bumpStructure() { structureVersion.fetch_add(1, std::memory_order_relaxed); }

    qlonglong id;
    QString name;
    qlonglong eleIdCounter;
    qlonglong layoutIdCounter;
    bool inDB = false;
    Data::GraphLayout *selectedLayout = nullptr;
    QSqlDatabase *conn;
    LayoutMap layouts;
    std::unique_ptr<TypeNameMap> typesByName;
    std::unique_ptr<NodeMap> nodes;
    std::unique_ptr<EdgeMap> edges;
    std::unique_ptr<NodeMap> metaNodes;
    std::unique_ptr<EdgeMap> metaEdges;
    std::unique_ptr<TypeMap> types;
    std::atomic<bool> frozen{false};
    std::atomic<qulonglong> structureVersion{0};
    QVector<Data::AttributeKey> attributeKeys;
    QStringList labelAttributes;
    // labelAttributes resolved against attributeKeys, for nodes and for edges.
    QVector<int> nodeLabelKeys;
    QVector<int> edgeLabelKeys;
    void resolveLabelKeys();
    // Types taken out of the indexes (removeType, discarded meta types). Elements that a
    // refused database deletion kept may still point to them, so they live as long as
    // the graph.
    std::vector<std::unique_ptr<Data::Type>> retiredTypes;
};

} // namespace Data
