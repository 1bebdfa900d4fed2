#pragma once

#include "viewer/ScreenAutoTransform.h"
#include "viewer/ScreenRotation.h"

#include <osg/BoundingSphere>
#include <osg/Group>
#include <osg/Matrix>
#include <osg/ref_ptr>
#include <vector>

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

    // Every transform under this group, in any order; each is culled once.
    void setTransforms(std::vector<osg::ref_ptr<ScreenAutoTransform>> all);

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
    osg::ref_ptr<ScreenRotation> screen;
    std::vector<osg::ref_ptr<ScreenAutoTransform>> transforms;
    // Culls one transform whose only child is a geode with one plain drawable (the node
    // square): what the cull visitor does for the transform, the geode and the drawable,
    // without pushing a culling frame per node. False when the transform needs the
    // general path.
    bool cullSquare(osgUtil::CullVisitor *cv, ScreenAutoTransform *transform,
                    const osg::Matrixd &modelView, const osg::Quat &rotation, size_t &used);

    // The transforms' model-view matrices, reused every other cull: the render leaves of
    // one frame keep theirs until the cull visitor reuses them in the next. A matrix still
    // held is replaced, not changed.
    std::vector<osg::ref_ptr<osg::RefMatrix>> matrixPools[2];
    std::vector<osg::ref_ptr<osg::RefMatrix>> *matrices = &matrixPools[0];
    osg::BoundingSphere frameBound;
    osg::RefMatrix *nextMatrix(const osg::Matrix &value, size_t &used);
};

} // namespace Vwr
