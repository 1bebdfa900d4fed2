#pragma once

#include "viewer/NodeBatch.h"
#include "viewer/ScreenAutoTransform.h"
#include "viewer/ScreenRotation.h"

#include <osg/Geode>
#include <osg/Group>
#include <osg/ref_ptr>

#include <unordered_map>
#include <vector>

namespace Data {
class Node;
}

namespace Vwr {

// The nodes of a node group drawn in batches: one NodeBatch of squares per node type, one
// of fixed-node outlines and one of selection markers (all in child 0), and a transform
// turned to the screen for each node whose label is shown (under child 1), since labels are
// few and drawn as they are for separate nodes. Every cull first lays the batches out for
// its model-view matrix. GUI thread only.
class NodeBatchGroup : public osg::Group
{
public:
    explicit NodeBatchGroup(osg::ref_ptr<ScreenRotation> screenRotation);

    // The square batches, one per type, drawn in this order.
    void setSquares(std::vector<osg::ref_ptr<NodeBatch>> batches);
    const std::vector<osg::ref_ptr<NodeBatch>> &getSquares() const { return squares; }
    NodeBatch *getOutlines() const { return outlines.get(); }
    NodeBatch *getMarkers() const { return markers.get(); }

    // A node shown with its label this frame, at its drawn position and size factor.
    struct Labelled
    {
        Data::Node *node;
        osg::Vec3f position;
        float scale;
    };
    // Shows exactly these nodes' labels (each node's own label drawable).
    void setLabelled(const std::vector<Labelled> &labelled);
    std::size_t labelCount() const { return labels.size(); }

    // Narrows (widens) the picking of every batch, see NodeBatch::narrowPicking.
    void narrowPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin, float xMax,
                       float yMax);
    void widenPicking();

    void traverse(osg::NodeVisitor &nv) override;

protected:
    ~NodeBatchGroup() override = default;

private:
    struct Label
    {
        osg::ref_ptr<ScreenAutoTransform> transform;
        osg::ref_ptr<osg::Geode> geode;
    };

    osg::ref_ptr<ScreenRotation> screen;
    osg::ref_ptr<osg::Geode> batchGeode;
    osg::ref_ptr<osg::Group> labelGroup;
    std::vector<osg::ref_ptr<NodeBatch>> squares;
    osg::ref_ptr<NodeBatch> outlines;
    osg::ref_ptr<NodeBatch> markers;
    std::unordered_map<const Data::Node *, Label> labels;
};

} // namespace Vwr
