#pragma once

#include "data/ElementMap.h"
#include "viewer/NodeSubtree.h"
#include "viewer/ScreenRotation.h"

#include <QHash>
#include <QMap>

#include <osg/AutoTransform>
#include <osg/Group>
#include <osg/ref_ptr>

#include <utility>
#include <vector>

namespace osg {
class Texture2D;
}

namespace App {
class ConfigStore;
}

namespace Data {
class Node;
class Type;
} // namespace Data

namespace Vwr {

class NodeBatchGroup;
class ScreenAutoTransform;

// Draws the nodes of one index of a graph: each node under an osg::AutoTransform that turns
// its square to the screen and moves it to the node's drawn position. Connected nodes are
// built into nested groups along the edges, depth first. An index of at least
// "Viewer.Display.BatchedMinNodes" nodes (when that is above 0) is drawn in batches instead,
// one drawable per node type (see NodeBatchGroup), without a transform per node. GUI thread
// only.
class NodeGroup
{
public:
    using NodeMap = Data::ElementMap<Data::Node>;
    using TransformMap = QMap<qlonglong, osg::ref_ptr<osg::AutoTransform>>;

    // Nesting deeper than this starts a new top-level group: scene-graph traversals
    // (culling, bounds, intersections) recurse once per level, and a long path of nodes
    // would otherwise exhaust the call stack when the group is drawn.
    static constexpr int MaxNestingDepth = 256;

    // Builds the transforms of every node of nodeIndex (not owned; must outlive the group).
    explicit NodeGroup(NodeMap *nodeIndex);
    ~NodeGroup();

    NodeGroup(const NodeGroup &) = delete;
    NodeGroup &operator=(const NodeGroup &) = delete;

    osg::ref_ptr<osg::Group> getGroup() const { return group; }

    // Moves every drawn node the fraction speed of the way toward its layout position
    // times "Viewer.Display.NodeDistanceScale" and puts its transform there. Nodes of the
    // index without a transform here are skipped.
    void updatePositions(float speed);
    // The longest distance a drawn node moved in the last updatePositions (0 before it).
    float getLargestStep() const { return largestStep; }

    // Drops the transforms of nodes that left the index and gives new nodes a transform
    // (a direct child of the group) at their layout position times the scale.
    void syncNodes();

    // Sets every node's layout position to its drawn position divided by the scale, so the
    // layout continues from where the nodes are seen. With a scale of 0 the layout
    // positions stay as they are (there is no layout position that is drawn there).
    void syncTargetPositions();

    // The transform of every node this group placed, by node id. Each is a
    // Vwr::ScreenAutoTransform turned to the screen by the group's shared rotation. Empty
    // when the nodes are drawn in batches.
    const TransformMap &getAutoTransforms() const { return autoTransforms; }

    // Whether the nodes are drawn in batches; the batches' group then (null otherwise).
    bool isBatched() const { return batchGroup.valid(); }
    // Whether the last cull drew only part of the batched squares (see
    // "Viewer.Display.MovingNodeBudget"): another frame is then due.
    bool isThinned() const;
    NodeBatchGroup *getBatchGroup() const { return batchGroup.get(); }
    // Draws each node factor times its type's size (1 for nodes not given), squares and
    // labels alike.
    void setSizeFactors(const QHash<const Data::Node *, float> &factors);
    // The rotation every transform of this group takes in the last cull.
    osg::ref_ptr<ScreenRotation> getScreenRotation() const { return screenRotation; }

private:
    // Places node (when not yet placed) and, depth first along its edges, every node of
    // the index it reaches; parent receives the node's group. Uses an explicit stack.
    void buildSubtree(Data::Node *node, osg::Group *parent, float scale);
    osg::ref_ptr<osg::AutoTransform> createAutoTransform(Data::Node *node, float scale);
    float nodeDistanceScale() const;
    // The batches of the index's nodes by type, in id order (batched drawing).
    void buildBatches();
    // updatePositions for batched drawing.
    void updateBatches(float speed, float scale);
    // The nodes of the index that have a transform here, in id order, for the frame loop
    // to walk without touching the maps. The transform keeps its node alive.
    void rebuildDrawn();

    NodeMap *index;
    float largestStep = 0.0f;
    TransformMap autoTransforms;
    osg::ref_ptr<osg::Group> group;
    App::ConfigStore *appConf;
    std::vector<std::pair<Data::Node *, ScreenAutoTransform *>> drawn;
    // Size of the index when drawn was made: a changed size means drawn is out of date.
    qsizetype drawnIndexSize = -1;
    osg::ref_ptr<ScreenRotation> screenRotation;
    // Every nested group the build made; dirtied together once any of their bounds was
    // computed (see NodeSubtree).
    osg::ref_ptr<NodeSubtree::Watch> subtreeWatch;
    std::vector<osg::ref_ptr<NodeSubtree>> subtrees;

    // Batched drawing: the group, the nodes drawn (id order), the size factor of each slot
    // of each square batch, and whether a node changed its type since the batches were made.
    osg::ref_ptr<NodeBatchGroup> batchGroup;
    std::vector<const Data::Node *> batchedNodes;
    std::vector<std::vector<float>> batchFactors;
    // The type of each slot when the batches were made, and the type whose render state
    // each batch draws with.
    std::vector<std::vector<const Data::Type *>> batchTypes;
    std::vector<Data::Type *> batchStateTypes;
    // The texture of each type drawn when the batches were made.
    QHash<const Data::Type *, const osg::Texture2D *> typeTextures;
    QHash<const Data::Node *, float> sizeFactors;
    bool batchesStale = false;
};

} // namespace Vwr
