#pragma once

#include "viewer/ScreenAutoTransform.h"
#include "viewer/ScreenRotation.h"

#include <osg/BoundingSphere>
#include <osg/Group>
#include <osg/Matrix>
#include <osg/Quat>
#include <osg/ref_ptr>
#include <vector>

namespace Data {
class Node;
}

namespace osgUtil {
class CullVisitor;
}

namespace Vwr {

// The top group of a node group. Below it, nested plain groups hold the nodes' transforms
// (the shape of the graph); they carry no state, masks or callbacks of their own, so the
// cull traversal visits the transforms straight from a flat list instead of walking and
// bounding every nested group each frame. Every other traversal (picking, bounds, update)
// walks the nested groups as usual.
class NodeCullGroup : public osg::Group
{
public:
    explicit NodeCullGroup(osg::ref_ptr<ScreenRotation> screenRotation);

    // Every transform under this group, in any order, each with the node it was made to
    // carry (its child, kept alive by it); each transform is culled once.
    void setTransforms(std::vector<osg::ref_ptr<ScreenAutoTransform>> all,
                       std::vector<const Data::Node *> carried);

    // A bound that holds every transform this frame, worked out by the caller while it
    // moved them; used instead of visiting every transform again until the transforms
    // change. An invalid sphere drops it.
    void setFrameBound(const osg::BoundingSphere &bound);

    void traverse(osg::NodeVisitor &nv) override;
    // The union of the transforms' bounds (equal to what the nested groups would give).
    osg::BoundingSphere computeBound() const override;

protected:
    ~NodeCullGroup() override = default;

private:
    // Culls one transform whose only child is a geode with one plain drawable (the node
    // square): what the cull visitor does for the transform, the geode and the drawable,
    // without pushing a culling frame per node. False when the transform needs the
    // general path.
    bool cullSquare(osgUtil::CullVisitor *cv, ScreenAutoTransform *transform);
    // The model-view matrix of a transform's children in the current cull.
    osg::RefMatrix *modelViewOf(const ScreenAutoTransform *transform);
    osg::RefMatrix *nextMatrix(const osg::Matrix &value);

    osg::ref_ptr<ScreenRotation> screen;
    std::vector<osg::ref_ptr<ScreenAutoTransform>> transforms;
    // Parallel to transforms: only to ask the memory system for the nodes early.
    std::vector<const Data::Node *> carriedNodes;
    osg::BoundingSphere frameBound;

    // The current cull: the model-view matrix above the transforms, the shared rotation,
    // and the two multiplied (every plain transform's matrix up to its translation).
    osg::Matrixd modelView;
    osg::Quat rotation;
    osg::Matrixd turnedModelView;

    // The transforms' model-view matrices, reused every other cull: the render leaves of
    // one frame keep theirs until the cull visitor reuses them in the next. A matrix still
    // held is replaced, not changed.
    std::vector<osg::ref_ptr<osg::RefMatrix>> matrixPools[2];
    std::vector<osg::ref_ptr<osg::RefMatrix>> *matrices = &matrixPools[0];
    size_t usedMatrices = 0;
};

} // namespace Vwr
