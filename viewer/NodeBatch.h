#pragma once

#include "viewer/BoundedDrawArrays.h"

#include <osg/BoundingBox>
#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/PrimitiveSet>
#include <osg/Quat>
#include <osg/Vec3f>
#include <osg/Vec4ub>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Data {
class Node;
}

namespace Vwr {

// Many node squares (or their outlines) in one drawable, so that a large graph costs one
// draw call per node type instead of one per node. The frame loop writes each node's centre,
// half side and colour into its slot; every cull lays the squares out turned to the screen
// (as osg::AutoTransform's ROTATE_TO_SCREEN turns one) and, for squares, back to front as the
// transparent bin sorts separate squares. The vertices are the squares of the last cull in
// world coordinates, so an intersector hits them as it hits any geometry: nodeAt turns the
// primitive index it reports into the node. GUI thread only.
class NodeBatch : public osg::Geometry
{
public:
    // Squares: filled quads with the texture coordinates of a node square. Outlines: each
    // square as four lines, growth times the half side.
    enum class Shape { Squares, Outlines };

    // What the frame loop gives one node for the next cull; a half side of 0 draws nothing.
    struct Slot
    {
        osg::Vec3f centre;
        float halfSide = 0.0f;
        osg::Vec4ub colour;
    };

    explicit NodeBatch(Shape batchShape, float outlineGrowth = 1.0f);

    // Squares are drawn in two parts, this drawable those behind the centre of the frame box
    // and getFrontPart() those in front of it, each with the box of its own squares: a
    // transparent drawable of the whole graph (the edges) then falls between them as it falls
    // between separate squares sorted by depth. Null for outlines.
    NodeBatch *getFrontPart() const { return frontPart.get(); }
    // The render state of the batch and its front part.
    void setSharedStateSet(osg::StateSet *state);

    // The nodes drawn, one slot each in this order (kept alive here); every slot draws
    // nothing until written.
    void setNodes(std::vector<osg::ref_ptr<Data::Node>> batchNodes);
    const std::vector<osg::ref_ptr<Data::Node>> &getNodes() const { return nodes; }
    std::size_t size() const { return nodes.size(); }
    // Slot i, for the frame loop: each slot written by one thread at a time.
    Slot &slot(std::size_t i) { return slotData[i]; }
    const Slot &slot(std::size_t i) const { return slotData[i]; }

    // The box the written slotData' squares lie in, whatever they are turned to; what culling
    // and intersections test the batch by.
    void setFrameBox(const osg::BoundingBox &box);

    // Lays out the squares of the written slotData for a cull under modelView, turned by
    // rotation (see ScreenRotation). Shares the work out over the frame workers.
    void expand(const osg::Matrixd &modelView, const osg::Quat &rotation);

    // Thinning while moving: a cull whose model-view differs from the last one, or that
    // follows setMoving(stride, true), draws only every stride-th written slot (1: all).
    void setMoving(std::size_t stride, bool nodesMoved)
    {
        movingStride = stride;
        nodesMoving = nodesMoved;
    }
    // Whether the last expand left squares out.
    bool isThinned() const { return thinned; }
    // Draws at most this many squares (or outlines) per draw call, each call waiting for the
    // one before the previous (see BoundedDrawArrays); 0: all in one call. A front part
    // follows its batch.
    void setDrawPart(std::size_t squares);

    // The node drawn as primitive primitiveIndex in the last expand (the index an intersector
    // reports); null when there is none.
    Data::Node *nodeAt(unsigned int primitiveIndex) const;
    // Squares drawn by the last expand.
    std::size_t drawnCount() const { return order.size(); }

    // For the length of one pick: this drawable's primitives become those of its squares of
    // the last expand that reach into the rectangle xMin .. xMax, yMin .. yMax in normalised
    // device coordinates under modelViewProjection (or lie partly behind the eye), in their
    // order, so that an intersector tests a few squares instead of all; nodeAt follows.
    // widenPicking (also the next expand) gives back the whole list. A front part narrows
    // with its batch.
    void narrowPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin, float xMax,
                       float yMax);
    void widenPicking();
    bool isPickingNarrowed() const { return pickingNarrowed; }

    osg::BoundingBox computeBoundingBox() const override;

protected:
    ~NodeBatch() override = default;

private:
    // The front part of owner, drawing the squares from first on of owner's arrays.
    explicit NodeBatch(NodeBatch *owner);
    void sortBackToFront(const osg::Matrixd &modelView);
    void narrowOwnPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin,
                          float xMax, float yMax);
    void widenOwnPicking();
    // The node drawn as square square (an index into the owner's order); null when none is.
    Data::Node *nodeOfSquare(std::size_t square) const;

    Shape shape;
    float growth;
    std::vector<osg::ref_ptr<Data::Node>> nodes;
    std::vector<Slot> slotData;
    // The slot drawn as each square of the last expand.
    std::vector<std::uint32_t> order;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> scratch;
    // Per-range counts of the order's and the sort's passes, kept from frame to frame.
    std::vector<std::size_t> orderCounts;
    std::vector<std::size_t> sortCounts;
    osg::ref_ptr<osg::Vec3Array> corners;
    osg::ref_ptr<osg::Vec4ubArray> colours;
    // Whole numbers (0 or 1) as shorts: half the bytes of floats, here and in the driver.
    osg::ref_ptr<osg::Vec2sArray> texCoords;
    osg::ref_ptr<BoundedDrawArrays> primitives;
    // The box of all squares, and the box of the squares this drawable drew in the last cull.
    osg::BoundingBox wholeBox;
    osg::BoundingBox frameBox;
    osg::ref_ptr<NodeBatch> frontPart;
    // For a front part: the batch whose squares it draws, and the first of them.
    osg::observer_ptr<NodeBatch> owner;
    std::size_t firstSquare = 0;
    std::size_t movingStride = 1;
    bool nodesMoving = false;
    bool thinned = false;
    osg::Matrixd lastModelView;
    // While a pick is narrowed: the squares kept (indexes into the owner's order), and the
    // whole primitive list, swapped out.
    std::vector<std::uint32_t> pickedSquares;
    osg::Geometry::PrimitiveSetList widePrimitives;
    bool pickingNarrowed = false;
};

} // namespace Vwr
