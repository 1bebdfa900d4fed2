#pragma once

#include "data/ElementMap.h"

#include <QMap>

#include <osg/Camera>
#include <osg/Group>
#include <osg/Node>
#include <osg/ref_ptr>

#include <functional>
#include <list>
#include <memory>

namespace App {
class ConfigStore;
}

namespace Data {
class Edge;
class Graph;
class Node;
} // namespace Data

namespace Vwr {

class EdgeGroup;
class EdgeLabelBudget;
class NodeGroup;
class NodeLabelBudget;

// The scene graph of the active graph under one root: sky (child 0), nodes, edges, meta
// nodes, meta edges, edge labels (children 1-5, rebuilt by reload) and the overlay group
// of customNodes (child 6, appended by the first update after a reload). GUI thread only.
class GraphScene
{
public:
    using NodeMap = Data::ElementMap<Data::Node>;
    using EdgeMap = Data::ElementMap<Data::Edge>;

    // graph and camera may be null; without a camera the scene makes one of its own.
    GraphScene(Data::Graph *graph = nullptr, osg::ref_ptr<osg::Camera> camera = nullptr);
    ~GraphScene();

    GraphScene(const GraphScene &) = delete;
    GraphScene &operator=(const GraphScene &) = delete;

    // Rebuilds children 1-5 for graph (null: an empty graph). Every reference the scene
    // held to the previous graph's elements is dropped. Takes the objects of an adopted
    // preparation made for graph instead of building them.
    void reload(Data::Graph *graph);

    // The scene objects of one graph, built before it is shown (see prepare).
    struct Prepared
    {
        Data::Graph *graph = nullptr;
        std::unique_ptr<Vwr::NodeGroup> nodeGroup;
        std::unique_ptr<Vwr::EdgeGroup> edgeGroup;
        std::unique_ptr<Vwr::NodeGroup> metaNodeGroup;
        std::unique_ptr<Vwr::EdgeGroup> metaEdgeGroup;
        ~Prepared();
    };
    // GUI thread, before prepare runs on another thread: fetches what the scene objects of
    // every graph share (the edge textures).
    void beginPreparation();
    // Builds the groups of graph's nodes, edges, meta nodes and meta edges and gives every
    // edge the scene's camera. Any thread, after beginPreparation, while nothing else uses
    // graph (not yet shown, not laid out) and the camera is not replaced: nothing it makes
    // is attached to the scene yet. graph must not be null.
    std::unique_ptr<Prepared> prepare(Data::Graph *graph) const;
    // The next reload of the prepared graph takes these objects (a reload of another graph
    // drops them). GUI thread.
    void adopt(std::unique_ptr<Prepared> prepared);

    // The camera the edge bands face; also given to every ordinary edge.
    void setCamera(osg::ref_ptr<osg::Camera> value);
    osg::ref_ptr<osg::Camera> getCamera() const { return camera; }

    // Once per rendered frame: meta elements in step with the graph, drawn nodes moved
    // toward their layout positions, edge bands recomputed, overlay group rebuilt. Both
    // this and the cull of the scene keep the layout's frame gate closed while they run
    // (Layout::FrameGate), so a layout set to wait for frames leaves them every core.
    void update();
    // Whether the last update moved a drawn node visibly (nodes still gliding toward their
    // layout positions), so the next frame would look different.
    bool isMoving() const { return moving; }
    // Whether anything in the scene changes by itself from frame to frame (the oriented
    // edges' texture runs through its images).
    bool hasAnimation() const;

    // New sky, node drawables and (hidden) edge labels from the current settings, labels
    // following "Viewer.Labels.Attributes"; the shared edge textures are read again for the
    // next graph.
    void reloadConfig();

    // The edge labels are built when first shown after a reload or reloadConfig: a label is
    // the dearest part of an edge to build, and most graphs are never shown with them. With
    // "Viewer.Labels.MaxShownEdges" above 0, only that many edges are labelled at a time,
    // chosen anew by every update (see EdgeLabelBudget), and only their labels are built.
    void setEdgeLabelsVisible(bool visible);
    // With "Viewer.Labels.MaxShown" above 0, only that many nodes are labelled at a time,
    // chosen anew by every update (see NodeLabelBudget), also after a reload; else every
    // ordinary node is.
    void setNodeLabelsVisible(bool visible);
    // The budget of node labels; null without one.
    Vwr::NodeLabelBudget *getNodeLabelBudget() const { return labelBudget.get(); }
    // The budget of edge labels; null without one.
    Vwr::EdgeLabelBudget *getEdgeLabelBudget() const { return edgeLabelBudget.get(); }
    // Called at the end of every reload with the new graph (null for none): for the views
    // and panels that follow the shown graph. Listeners must outlive the scene or be removed
    // by the id returned.
    int addReloadListener(std::function<void(Data::Graph *)> listener);
    void removeReloadListener(int id);
    // True: drawn nodes jump to their layout positions every frame instead of gliding.
    void setInterpolationDenied(bool denied) { interpolationDenied = denied; }

    osg::ref_ptr<osg::Group> getRoot() const { return root; }
    // Overlay nodes drawn with the scene (e.g. the selection rectangle); changes show
    // after the next update.
    std::list<osg::ref_ptr<osg::Node>> &getCustomNodes() { return customNodes; }
    Vwr::NodeGroup *getNodeGroup() const { return nodeGroup.get(); }
    Vwr::NodeGroup *getMetaNodeGroup() const { return metaNodeGroup.get(); }
    Vwr::EdgeGroup *getEdgeGroup() const { return edgeGroup.get(); }
    Vwr::EdgeGroup *getMetaEdgeGroup() const { return metaEdgeGroup.get(); }
    Data::Graph *getGraph() const { return graph; }
    // How many reloads the scene has had; a change tells watchers that a graph was shown.
    unsigned int getReloadCount() const { return reloadCount; }

    // A hidden group (node mask 0) with the label of every ordinary edge.
    osg::ref_ptr<osg::Group> createEdgeLabels();
    // The sky subtree tinted by "Viewer.Display.BackGround.R/G/B" (low 8 bits of each).
    osg::ref_ptr<osg::Node> createSkyNode();

    unsigned int backgroundPosition = 0;
    unsigned int nodesPosition = 1;
    unsigned int edgesPosition = 2;
    unsigned int metaNodesPosition = 3;
    unsigned int metaEdgesPosition = 4;
    unsigned int labelsPosition = 5;
    unsigned int customNodesPosition = 6;

private:
    void replaceChild(unsigned int position, osg::Node *child);
    // The hidden, still empty labels group of a reload (see setEdgeLabelsVisible).
    osg::ref_ptr<osg::Group> createDeferredEdgeLabels();
    bool edgeLabelsBuilt = false;
    // Made from "Viewer.Labels.MaxShown" (construction, reloadConfig); keeps whether node
    // labels are on.
    void readLabelBudget();
    std::unique_ptr<Vwr::NodeLabelBudget> labelBudget;
    bool nodeLabelsOn = false;
    // Made from "Viewer.Labels.MaxShownEdges" (construction, reloadConfig); it fills the
    // geode of the labels group (see createDeferredEdgeLabels).
    // Whether the edge groups draw at once, and how many edges they draw while moving
    // ("Viewer.Display.MovingEdgeBudget").
    void readEdgeDrawing();

public:
    // For one pick, the edge groups' and the node batches' picking narrowed to a rectangle of
    // normalised device coordinates (see EdgeGroup::narrowPicking, NodeBatch::narrowPicking),
    // and widened again. nearestOnly: for a pick that takes only the nearest hit.
    void narrowPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin, float xMax,
                       float yMax, bool nearestOnly = false);
    void widenPicking();

private:
    void readEdgeLabelBudget();
    std::unique_ptr<Vwr::EdgeLabelBudget> edgeLabelBudget;
    unsigned int reloadCount = 0;

    std::unique_ptr<Prepared> adopted;
    std::unique_ptr<Vwr::EdgeGroup> edgeGroup;
    std::unique_ptr<Vwr::EdgeGroup> metaEdgeGroup;
    std::unique_ptr<Vwr::NodeGroup> nodeGroup;
    std::unique_ptr<Vwr::NodeGroup> metaNodeGroup;
    Data::Graph *graph = nullptr;
    NodeMap *nodes = nullptr;
    EdgeMap *edges = nullptr;
    NodeMap *metaNodes = nullptr;
    EdgeMap *metaEdges = nullptr;
    // The four empty indexes shown while there is no graph.
    std::unique_ptr<NodeMap> emptyNodes;
    std::unique_ptr<EdgeMap> emptyEdges;
    std::unique_ptr<NodeMap> emptyMetaNodes;
    std::unique_ptr<EdgeMap> emptyMetaEdges;
    App::ConfigStore *appConf;
    osg::ref_ptr<osg::Camera> camera;
    osg::ref_ptr<osg::Group> root;
    bool interpolationDenied = false;
    bool moving = false;
    std::list<osg::ref_ptr<osg::Node>> customNodes;
    std::list<std::pair<int, std::function<void(Data::Graph *)>>> reloadListeners;
    int nextListenerId = 1;
    // Child 6: reused from frame to frame; its children follow customNodes.
    osg::ref_ptr<osg::Group> customGroup;
};

} // namespace Vwr
