#include "viewer/NodeBatch.h"

#include "data/Node.h"
#include "viewer/DepthSortCallback.h"
#include "viewer/FrameWorkers.h"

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
    , texCoords(new osg::Vec2Array)
    , primitives(new osg::DrawArrays(batchShape == Shape::Squares ? GL_QUADS : GL_LINES, 0, 0))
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
    , primitives(new osg::DrawArrays(GL_QUADS, 0, 0))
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
                (*texCoords)[4 * i + c].set(cornerSigns[c][0] > 0 ? 1.0f : 0.0f,
                                            cornerSigns[c][1] > 0 ? 1.0f : 0.0f);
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
    if (owner.valid())
        return owner->nodeAt(unsigned(firstSquare) + primitiveIndex);
    const size_t square = shape == Shape::Squares ? primitiveIndex : primitiveIndex / 4;
    if (square >= order.size() || order[square] >= nodes.size())
        return nullptr;
    return nodes[order[square]].get();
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
    // Least significant digit first, 11 bits a pass: stable, so equal depths keep the
    // order of the slotData.
    constexpr int Bits = 11;
    constexpr std::uint32_t Buckets = 1u << Bits;
    std::vector<size_t> counts(Buckets);
    scratch.resize(count);
    for (int shift = 0; shift < 32; shift += Bits) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const auto &k : keys)
            ++counts[(k.first >> shift) & (Buckets - 1)];
        if (count == 0 || counts[(keys[0].first >> shift) & (Buckets - 1)] == count)
            continue;
        size_t sum = 0;
        for (size_t &c : counts) {
            const size_t here = c;
            c = sum;
            sum += here;
        }
        for (const auto &k : keys)
            scratch[counts[(k.first >> shift) & (Buckets - 1)]++] = k;
        keys.swap(scratch);
    }
    for (size_t i = 0; i < count; ++i)
        order[i] = keys[i].second;
}

void NodeBatch::expand(const osg::Matrixd &modelView, const osg::Quat &rotation)
{
    order.clear();
    for (size_t i = 0; i < slotData.size(); ++i)
        if (slotData[i].halfSide > 0.0f)
            order.push_back(std::uint32_t(i));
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
    FrameWorkers &workers = FrameWorkers::getInstance();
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
