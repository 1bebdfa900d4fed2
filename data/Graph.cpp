#include "data/Graph.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/GraphLayout.h"
#include "data/MetaType.h"
#include "data/Node.h"
#include "data/ParallelChunks.h"
#include "data/StateSetParents.h"
#include "data/Type.h"
#include "model/EdgeDAO.h"
#include "model/GraphLayoutDAO.h"
#include "model/NodeDAO.h"
#include "model/TypeDAO.h"

#include <QDebug>
#include <QSqlDatabase>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace Data {

namespace {

// Removes the entry under key only when it holds value.
template <typename Element>
void removeIfSame(ElementMap<Element> &index, qlonglong key, const osg::ref_ptr<Element> &value)
{
    const auto it = index.constFind(key);
    if (it != index.constEnd() && it.value() == value)
        index.remove(key);
}

// The share of the work a node belongs to when work on nodes is split by node. Nodes lie
// at least 16 bytes apart, so the low bits of an address carry nothing; the multiplication
// spreads the rest.
size_t shareOf(const Data::Node *node, size_t shares)
{
    const std::uint64_t bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(node)) >> 4;
    return size_t((bits * 0x9E3779B97F4A7C15ull) >> 40) % shares;
}

// Whether the scene draws an index of this many nodes in batches ("Viewer.Display.
// BatchedMinNodes" above 0 and reached): its nodes then need no square of their own.
bool drawnInBatches(qsizetype indexSize)
{
    const int batchedFrom = App::ConfigStore::getInstance()
                                ->getValue(QStringLiteral("Viewer.Display.BatchedMinNodes"))
                                .toInt();
    return batchedFrom > 0 && indexSize >= batchedFrom;
}

bool isOpen(QSqlDatabase *conn)
{
    return conn && conn->isOpen();
}

} // namespace

Graph::Graph(qlonglong graphId, const QString &graphName, qlonglong lastLayoutId,
             qlonglong lastEleId, QSqlDatabase *connection)
    : id(graphId)
    , name(graphName)
    , eleIdCounter(lastEleId)
    , layoutIdCounter(lastLayoutId)
    , conn(connection)
    , typesByName(std::make_unique<TypeNameMap>())
    , nodes(std::make_unique<NodeMap>())
    , edges(std::make_unique<EdgeMap>())
    , metaNodes(std::make_unique<NodeMap>())
    , metaEdges(std::make_unique<EdgeMap>())
    , types(std::make_unique<TypeMap>())
{}

Graph::~Graph()
{
    // Edges and their end nodes hold each other; only unlinking lets them go. The nodes'
    // edge maps are emptied wholesale first where they hold this graph's edges only, which
    // spares every unlink a search and an erase in two maps.
    // Each node's map is its own, so they are emptied on several threads; the edges stay
    // alive meanwhile (this graph's indexes hold them).
    std::atomic<bool> everyMapCleared{true};
    for (NodeMap *index : {nodes.get(), metaNodes.get()}) {
        forEachChunk(size_t(index->slotCount()), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                Data::Node *node = index->slot(qsizetype(i)).get();
                if (!node)
                    continue;
                Data::NodeEdges *incident = node->getEdges();
                const bool ownOnly = std::all_of(
                    incident->cbegin(), incident->cend(),
                    [this](const osg::ref_ptr<Data::Edge> &e) { return e->getGraph() == this; });
                if (ownOnly)
                    incident->clear();
                else
                    everyMapCleared.store(false, std::memory_order_relaxed);
            }
        });
    }
    const bool allCleared = everyMapCleared.load();
    // With every node's map emptied, an edge held here only dies and lets go of its ends by
    // itself (unlinking it would only visit both ends once more); those that hold nothing
    // shared but reference counts (no label) die on several threads. Edges only let go of
    // nodes there, never of other edges.
    for (EdgeMap *index : {edges.get(), metaEdges.get()}) {
        if (!allCleared)
            break;
        forEachChunk(size_t(index->slotCount()), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const Data::Edge *edge = index->slot(qsizetype(i)).get();
                if (edge && edge->referenceCount() == 1 && !edge->getLabelPointer())
                    index->releaseSlot(qsizetype(i));
            }
        });
    }
    // The others: the labels of those that die leave the font's state set (shared by all
    // edge labels) at once first; those held elsewhere leave their ends. They die here,
    // before the nodes are looked at: the edges left linked still hold their ends until then.
    StateSetParents::Dying dyingLabels;
    for (EdgeMap *index : {edges.get(), metaEdges.get()}) {
        for (qsizetype i = 0; i < index->slotCount(); ++i) {
            Data::Edge *edge = index->slot(i).get();
            if (!edge)
                continue;
            osgText::FadeText *label = edge->getLabelPointer();
            const bool onlyHere = edge->referenceCount() == 1;
            if (onlyHere && label && label->referenceCount() == 1)
                dyingLabels.note(label);
            if (!(allCleared && onlyHere))
                edge->unlinkNodes();
        }
    }
    dyingLabels.removeAll();
    edges->clear();
    metaEdges->clear();
    forgetDrawablesOfDyingNodes();
    // Nodes that nobody else holds and that have nothing drawn of their own (drawn in
    // batches) hold nothing shared but reference counts either: they die on several
    // threads. The others die afterwards, one by one (their drawables leave shared state
    // sets).
    for (NodeMap *index : {nodes.get(), metaNodes.get()}) {
        forEachChunk(size_t(index->slotCount()), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const Data::Node *node = index->slot(qsizetype(i)).get();
                if (node && node->referenceCount() == 1 && node->getNumParents() == 0
                    && node->getNumDrawables() == 0 && !node->getLabelPointer()
                    && !node->getSquarePointer() && !node->getSelectionMarkerPointer())
                    index->releaseSlot(qsizetype(i));
            }
        });
    }
    nodes->clear();
    metaNodes->clear();
    typesByName->clear();
    qDeleteAll(*types);
    types->clear();
    qDeleteAll(layouts);
    layouts.clear();
}

void Graph::forgetDrawablesOfDyingNodes()
{
    StateSetParents::Dying dying;
    for (NodeMap *index : {nodes.get(), metaNodes.get()}) {
        for (const osg::ref_ptr<Data::Node> &held : *index) {
            Data::Node *node = held.get();
            // Held by this index only: the node dies with the graph, and with it every
            // drawable that nobody but the node holds.
            if (node->referenceCount() != 1)
                continue;
            osg::Drawable *ownLabel = node->getLabelPointer();
            osg::Drawable *ownSquare = node->getSquarePointer();
            for (unsigned int i = 0; i < node->getNumDrawables(); ++i) {
                osg::Drawable *drawable = node->getDrawable(i);
                const int ownRefs =
                    1 + (drawable == ownLabel ? 1 : 0) + (drawable == ownSquare ? 1 : 0);
                if (drawable->referenceCount() == ownRefs)
                    dying.note(drawable);
            }
            if (ownLabel && ownLabel->referenceCount() == 1)
                dying.note(ownLabel);
            if (ownSquare && ownSquare->referenceCount() == 1)
                dying.note(ownSquare);
        }
    }
    dying.removeAll();
}

void Graph::setId(qlonglong value)
{
    if (!inDB)
        id = value;
}

osg::ref_ptr<Data::Node> Graph::addNode(const QString &nodeName, Data::Type *type,
                                        const osg::Vec3f &position)
{
    Q_ASSERT_X(type, "Data::Graph::addNode", "a node needs a type");
    const NodeMap &into = type->isMeta() ? *metaNodes : *nodes;
    osg::ref_ptr<Data::Node> node;
    if (drawnInBatches(into.size() + 1)) {
        type->prepareShared();
        node = new Data::Node(++eleIdCounter, nodeName, type, this, position,
                              Data::Node::WithoutSquare());
    } else {
        node = new Data::Node(++eleIdCounter, nodeName, type, this, position);
    }
    (type->isMeta() ? *metaNodes : *nodes).insert(node->getId(), node);
    bumpStructure();
    return node;
}

bool Graph::isMetaEdge(Data::Type *type, Data::Node *src, Data::Node *dst) const
{
    return type->isMeta() || src->getType()->isMeta() || dst->getType()->isMeta();
}

osg::ref_ptr<Data::Edge> Graph::addEdge(const QString &edgeName, osg::ref_ptr<Data::Node> srcNode,
                                        osg::ref_ptr<Data::Node> dstNode, Data::Type *type,
                                        bool oriented)
{
    Q_ASSERT_X(type && srcNode.valid() && dstNode.valid(), "Data::Graph::addEdge",
               "an edge needs a type and two end nodes");
    osg::ref_ptr<Data::Edge> edge =
        new Data::Edge(++eleIdCounter, edgeName, this, srcNode, dstNode, type, oriented);
    edge->linkNodes(isMetaEdge(type, srcNode.get(), dstNode.get()) ? metaEdges.get() : edges.get());
    bumpStructure();
    return edge;
}

std::vector<osg::ref_ptr<Data::Node>> Graph::addNodes(const std::vector<NodeRequest> &requests)
{
    // What the nodes' constructors share is made here, before they run on several threads.
    Data::Type *lastType = nullptr;
    qsizetype metaCount = 0;
    for (const NodeRequest &request : requests) {
        Q_ASSERT_X(request.type, "Data::Graph::addNodes", "a node needs a type");
        if (request.type != lastType) {
            request.type->prepareShared();
            lastType = request.type;
        }
        metaCount += request.type->isMeta() ? 1 : 0;
    }
    // Nodes of an index the scene draws in batches get no square of their own.
    const bool batched[2] = {drawnInBatches(nodes->size() + qsizetype(requests.size()) - metaCount),
                             drawnInBatches(metaNodes->size() + metaCount)};
    std::vector<osg::ref_ptr<Data::Node>> added(requests.size());
    forEachChunk(requests.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const NodeRequest &request = requests[i];
            if (batched[request.type->isMeta() ? 1 : 0])
                added[i] = new Data::Node(request.id, request.name, request.type, this,
                                          request.position, Data::Node::WithoutSquare());
            else
                added[i] = new Data::Node(request.id, request.name, request.type, this,
                                          request.position, Data::Node::SharedStateLater());
        }
    });

    // The shared state sets and the id indexes are separate things: for a big batch each is
    // filled on a thread of its own, in request order.
    const auto attachShared = [&] {
        for (const osg::ref_ptr<Data::Node> &node : added)
            node->attachSharedState();
    };
    const auto indexById = [&] {
        nodes->reserveMore(qsizetype(requests.size()) - metaCount);
        metaNodes->reserveMore(metaCount);
        for (size_t i = 0; i < requests.size(); ++i)
            (requests[i].type->isMeta() ? *metaNodes : *nodes).insert(requests[i].id, added[i]);
    };
    if (usefulThreads(requests.size()) > 1) {
        runShares(2, [&](size_t share) {
            if (share == 0)
                attachShared();
            else
                indexById();
        });
    } else {
        attachShared();
        indexById();
    }
    structureVersion.fetch_add(qulonglong(requests.size()), std::memory_order_relaxed);
    return added;
}

std::vector<osg::ref_ptr<Data::Edge>> Graph::addEdges(const std::vector<EdgeRequest> &requests)
{
    // What the edges' constructors share is made here, before they run on several threads.
    // Nothing else they touch is shared or written.
    Data::Type *lastType = nullptr;
    for (const EdgeRequest &request : requests) {
        Q_ASSERT_X(request.type && request.srcNode && request.dstNode, "Data::Graph::addEdges",
                   "an edge needs a type and two end nodes");
        if (request.type != lastType) {
            request.type->prepareShared();
            lastType = request.type;
        }
    }
    std::vector<osg::ref_ptr<Data::Edge>> added(requests.size());
    std::vector<unsigned char> metaEdge(requests.size());
    forEachChunk(requests.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const EdgeRequest &request = requests[i];
            added[i] = new Data::Edge(request.id, request.name, this, request.srcNode,
                                      request.dstNode, request.type, request.oriented);
            metaEdge[i] = isMetaEdge(request.type, request.srcNode, request.dstNode) ? 1 : 0;
        }
    });

    // The graph's id indexes on a thread of their own, in request order, while the others
    // link the end nodes: each node is linked by one thread only (chosen by the node's
    // address), so no edge map is touched by two threads.
    const size_t linkers = std::max<size_t>(1, usefulThreads(requests.size()) - 1);
    runShares(linkers + 1, [&](size_t share) {
        if (share == linkers) {
            size_t metaCount = 0;
            for (unsigned char meta : metaEdge)
                metaCount += meta;
            edges->reserveMore(qsizetype(requests.size() - metaCount));
            metaEdges->reserveMore(qsizetype(metaCount));
            for (size_t i = 0; i < requests.size(); ++i)
                (metaEdge[i] ? *metaEdges : *edges).insert(requests[i].id, added[i]);
            return;
        }
        for (size_t i = 0; i < requests.size(); ++i) {
            // Destination first, as Edge::linkNodes does it.
            for (Data::Node *node : {requests[i].dstNode, requests[i].srcNode}) {
                if (shareOf(node, linkers) == share)
                    node->addEdge(added[i]);
            }
        }
    });
    structureVersion.fetch_add(qulonglong(requests.size()), std::memory_order_relaxed);
    return added;
}

Data::Type *Graph::addType(const QString &typeName, QMap<QString, QString> *settings)
{
    auto *type = new Data::Type(++eleIdCounter, typeName, this, settings);
    types->insert(type->getId(), type);
    typesByName->insert(typeName, type);
    bumpStructure();
    return type;
}

Data::MetaType *Graph::addMetaType(const QString &typeName, QMap<QString, QString> *settings)
{
    if (!selectedLayout) {
        qDebug() << "[Data::Graph::addMetaType] Could not create MetaType. No GraphLayout "
                    "selected.";
        // The map was handed over with the call; nobody else frees it.
        delete settings;
        return nullptr;
    }
    auto *type = new Data::MetaType(++eleIdCounter, typeName, this, selectedLayout, settings);
    types->insert(type->getId(), type);
    typesByName->insert(typeName, type);
    bumpStructure();
    return type;
}

Data::Type *Graph::findOrCreateMetaType(const QString &key, QMap<QString, QString> *settings)
{
    // settings is owned here until handed to addMetaType.
    std::unique_ptr<QMap<QString, QString>> owned(settings);
    if (!selectedLayout)
        return nullptr;

    const QString stored = selectedLayout->getMetaSetting(key);
    if (!stored.isEmpty()) {
        bool ok = false;
        const qlonglong typeId = stored.toLongLong(&ok);
        Data::Type *type = ok ? types->value(typeId, nullptr) : nullptr;
        if (type)
            return type;
        // A stale id (its type is gone) must not block the layout from ever getting a
        // meta type again: create a fresh one as if none had been recorded.
    }
    Data::MetaType *type = addMetaType(key, owned.release());
    if (type)
        selectedLayout->setMetaSetting(key, QString::number(type->getId()));
    return type;
}

Data::Type *Graph::getNodeMetaType()
{
    if (!selectedLayout)
        return nullptr;
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    auto settings = std::make_unique<QMap<QString, QString>>();
    settings->insert("scale", conf->getValue("Viewer.Textures.DefaultNodeScale"));
    settings->insert("textureFile", conf->getValue("Viewer.Textures.MetaNode"));
    settings->insert("color.R", "0.8");
    settings->insert("color.G", "0.1");
    settings->insert("color.B", "0.1");
    settings->insert("color.A", "0.8");
    return findOrCreateMetaType(GraphLayout::META_NODE_TYPE, settings.release());
}

Data::Type *Graph::getEdgeMetaType()
{
    return findOrCreateMetaType(GraphLayout::META_EDGE_TYPE, nullptr);
}

QList<Data::Type *> Graph::getTypesByName(const QString &typeName) const
{
    // QMultiMap::values(key) lists the most recently inserted first.
    return typesByName->values(typeName);
}

void Graph::loadLayoutsIfEmpty(bool *error)
{
    bool failed = false;
    if (layouts.isEmpty()) {
        layouts = Model::GraphLayoutDAO::getLayouts(this, conn, &failed);
        if (!layouts.isEmpty())
            layoutIdCounter = layouts.lastKey();
    }
    if (error)
        *error = failed;
}

Graph::LayoutMap Graph::getLayouts(bool *error)
{
    loadLayoutsIfEmpty(error);
    return layouts;
}

Data::GraphLayout *Graph::addLayout(const QString &layoutName)
{
    loadLayoutsIfEmpty(nullptr);
    Data::GraphLayout *layout = Model::GraphLayoutDAO::addLayout(layoutName, this, conn);
    if (layout) {
        layoutIdCounter = layout->getId();
    } else {
        if (isOpen(conn))
            return nullptr;
        layout = new Data::GraphLayout(++layoutIdCounter, this, layoutName, conn);
    }
    // An id already present (a local layout numbered like a stored one) must not leak the
    // older object.
    Data::GraphLayout *previous = layouts.value(layout->getId(), nullptr);
    if (previous && previous != layout) {
        if (selectedLayout == previous)
            selectedLayout = nullptr;
        delete previous;
    }
    layouts.insert(layout->getId(), layout);
    return layout;
}

Data::GraphLayout *Graph::selectLayout(Data::GraphLayout *layout)
{
    if (layout && layout->getGraph() != this)
        return selectedLayout;
    if (layout == selectedLayout)
        return selectedLayout;
    selectedLayout = layout;

    QList<Data::MetaType *> discarded;
    for (Data::Type *type : std::as_const(*types)) {
        if (!type->isMeta())
            continue;
        auto *metaType = static_cast<Data::MetaType *>(type);
        if (metaType->getLayout() != layout)
            discarded.append(metaType);
    }
    for (Data::MetaType *metaType : std::as_const(discarded)) {
        // Its meta elements go with it, so no node or edge keeps a type that left the graph.
        removeAllEdgesOfType(metaType);
        removeAllNodesOfType(metaType);
        Data::GraphLayout *owner = metaType->getLayout();
        const QString typeId = QString::number(metaType->getId());
        for (const QString &key : {GraphLayout::META_NODE_TYPE, GraphLayout::META_EDGE_TYPE}) {
            if (owner && owner->getMetaSetting(key) == typeId)
                owner->removeMetaSetting(key);
        }
        types->remove(metaType->getId());
        typesByName->remove(metaType->getName(), metaType);
        bumpStructure();
        retiredTypes.emplace_back(metaType);
    }
    return selectedLayout;
}

void Graph::removeNode(osg::ref_ptr<Data::Node> node)
{
    if (!node.valid() || node->getGraph() != this)
        return;

    // Edges first: a stored edge the database keeps must not be left pointing to a node
    // that has left the graph, so then the node stays as well.
    node->removeAllEdges();
    if (!node->getEdges()->isEmpty()) {
        qDebug() << "[Data::Graph::removeNode] Node kept, some of its edges could not be "
                    "removed:"
                 << node->getId();
        return;
    }
    if (node->isInDB()) {
        if (!Model::NodeDAO::removeNode(node.get(), conn))
            return;
        node->setIsInDB(false);
    }

    removeIfSame(*nodes, node->getId(), node);
    removeIfSame(*metaNodes, node->getId(), node);
    bumpStructure();
}

void Graph::removeEdge(osg::ref_ptr<Data::Edge> edge)
{
    if (!edge.valid() || edge->getGraph() != this)
        return;
    if (edge->isInDB()) {
        if (!Model::EdgeDAO::removeEdge(edge.get(), conn))
            return;
        edge->setIsInDB(false);
    }

    removeIfSame(*edges, edge->getId(), edge);
    removeIfSame(*metaEdges, edge->getId(), edge);
    edge->unlinkNodes();
    bumpStructure();
}

void Graph::removeType(Data::Type *type)
{
    if (!type || type->getGraph() != this || types->value(type->getId(), nullptr) != type)
        return;
    if (type->isInDB()) {
        if (!Model::TypeDAO::removeType(type, conn))
            return;
        type->setIsInDB(false);
    }

    types->remove(type->getId());
    // Only this type: another type of the same name is still in the graph and must stay
    // findable by name.
    typesByName->remove(type->getName(), type);

    if (type->isMeta()) {
        const QString typeId = QString::number(type->getId());
        Data::GraphLayout *owner = static_cast<Data::MetaType *>(type)->getLayout();
        for (Data::GraphLayout *layout : {selectedLayout, owner}) {
            if (!layout)
                continue;
            for (const QString &key : {GraphLayout::META_NODE_TYPE, GraphLayout::META_EDGE_TYPE}) {
                if (layout->getMetaSetting(key) == typeId)
                    layout->removeMetaSetting(key);
            }
        }
    }

    removeAllEdgesOfType(type);
    removeAllNodesOfType(type);
    bumpStructure();
    retiredTypes.emplace_back(type);
}

void Graph::removeAllNodesOfType(Data::Type *type)
{
    if (!type)
        return;
    for (const osg::ref_ptr<Data::Node> &node : getNodesOfType(type))
        removeNode(node);
}

void Graph::removeAllEdgesOfType(Data::Type *type)
{
    if (!type)
        return;
    for (const osg::ref_ptr<Data::Edge> &edge : getEdgesOfType(type))
        removeEdge(edge);
}

std::vector<osg::ref_ptr<Data::Node>> Graph::getNodesOfType(const Data::Type *type) const
{
    if (!type)
        return {};
    return (type->isMeta() ? *metaNodes : *nodes).valuesOfType(type);
}

std::vector<osg::ref_ptr<Data::Edge>> Graph::getEdgesOfType(const Data::Type *type,
                                                            bool ordinaryOnly) const
{
    if (!type)
        return {};
    // An edge of an ordinary type between meta nodes is a meta edge, so both indexes hold
    // edges of an ordinary type; a meta type's edges are all meta edges.
    std::vector<osg::ref_ptr<Data::Edge>> ofType;
    if (!type->isMeta())
        ofType = edges->valuesOfType(type);
    if (!ordinaryOnly) {
        std::vector<osg::ref_ptr<Data::Edge>> meta = metaEdges->valuesOfType(type);
        ofType.insert(ofType.end(), meta.begin(), meta.end());
    }
    return ofType;
}

QString Graph::toString() const
{
    return "graph id:" + QString::number(id) + " name:" + name
           + " max current ele ID:" + QString::number(eleIdCounter);
}

} // namespace Data

namespace Data {

void Graph::setAttributeKeys(QVector<Data::AttributeKey> keys)
{
    attributeKeys = std::move(keys);
    resolveLabelKeys();
}

int Graph::findAttributeKey(const QString &nameOrId, bool forNodes) const
{
    for (int i = 0; i < attributeKeys.size(); ++i) {
        const Data::AttributeKey &key = attributeKeys.at(i);
        if (key.appliesTo(forNodes) && key.name.compare(nameOrId, Qt::CaseInsensitive) == 0)
            return i;
    }
    for (int i = 0; i < attributeKeys.size(); ++i) {
        const Data::AttributeKey &key = attributeKeys.at(i);
        if (key.appliesTo(forNodes) && key.id.compare(nameOrId, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString Graph::attributeValue(const QVector<Data::DataValue> &data, int key) const
{
    if (key < 0 || key >= attributeKeys.size())
        return QString();
    for (const Data::DataValue &value : data) {
        if (value.key == key)
            return value.value;
    }
    const Data::AttributeKey &attribute = attributeKeys.at(key);
    return attribute.hasDefault ? attribute.defaultValue : QString();
}

QStringList Graph::splitAttributeNames(const QString &list)
{
    QStringList names;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString attribute = part.trimmed();
        if (!attribute.isEmpty())
            names.append(attribute);
    }
    return names;
}

void Graph::setLabelAttributes(const QStringList &names)
{
    labelAttributes = names;
    resolveLabelKeys();
}

void Graph::resolveLabelKeys()
{
    nodeLabelKeys.clear();
    edgeLabelKeys.clear();
    for (const QString &attribute : labelAttributes) {
        const int forNodes = findAttributeKey(attribute, true);
        if (forNodes >= 0 && !nodeLabelKeys.contains(forNodes))
            nodeLabelKeys.append(forNodes);
        const int forEdges = findAttributeKey(attribute, false);
        if (forEdges >= 0 && !edgeLabelKeys.contains(forEdges))
            edgeLabelKeys.append(forEdges);
    }
}

QString Graph::labelFor(const QVector<Data::DataValue> &data, bool forNodes) const
{
    for (int key : forNodes ? nodeLabelKeys : edgeLabelKeys) {
        QString value = attributeValue(data, key);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

} // namespace Data
