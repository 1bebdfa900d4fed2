#include "viewer/NodeBatch.h"

#include "data/Node.h"
#include "viewer/DepthSortCallback.h"
#include "viewer/FrameWorkers.h"
#include "viewer/PickRectangle.h"

#include <algorithm>
#include <cmath>

namespace Vwr {

namespace {

// The corners of a square in the order of a node square's vertices (Data::squareCorners).
const float cornerSigns[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};

} // namespace

NodeBatch::NodeBatch(Shape batchShape, float outlineGrowth)
    : shape(batchShape)
    , growth(outlineGrowth)
    , corners(new osg::Vec3Array)
    , colours(new osg::Vec4ubArray)
    , texCoords(new osg::Vec2sArray)
    , primitives(new BoundedDrawArrays(batchShape == Shape::Squares ? GL_QUADS : GL_LINES, 0, 0))
{
    setDataVariance(osg::Object::DYNAMIC);
    // Every cull writes the vertices anew: buffer objects, no display list.
    setUseDisplayList(false);
    setUseVertexBufferObjects(true);
    colours->setNormalize(true);
    setVertexArray(corners.get());
    setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
    if (shape == Shape::Squares)
        setTexCoordArray(0, texCoords.get(), osg::Array::BIND_PER_VERTEX);
    addPrimitiveSet(primitives.get());
    if (shape == Shape::Squares)
        frontPart = new NodeBatch(this);
}

NodeBatch::NodeBatch(NodeBatch *batchOwner)
    : shape(Shape::Squares)
    , growth(1.0f)
    , corners(batchOwner->corners)
    , colours(batchOwner->colours)
    , texCoords(batchOwner->texCoords)
    , primitives(new BoundedDrawArrays(GL_QUADS, 0, 0))
    , owner(batchOwner)
{
    setDataVariance(osg::Object::DYNAMIC);
    setUseDisplayList(false);
    setUseVertexBufferObjects(true);
    setVertexArray(corners.get());
    setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
    setTexCoordArray(0, texCoords.get(), osg::Array::BIND_PER_VERTEX);
    addPrimitiveSet(primitives.get());
}

void NodeBatch::setDrawPart(std::size_t squares)
{
    // The vertices of that many squares (or outlines), within what a draw call counts.
    primitives->setPartShapes(squares, shape == Shape::Squares ? 4 : 8);
    if (frontPart.valid())
        frontPart->setDrawPart(squares);
}

void NodeBatch::setSharedStateSet(osg::StateSet *state)
{
    if (getStateSet() != state)
        setStateSet(state);
    if (frontPart.valid() && frontPart->getStateSet() != state)
        frontPart->setStateSet(state);
}

void NodeBatch::setNodes(std::vector<osg::ref_ptr<Data::Node>> batchNodes)
{
    nodes = std::move(batchNodes);
    slotData.assign(nodes.size(), Slot());
    order.clear();
    if (shape == Shape::Squares && texCoords->size() != 4 * nodes.size()) {
        texCoords->resize(4 * nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            for (int c = 0; c < 4; ++c)
                (*texCoords)[4 * i + c].set(cornerSigns[c][0] > 0 ? 1 : 0,
                                            cornerSigns[c][1] > 0 ? 1 : 0);
        texCoords->dirty();
    }
}

void NodeBatch::setFrameBox(const osg::BoundingBox &box)
{
    wholeBox = box;
    frameBox = box;
    dirtyBound();
}

osg::BoundingBox NodeBatch::computeBoundingBox() const
{
    return frameBox;
}

Data::Node *NodeBatch::nodeAt(unsigned int primitiveIndex) const
{
    // An outline is four lines.
    const size_t drawn = shape == Shape::Squares ? primitiveIndex : primitiveIndex / 4;
    size_t square = firstSquare + drawn;
    if (pickingNarrowed) {
        if (drawn >= pickedSquares.size())
            return nullptr;
        square = pickedSquares[drawn];
    }
    if (owner.valid())
        return owner->nodeOfSquare(square);
    return nodeOfSquare(square);
}

Data::Node *NodeBatch::nodeOfSquare(size_t square) const
{
    if (square >= order.size() || order[square] >= nodes.size())
        return nullptr;
    return nodes[order[square]].get();
}

void NodeBatch::narrowPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin,
                              float xMax, float yMax)
{
    narrowOwnPicking(modelViewProjection, xMin, yMin, xMax, yMax);
    if (frontPart.valid())
        frontPart->narrowOwnPicking(modelViewProjection, xMin, yMin, xMax, yMax);
}

void NodeBatch::widenPicking()
{
    widenOwnPicking();
    if (frontPart.valid())
        frontPart->widenOwnPicking();
}

void NodeBatch::narrowOwnPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin,
                                 float xMax, float yMax)
{
    widenOwnPicking();
    const unsigned int perSquare = shape == Shape::Squares ? 4 : 8;
    const size_t first = size_t(primitives->getFirst()) / perSquare;
    const size_t count = size_t(primitives->getCount()) / perSquare;
    // Squares not laid out for the current arrays (no cull since they changed): all stay.
    if (getNumPrimitiveSets() != 1 || getPrimitiveSet(0) != primitives.get()
        || corners->size() < perSquare * (first + count))
        return;
    FrameWorkers &workers = FrameWorkers::getInstance();
    std::vector<std::vector<std::uint32_t>> kept(workers.rangesFor(count));
    const osg::Vec3f *vertices = corners->empty() ? nullptr : &corners->front();
    const PickRectangle rectangle(modelViewProjection, xMin, yMin, xMax, yMax);
    // The corner across from the first: the third of a square's, the fourth vertex (the end
    // of the second line) of an outline's.
    const unsigned int opposite = shape == Shape::Squares ? 2 : 3;
    workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
        std::vector<std::uint32_t> &out = kept[range];
        for (size_t s = first + begin; s < first + end; ++s) {
            // Whatever it is turned to, a square lies in the ball through its corners: the
            // ball rules out nearly every square more cheaply than its corners' projections.
            const osg::Vec3f *v = vertices + perSquare * s;
            const osg::Vec3d corner(v[0]);
            const osg::Vec3d across(v[opposite]);
            if (rectangle.ballMayReach((corner + across) * 0.5, (corner - across).length() * 0.5)
                && rectangle.mayReach(v, perSquare))
                out.push_back(std::uint32_t(s));
        }
    });
    pickedSquares.clear();
    osg::ref_ptr<osg::DrawElementsUInt> picked = new osg::DrawElementsUInt(primitives->getMode());
    for (const std::vector<std::uint32_t> &out : kept)
        for (std::uint32_t s : out) {
            pickedSquares.push_back(s);
            for (unsigned int v = 0; v < perSquare; ++v)
                picked->push_back(perSquare * s + v);
        }
    // Swapped rather than set: nothing is marked for redrawing, and the bound stays.
    osg::Geometry::PrimitiveSetList narrowed{picked};
    getPrimitiveSetList().swap(narrowed);
    widePrimitives.swap(narrowed);
    pickingNarrowed = true;
}

void NodeBatch::widenOwnPicking()
{
    if (!pickingNarrowed)
        return;
    getPrimitiveSetList().swap(widePrimitives);
    widePrimitives.clear();
    pickedSquares.clear();
    pickingNarrowed = false;
}

void NodeBatch::sortBackToFront(const osg::Matrixd &m)
{
    // The depth the cull visitor sorts a separate square by: its centre's distance along
    // the view direction.
    const size_t count = order.size();
    keys.resize(count);
    FrameWorkers::getInstance().forRanges(count, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const osg::Vec3f &c = slotData[order[i]].centre;
            const double depth = -(c.x() * m(0, 2) + c.y() * m(1, 2) + c.z() * m(2, 2) + m(3, 2));
            keys[i] = {DepthSortCallback::backToFrontKey(float(depth)), order[i]};
        }
    });
    // Least significant digit first, a byte a pass: stable, so equal depths keep the order
    // of the slots. Every range counts its own keys, and then writes them from its own place
    // in each bucket (after the same bucket's keys of the ranges before it): the result is
    // the same on one thread or many.
    constexpr std::uint32_t Buckets = 256;
    FrameWorkers &workers = FrameWorkers::getInstance();
    const size_t ranges = workers.rangesFor(count);
    std::vector<std::size_t> &counts = sortCounts;
    counts.resize(ranges * Buckets);
    std::size_t totals[Buckets];
    scratch.resize(count);
    for (int shift = 0; shift < 32; shift += 8) {
        // Ranges past the end are never called: their counts stay zero.
        std::fill(counts.begin(), counts.end(), 0);
        workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
            size_t *c = &counts[range * Buckets];
            for (size_t i = begin; i < end; ++i)
                ++c[(keys[i].first >> shift) & (Buckets - 1)];
        });
        std::fill(totals, totals + Buckets, 0);
        for (size_t range = 0; range < ranges; ++range)
            for (std::uint32_t b = 0; b < Buckets; ++b)
                totals[b] += counts[range * Buckets + b];
        if (count == 0 || std::find(totals, totals + Buckets, count) != totals + Buckets)
            continue;
        size_t sum = 0;
        for (std::uint32_t b = 0; b < Buckets; ++b)
            for (size_t range = 0; range < ranges; ++range) {
                size_t &c = counts[range * Buckets + b];
                const size_t here = c;
                c = sum;
                sum += here;
            }
        workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
            size_t *next = &counts[range * Buckets];
            for (size_t i = begin; i < end; ++i)
                scratch[next[(keys[i].first >> shift) & (Buckets - 1)]++] = keys[i];
        });
        keys.swap(scratch);
    }
    workers.forRanges(count, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            order[i] = keys[i].second;
    });
}

void NodeBatch::expand(const osg::Matrixd &modelView, const osg::Quat &rotation)
{
    widenPicking();
    // The drawn slots in slot order: each range counts its own, then writes them from the
    // sum of the counts before it.
    FrameWorkers &workers = FrameWorkers::getInstance();
    const size_t slotCount = slotData.size();
    const bool moving = nodesMoving || modelView != lastModelView;
    lastModelView = modelView;
    const size_t stride = moving ? std::max<size_t>(1, movingStride) : 1;
    thinned = stride > 1;
    std::vector<std::size_t> &drawnBefore = orderCounts;
    drawnBefore.assign(workers.rangesFor(slotCount) + 1, 0);
    workers.forRanges(slotCount, [&](size_t range, size_t begin, size_t end) {
        size_t drawn = 0;
        for (size_t i = begin; i < end; ++i)
            drawn += slotData[i].halfSide > 0.0f && i % stride == 0 ? 1 : 0;
        drawnBefore[range + 1] = drawn;
    });
    for (size_t range = 1; range < drawnBefore.size(); ++range)
        drawnBefore[range] += drawnBefore[range - 1];
    order.resize(drawnBefore.back());
    workers.forRanges(slotCount, [&](size_t range, size_t begin, size_t end) {
        std::uint32_t *to = order.data() + drawnBefore[range];
        for (size_t i = begin; i < end; ++i)
            if (slotData[i].halfSide > 0.0f && i % stride == 0)
                *to++ = std::uint32_t(i);
    });
    if (shape == Shape::Squares)
        sortBackToFront(modelView);

    const size_t count = order.size();
    const unsigned int perSquare = shape == Shape::Squares ? 4 : 8;
    corners->resize(perSquare * count);
    colours->resize(perSquare * count);
    const osg::Vec3f right(rotation * osg::Vec3d(1.0, 0.0, 0.0));
    const osg::Vec3f up(rotation * osg::Vec3d(0.0, 1.0, 0.0));
    const float grow = shape == Shape::Squares ? 1.0f : growth;
    // Squares behind the centre of the frame box go to this part, the others to the front
    // part; they come sorted back to front.
    size_t split = count;
    if (frontPart.valid() && wholeBox.valid()) {
        const osg::Vec3f c = wholeBox.center();
        const osg::Matrixd &m = modelView;
        const float centreDepth =
            float(-(c.x() * m(0, 2) + c.y() * m(1, 2) + c.z() * m(2, 2) + m(3, 2)));
        const std::uint32_t centreKey = DepthSortCallback::backToFrontKey(centreDepth);
        split = size_t(std::lower_bound(keys.begin(), keys.begin() + count,
                                        std::make_pair(centreKey, std::uint32_t(0)))
                       - keys.begin());
    }
    // Per range: the boxes of the centres behind and in front, and the largest half side.
    struct RangeBounds
    {
        osg::BoundingBox back;
        osg::BoundingBox front;
        float reach = 0.0f;
    };
    std::vector<RangeBounds> boxes(workers.rangesFor(count));
    workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
        RangeBounds &bounds = boxes[range];
        osg::Vec3f *v = &(*corners)[perSquare * begin];
        osg::Vec4ub *colour = &(*colours)[perSquare * begin];
        for (size_t i = begin; i < end; ++i) {
            // Sorted by depth, the slots are read in no order: ask for the next ones early.
            if (i + 16 < end)
                __builtin_prefetch(&slotData[order[i + 16]]);
            const Slot &s = slotData[order[i]];
            (i < split ? bounds.back : bounds.front).expandBy(s.centre);
            bounds.reach = std::max(bounds.reach, s.halfSide);
            const float h = s.halfSide * grow;
            osg::Vec3f at[4];
            for (int c = 0; c < 4; ++c)
                at[c] = s.centre + right * (cornerSigns[c][0] * h) + up * (cornerSigns[c][1] * h);
            if (shape == Shape::Squares) {
                for (int c = 0; c < 4; ++c)
                    *v++ = at[c];
            } else {
                for (int c = 0; c < 4; ++c) {
                    *v++ = at[c];
                    *v++ = at[(c + 1) % 4];
                }
            }
            for (unsigned int c = 0; c < perSquare; ++c)
                *colour++ = s.colour;
        }
    });
    if (!frontPart.valid()) {
        primitives->setCount(GLsizei(perSquare * count));
        primitives->dirty();
    } else {
        // Turned any way, a square stays within its half side times the square root of two.
        float reach = 0.0f;
        osg::BoundingBox back;
        osg::BoundingBox front;
        for (const RangeBounds &bounds : boxes) {
            back.expandBy(bounds.back);
            front.expandBy(bounds.front);
            reach = std::max(reach, bounds.reach);
        }
        const float r = reach * 1.41422f;
        const auto grown = [r](const osg::BoundingBox &box) {
            return box.valid() ? osg::BoundingBox(box._min - osg::Vec3f(r, r, r),
                                                  box._max + osg::Vec3f(r, r, r))
                               : box;
        };
        primitives->setCount(GLsizei(4 * split));
        primitives->dirty();
        frontPart->primitives->setFirst(GLint(4 * split));
        frontPart->primitives->setCount(GLsizei(4 * (count - split)));
        frontPart->primitives->dirty();
        frontPart->firstSquare = split;
        frontPart->frameBox = grown(front);
        frontPart->dirtyBound();
        frameBox = grown(back);
        dirtyBound();
    }
    corners->dirty();
    colours->dirty();
}

} // namespace Vwr
