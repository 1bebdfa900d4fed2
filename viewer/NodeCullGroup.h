#pragma once

#include "viewer/ScreenAutoTransform.h"
#include "viewer/ScreenRotation.h"

#include <osg/BoundingBox>
#include <osg/BoundingSphere>
#include <osg/Geode>
#include <osg/Group>
#include <osg/Matrix>
#include <osg/Quat>
#include <osg/ref_ptr>
#include <osgUtil/RenderBin>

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
    // What one transform adds to the cull, worked out for many transforms at once on
    // several threads (which only read the scene and the cull visitor), then added to the
    // cull visitor in order on the calling thread.
    struct Entry
    {
        enum Kind : unsigned char { Skip, Square, General };
        osg::Drawable *drawable;
        osg::StateSet *stateSet;
        osg::RefMatrix *matrix;
        float depth;
        Kind kind;
    };

    // The geode and drawable of a transform whose only child is a geode with one plain
    // drawable (the node square), which the cull visitor would test to no effect: the
    // transform's bound holds them however the square is turned. Null otherwise.
    static osg::Drawable *squareOf(const ScreenAutoTransform *transform, osg::Geode *&geode);
    // The entries of transforms begin .. end; nearest and farthest get the range of the
    // view depths of the squares drawn (left alone when there are none).
    void prepareEntries(osgUtil::CullVisitor *cv, size_t begin, size_t end, double &nearest,
                        double &farthest);
    // The general path of one transform, on the calling thread: what the cull visitor does
    // for it, with the shared rotation.
    void cullInOrder(osgUtil::CullVisitor *cv, osg::NodeVisitor &nv,
                     ScreenAutoTransform *transform);
    // Culls one node square as the cull visitor would; false when the transform needs the
    // whole traversal.
    bool cullSquare(osgUtil::CullVisitor *cv, ScreenAutoTransform *transform);
    // The model-view matrix of a transform's children in the current cull. Only reads.
    void modelViewOf(const ScreenAutoTransform *transform, osg::Matrixd &out) const;
    // The depth the cull visitor sorts a transparent drawable with this box by.
    static double depthOf(const osg::BoundingBox &box, const osg::Matrixd &modelView);
    osg::RefMatrix *nextMatrix(const osg::Matrix &value);

    osg::ref_ptr<ScreenRotation> screen;
    osg::ref_ptr<osgUtil::RenderBin::SortCallback> depthSort;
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
    // The squares' model-view matrices by transform, reused when no render leaf holds them.
    std::vector<osg::ref_ptr<osg::RefMatrix>> squareMatrices;
    std::vector<Entry> entries;
    // Whether the near and far planes follow the squares' bounding boxes; other ways of
    // computing them send every transform down the general path.
    bool nearFarFromBounds = false;
    bool nearFarFromPrimitives = false;
};

} // namespace Vwr
