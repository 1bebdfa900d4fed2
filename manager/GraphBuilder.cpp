/*
 * Fills a graph from a read GraphML document in two passes, nodes and then edges. Each pass first
 * walks its list in order on the calling thread, making types and reserving ids, then builds
 * requests and attaches data in parallel chunks. Edges refer to nodes by index, so the nodes must
 * exist first. A cancel flag is polled throughout and ends the work with -1; otherwise the layout
 * and the stored view state follow as a separate last step.
 */
#include "manager/GraphBuilder.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/GraphLayout.h"
#include "data/Node.h"
#include "data/ParallelChunks.h"
#include "data/Type.h"
#include "manager/ViewStateRestorer.h"

#include <QDebug>
#include <QHash>
#include <QMap>

#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace Manager {

namespace {

// The colours new types take in turn: green, cyan, red, magenta, yellow, white.
constexpr int ColourCount = 6;
// Each row is in the order red, green, blue, alpha, which typeFor relies on when it fills the
// colour keys.
constexpr const char *ColourTable[ColourCount][4] = {
    {"0", "1", "0", "1"}, {"0", "1", "1", "1"}, {"1", "0", "0", "1"},
    {"1", "0", "1", "1"}, {"1", "1", "0", "1"}, {"1", "1", "1", "1"},
};

// Calls the progress callback for every list index up to and including last that is a
// multiple of step, with the running counter.
class ProgressSteps
{
public:
    // About a hundred steps in all: a total of 1000 gives a step of 10. Below 100 the division
    // gives 0, which would break the modulo in advanceTo, so 50 is used.
    ProgressSteps(int total, const GraphBuilder::ProgressCallback &callbackValue)
        : step(total / 100 == 0 ? 50 : total / 100)
        , callback(callbackValue)
    {}

    // Only the index restarts; the counter runs on, so progress does not fall back when the edges
    // begin.
    void restartList() { next = 0; }

    // With a step of 10, a first advanceTo(25) reports 0, 1 and 2 for the indices 0, 10 and 20.
    // The next call resumes at 26, so a smaller last does nothing.
    void advanceTo(int last)
    {
        for (; next <= last; ++next) {
            if (next % step == 0) {
                if (callback)
                    callback(counter);
                ++counter;
            }
        }
    }

private:
    int step;
    // Held by reference, so the callback must outlive this object.
    const GraphBuilder::ProgressCallback &callback;
    int next = 0;
    int counter = 0;
};

// Types by name. Type names mostly repeat one shared string (the reader pools the values of
// a key): a name whose characters were seen at the same address is found without hashing.
class TypeNames
{
public:
    // Tries the one slot the name's address maps to, then the hash, whose hit replaces that slot.
    // Equal names at different addresses still find the same type; an unknown name gives null and
    // is not remembered.
    Data::Type *find(const QString &name)
    {
        Recent &recent = recents[slotOf(name)];
        if (recent.characters == name.constData() && recent.size == name.size() && recent.type)
            return recent.type;
        Data::Type *type = byName.value(name, nullptr);
        if (type)
            recent = {name, name.constData(), name.size(), type};
        return type;
    }

    void insert(const QString &name, Data::Type *type) { byName.insert(name, type); }

private:
    struct Recent
    {
        // Keeps the characters alive, so that their address names them.
        QString name;
        const QChar *characters = nullptr;
        qsizetype size = 0;
        Data::Type *type = nullptr;
    };
    static constexpr size_t RecentCount = 64;
    static size_t slotOf(const QString &name)
    {
        // Drops the low four address bits, which aligned strings tend to share: 0x1000 and 0x1010
        // fall into slots 0 and 1. Two names in one slot only cost a hash lookup.
        return (reinterpret_cast<quintptr>(name.constData()) >> 4) % RecentCount;
    }

    QHash<QString, Data::Type *> byName;
    Recent recents[RecentCount];
};

} // namespace

GraphBuilder::TypeSettings GraphBuilder::TypeSettings::fromConfig()
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    TypeSettings result;
    result.scale = config->getValue(QStringLiteral("Viewer.Textures.DefaultNodeScale"));
    result.nodeTexture = config->getValue(QStringLiteral("Viewer.Textures.Node"));
    result.edgeTexture = config->getValue(QStringLiteral("Viewer.Textures.Edge"));
    // A directed edge type gets a file that exists: the animation's first frame.
    result.orientedEdgeTexture =
        config->getValue(QStringLiteral("Viewer.Textures.OrientedEdgePrefix")) + QLatin1Char('0')
        + config->getValue(QStringLiteral("Viewer.Textures.OrientedEdgeSuffix"));
    return result;
}

GraphBuilder::DataSettings GraphBuilder::DataSettings::fromConfig()
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    DataSettings result;
    result.labelAttributes = Data::Graph::splitAttributeNames(
        config->getValue(QStringLiteral("Viewer.Labels.Attributes")));
    result.positionAttributes = Data::Graph::splitAttributeNames(
        config->getValue(QStringLiteral("GraphMLParser.positionAttributes")));
    // Text that is not a whole number converts to 0 and so leaves restoring off.
    result.restoreViewState =
        config->getValue(QStringLiteral("GraphMLParser.restoreViewState")).trimmed().toInt() != 0;
    return result;
}

GraphBuilder::GraphBuilder(const TypeSettings &settingsValue, ProgressCallback progressValue)
    : settings(settingsValue)
    , progress(std::move(progressValue))
{}

// A type that already has this name is reused whether it was made for nodes or edges, so the first
// use decides its colour and texture. Only a newly made type takes a colour.
Data::Type *GraphBuilder::typeFor(Data::Graph *graph, const QString &name, bool edge, bool directed)
{
    const QList<Data::Type *> existing = graph->getTypesByName(name);
    if (!existing.isEmpty())
        return existing.first();
    auto typeSettings = std::make_unique<QMap<QString, QString>>();
    const char *const *colour = ColourTable[colourIndex];
    typeSettings->insert(QStringLiteral("color.R"), QLatin1String(colour[0]));
    typeSettings->insert(QStringLiteral("color.G"), QLatin1String(colour[1]));
    typeSettings->insert(QStringLiteral("color.B"), QLatin1String(colour[2]));
    typeSettings->insert(QStringLiteral("color.A"), QLatin1String(colour[3]));
    typeSettings->insert(QStringLiteral("scale"), settings.scale);
    typeSettings->insert(QStringLiteral("textureFile"), !edge      ? settings.nodeTexture
                                                        : directed ? settings.orientedEdgeTexture
                                                                   : settings.edgeTexture);
    // Wraps round, so the seventh new type is green again.
    colourIndex = (colourIndex + 1) % ColourCount;
    return graph->addType(name, typeSettings.release());
}

int GraphBuilder::build(const GraphMLDocument &document, Data::Graph *graph)
{
    // A cancelled build (-1) gets no layout and no restored state.
    const int skipped = buildElements(document, graph);
    if (skipped >= 0)
        finish(graph);
    return skipped;
}

int GraphBuilder::buildElements(const GraphMLDocument &document, Data::Graph *graph)
{
    Q_ASSERT_X(graph, "Manager::GraphBuilder::buildElements", "a graph to fill is required");
    graph->setAttributeKeys(document.keys);
    graph->setLabelAttributes(dataSettings.labelAttributes);
    Data::Type *defaultEdgeType = graph->addType(QStringLiteral("edge"));
    Data::Type *defaultNodeType = graph->addType(QStringLiteral("node"));

    // The total covers both lists, so nodes and edges share one step size and one running counter.
    ProgressSteps steps(document.nodeItemCount + document.edgeItemCount, progress);

    // Types are looked up by name once each; only this build adds types meanwhile.
    TypeNames typesByName;
    auto lookUp = [&](const QString &name, bool edge, bool directed) {
        if (Data::Type *known = typesByName.find(name))
            return known;
        Data::Type *type = typeFor(graph, name, edge, directed);
        typesByName.insert(name, type);
        return type;
    };

    colourIndex = 0;
    // Types are made in reading order as they turn up, each node's id is taken after its
    // types (one pass in order); the requests and the nodes themselves are then made in
    // batches (on several threads).
    const size_t nodeCount = size_t(document.nodes.size());
    std::vector<qlonglong> nodeIds(nodeCount);
    std::vector<Data::Type *> nodeTypes(nodeCount);
    // A cancel is noticed every CancelCheck elements, well within a tenth of a second.
    constexpr int CancelCheck = 4096;
    for (size_t i = 0; i < nodeCount; ++i) {
        const GraphMLNode &item = document.nodes.at(qsizetype(i));
        if (item.listIndex % CancelCheck == 0 && cancelled())
            return -1;
        steps.advanceTo(item.listIndex);
        Data::Type *type = nullptr;
        // Every listed name gets its type, but the node keeps only the last one.
        for (const QString &typeName : item.typeNames)
            type = lookUp(typeName, false, false);
        nodeTypes[i] = type ? type : defaultNodeType;
        // Reserved here rather than in the parallel part, where the order would vary. Two nodes of
        // a new type A and one of a new type B number as A, node, node, B, node.
        nodeIds[i] = graph->reserveElementId();
    }
    if (cancelled())
        return -1;
    std::vector<Data::Graph::NodeRequest> nodeRequests(nodeCount);
    // Each chunk writes only its own slots of a vector already at full size, so no lock is needed.
    Data::forEachChunk(nodeCount, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            nodeRequests[i] = {nodeIds[i], document.nodes.at(qsizetype(i)).name, nodeTypes[i],
                               osg::Vec3f(0, 0, 0)};
        }
    });
    // Assigning an empty vector gives the memory back at once, which clear() would not; large
    // documents would otherwise hold these lists until the end.
    nodeIds = std::vector<qlonglong>();
    nodeTypes = std::vector<Data::Type *>();
    // nodes[i] has to stand for document.nodes[i]: the data, the positions and the edges' source
    // and target indices all rely on it.
    const std::vector<osg::ref_ptr<Data::Node>> nodes = graph->addNodes(nodeRequests);
    nodeRequests = std::vector<Data::Graph::NodeRequest>();
    // Each element is its own: ids and data go in on several threads, stopping at a cancel.
    const auto eachElement = [this](size_t count, const auto &work) {
        // Shared by the chunks: the first to notice a cancel sets it, and the others leave at
        // their next check. Counting from begin makes each chunk check before its first element.
        std::atomic<bool> stopped{false};
        Data::forEachChunk(count, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                if ((i - begin) % CancelCheck == 0
                    && (stopped.load(std::memory_order_relaxed) || cancelled())) {
                    stopped.store(true, std::memory_order_relaxed);
                    return;
                }
                work(i);
            }
        });
        return !stopped.load();
    };
    const bool nodesDone = eachElement(nodes.size(), [&](size_t i) {
        nodes[i]->setGraphMLId(document.nodeId(qsizetype(i)));
        nodes[i]->setData(document.nodeData(qsizetype(i)));
    });
    if (!nodesDone)
        return -1;
    // Needs the data set just above, because the coordinates are read from each node's own
    // attributes.
    placeNodes(document, graph, nodes);
    // Reports the steps for list items behind the last node as well.
    steps.advanceTo(document.nodeItemCount - 1);

    // Edge types start at the first colour again, independent of how many node types there were.
    colourIndex = 0;
    steps.restartList();
    int skipped = 0;
    // The document's edge behind each request, with its id and type.
    std::vector<qsizetype> edgeItems;
    edgeItems.reserve(size_t(document.edges.size()));
    std::vector<qlonglong> edgeIds;
    edgeIds.reserve(size_t(document.edges.size()));
    std::vector<Data::Type *> edgeTypes;
    edgeTypes.reserve(size_t(document.edges.size()));
    for (qsizetype index = 0; index < document.edges.size(); ++index) {
        const GraphMLEdge &item = document.edges.at(index);
        if (index % CancelCheck == 0 && cancelled())
            return -1;
        steps.advanceTo(item.listIndex);
        Data::Type *type = nullptr;
        for (const QString &typeName : item.typeNames)
            type = lookUp(typeName, true, item.directed);
        // A negative index marks an end that names no node. The types were looked up before this
        // test, so a skipped edge still creates them, but it uses up no element id.
        if (item.source < 0 || item.target < 0) {
            ++skipped;
            continue;
        }
        // The id now, so that the types of later edges number after it.
        edgeIds.push_back(graph->reserveElementId());
        edgeTypes.push_back(type ? type : defaultEdgeType);
        // Keeps the way back to the document once edges are skipped: if edge 1 of 0, 1 and 2 is
        // skipped, edgeItems is {0, 2} and request 1 stands for document edge 2.
        edgeItems.push_back(index);
    }
    if (cancelled())
        return -1;
    std::vector<Data::Graph::EdgeRequest> edgeRequests(edgeItems.size());
    Data::forEachChunk(edgeItems.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const GraphMLEdge &item = document.edges.at(edgeItems[i]);
            // The casts to size_t hold because edges with a negative source or target never
            // reached edgeItems.
            edgeRequests[i] = {edgeIds[i],
                               item.name,
                               nodes[size_t(item.source)].get(),
                               nodes[size_t(item.target)].get(),
                               edgeTypes[i],
                               item.directed};
        }
    });
    edgeIds = std::vector<qlonglong>();
    edgeTypes = std::vector<Data::Type *>();
    const std::vector<osg::ref_ptr<Data::Edge>> edges = graph->addEdges(edgeRequests);
    edgeRequests = std::vector<Data::Graph::EdgeRequest>();
    // Ids and data are fetched through edgeItems[i], since i counts only the edges that were made.
    const bool edgesDone = eachElement(edges.size(), [&](size_t i) {
        edges[i]->setGraphMLId(document.edgeId(edgeItems[i]));
        edges[i]->setData(document.edgeData(edgeItems[i]));
    });
    if (!edgesDone)
        return -1;
    steps.advanceTo(document.edgeItemCount - 1);
    if (skipped > 0) {
        qDebug() << "[Manager::GraphBuilder::build] Skipped edges whose source or target names "
                    "no node:"
                 << skipped;
    }
    return skipped;
}

void GraphBuilder::finish(Data::Graph *graph)
{
    // Added and selected before the restore, so the restorer finds the new layout in place.
    graph->selectLayout(graph->addLayout(QStringLiteral("new Layout")));
    if (dataSettings.restoreViewState)
        ViewStateRestorer::restore(graph);
}

void GraphBuilder::placeNodes(const GraphMLDocument &document, Data::Graph *graph,
                              const std::vector<osg::ref_ptr<Data::Node>> &nodes) const
{
    const QStringList &names = dataSettings.positionAttributes;
    // With fewer than two names no start position is set at all, not even from yEd geometry.
    if (names.size() < 2)
        return;
    const int xKey = graph->findAttributeKey(names.at(0), true);
    const int yKey = graph->findAttributeKey(names.at(1), true);
    const int zKey = names.size() > 2 ? graph->findAttributeKey(names.at(2), true) : -1;
    auto coordinate = [graph](const Data::Node *node, int key, bool *ok) {
        const QString text = graph->attributeValue(node->getData(), key);
        const double value = text.trimmed().toDouble(ok);
        // A coordinate too big for the layout's floats is no position.
        if (*ok && !(std::isfinite(value) && std::fabs(value) < 1e30))
            *ok = false;
        return float(value);
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        Data::Node *node = nodes[i].get();
        // These stay false when the attribute key was not found, so a missing key and unreadable
        // text are treated alike.
        bool xOk = false;
        bool yOk = false;
        bool zOk = false;
        const float x = xKey >= 0 ? coordinate(node, xKey, &xOk) : 0.0f;
        const float y = yKey >= 0 ? coordinate(node, yKey, &yOk) : 0.0f;
        if (xOk && yOk) {
            // A bad z costs only the depth: "3", "4" and "abc" place the node at (3, 4, 0).
            const float z = zKey >= 0 ? coordinate(node, zKey, &zOk) : 0.0f;
            node->setStartPosition(osg::Vec3f(x, y, zOk ? z : 0.0f));
            continue;
        }
        // Without position attributes, a yEd file's node boxes place its nodes in a plane.
        QPointF centre;
        // A node with no geometry either keeps its start position unset.
        if (document.nodeGeometry(qsizetype(i), &centre))
            node->setStartPosition(osg::Vec3f(float(centre.x()), float(centre.y()), 0.0f));
    }
}

} // namespace Manager
