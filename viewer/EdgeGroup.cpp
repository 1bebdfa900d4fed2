#include "viewer/EdgeGroup.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Node.h"
#include "data/NodeDrawables.h"
#include "viewer/FrameWorkers.h"
#include "viewer/PickRectangle.h"
#include "viewer/TextureLibrary.h"

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/Vec3d>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace Vwr {

namespace {

// Hands the bounds computed while filling the arrays to culling.
class PresetBound : public osg::Drawable::ComputeBoundingBoxCallback
{
public:
    osg::BoundingBox computeBound(const osg::Drawable &) const override { return box; }
    osg::BoundingBox box;
};

// The view direction a band turns to (see Data::Edge::updateCoordinates): eye - centre of
// the camera's view, normalised; +z without a camera.
osg::Vec3d viewOf(const osg::Camera *camera)
{
    osg::Vec3d view(0.0, 0.0, 1.0);
    if (camera) {
        osg::Vec3d eye;
        osg::Vec3d centre;
        osg::Vec3d up;
        camera->getViewMatrixAsLookAt(eye, centre, up, 1.0);
        view = eye - centre;
        if (view.length() > 0)
            view.normalize();
    }
    return view;
}

// The texture coordinates of a band whose texture repeats r times.
void setTexture(osg::Vec2f *tex, float r)
{
    tex[0].set(0.0f, 1.0f);
    tex[1].set(0.0f, 0.0f);
    tex[2].set(r, 0.0f);
    tex[3].set(r, 1.0f);
}

// The band of Data::Edge::updateCoordinates, for view directions and an edge scale worked
// out once per frame rather than once per edge: reading the setting and inverting the
// camera's view matrix dominated the frame for large graphs.
struct BandMaker
{
    float edgeScale = 0.0f;
    // The frame's cameras and their view directions.
    const std::vector<const osg::Camera *> *cameras = nullptr;
    const std::vector<osg::Vec3d> *views = nullptr;
    const osg::Camera *lastCamera = nullptr;
    osg::Vec3d lastView{0.0, 0.0, 1.0};

    const osg::Vec3d &viewFor(const osg::Camera *camera)
    {
        if (camera == lastCamera)
            return lastView;
        lastCamera = camera;
        lastView = viewOf(camera);
        for (size_t i = 0; i < cameras->size(); ++i)
            if ((*cameras)[i] == camera) {
                lastView = (*views)[i];
                break;
            }
        return lastView;
    }

    // Writes the four corners and texture coordinates of the band between srcPos and dstPos,
    // or instead of the coordinates only the texture's repeat count when tex is null.
    // Reads only what it is given (the camera is only read): one maker per thread.
    void make(const osg::Camera *camera, const osg::Vec3f &srcPos, const osg::Vec3f &dstPos,
              osg::Vec3f *corners, osg::Vec2f *tex, float *repeat)
    {
        const osg::Vec3d &view = viewFor(camera);
        const osg::Vec3d s(srcPos);
        const osg::Vec3d d(dstPos);
        const float length = (srcPos - dstPos).length();
        osg::Vec3d side = (s - d) ^ view;
        if (side.length() > 0)
            side.normalize();
        side *= edgeScale;
        corners[0] = osg::Vec3f(s + side);
        corners[1] = osg::Vec3f(s - side);
        corners[2] = osg::Vec3f(d - side);
        corners[3] = osg::Vec3f(d + side);
        const float r = Data::Edge::textureRepeat(length, edgeScale);
        if (!tex) {
            *repeat = r;
            return;
        }
        setTexture(tex, r);
    }
};

// The corners of that many bands, within what a draw call counts.
// Keeps a geode from being drawn while intersectors still find it: the edges' own
// primitive sets when a geometry drawing all of them at once takes their place.
class SkipCull : public osg::NodeCallback
{
public:
    void operator()(osg::Node *, osg::NodeVisitor *) override {}
};

// A geode only the cull traversal enters: what it draws is picked through other geodes.
class CullOnlyGeode : public osg::Geode
{
public:
    void accept(osg::NodeVisitor &nv) override
    {
        if (nv.asCullVisitor())
            osg::Geode::accept(nv);
    }

protected:
    ~CullOnlyGeode() override = default;
};

osg::Vec4ub toBytes(const osg::Vec4f &colour)
{
    const auto byte = [](float v) {
        return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return osg::Vec4ub(byte(colour.r()), byte(colour.g()), byte(colour.b()), byte(colour.a()));
}

osg::Geometry *geometryOf(osg::Group *group, unsigned int child)
{
    if (!group || child >= group->getNumChildren())
        return nullptr;
    osg::Geode *geode = group->getChild(child)->asGeode();
    if (!geode || geode->getNumDrawables() == 0)
        return nullptr;
    return geode->getDrawable(0)->asGeometry();
}

void setUpGeometry(osg::Geometry *geometry, osg::Vec3Array *corners, osg::Vec2Array *tex,
                   osg::Vec4Array *colors, osg::Drawable::ComputeBoundingBoxCallback *bound)
{
    // The arrays change every frame: no display list to recompile, one buffer upload per
    // array and frame instead.
    geometry->setDataVariance(osg::Object::DYNAMIC);
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setTexCoordArray(0, tex, osg::Array::BIND_PER_VERTEX);
    geometry->setVertexArray(corners);
    // One colour per primitive set, and each edge is one primitive set.
    geometry->setColorArray(colors, osg::Array::BIND_PER_PRIMITIVE_SET);
    geometry->setComputeBoundingBoxCallback(bound);
}

} // namespace

EdgeGroup::EdgeGroup(EdgeMap *edgeIndex)
    : index(edgeIndex)
{
    createStateSets();
    build();
}

EdgeGroup::~EdgeGroup() = default;

void EdgeGroup::createStateSets()
{
    osg::ref_ptr<osg::Depth> depth = new osg::Depth(osg::Depth::LESS, 0.0, 1.0, false);

    edgeStateSet = new osg::StateSet;
    edgeStateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    if (osg::ref_ptr<osg::Texture2D> texture = TextureLibrary::getEdgeTexture())
        edgeStateSet->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    edgeStateSet->setAttributeAndModes(new osg::BlendFunc, osg::StateAttribute::ON);
    edgeStateSet->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
    edgeStateSet->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    edgeStateSet->setAttributeAndModes(depth, osg::StateAttribute::ON);

    orientedEdgeStateSet = new osg::StateSet;
    orientedEdgeStateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    if (osg::ref_ptr<osg::Texture2D> texture = TextureLibrary::getOrientedEdgeTexture())
        orientedEdgeStateSet->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    orientedEdgeStateSet->setMode(GL_BLEND, osg::StateAttribute::ON);
    orientedEdgeStateSet->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
    orientedEdgeStateSet->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    orientedEdgeStateSet->setAttributeAndModes(depth, osg::StateAttribute::ON);
}

void EdgeGroup::build()
{
    group = new osg::Group;
    coordinates = new osg::Vec3Array;
    texCoords = new osg::Vec2Array;
    repeats = new osg::FloatArray;
    edgeColors = new osg::Vec4Array;
    orientedEdgeColors = new osg::Vec4Array;
    edgeGeometry = new osg::Geometry;
    orientedEdgeGeometry = new osg::Geometry;
    edgeBound = new PresetBound;
    orientedEdgeBound = new PresetBound;

    // The slots give both geometries their edges.
    rebuildSlots();
    fillArrays();

    setUpGeometry(edgeGeometry.get(), coordinates.get(), texCoords.get(), edgeColors.get(),
                  edgeBound.get());
    setUpGeometry(orientedEdgeGeometry.get(), coordinates.get(), texCoords.get(),
                  orientedEdgeColors.get(), orientedEdgeBound.get());

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(edgeGeometry);
    geode->setStateSet(edgeStateSet);
    osg::ref_ptr<osg::Geode> orientedGeode = new osg::Geode;
    orientedGeode->addDrawable(orientedEdgeGeometry);
    orientedGeode->setStateSet(orientedEdgeStateSet);
    group->addChild(geode);
    group->addChild(orientedGeode);
}

void EdgeGroup::rebuildSlots()
{
    edgeSlots.clear();
    slotPlaces.clear();
    bands.clear();
    endNodes.clear();
    // Their places are read with the looks, which are read again before any band is made.
    bandCameras.assign(static_cast<size_t>(index->size()), OtherCamera);
    edgeSlots.reserve(static_cast<size_t>(index->size()));
    slotPlaces.reserve(static_cast<size_t>(index->size()));
    bands.reserve(static_cast<size_t>(index->size()));
    std::unordered_map<const Data::Node *, std::uint32_t> slotOf;
    const auto slotFor = [&](Data::Node *node) {
        const auto [it, added] = slotOf.emplace(node, static_cast<std::uint32_t>(endNodes.size()));
        if (added)
            endNodes.emplace_back(node);
        return it->second;
    };
    osg::Geometry::PrimitiveSetList plain;
    osg::Geometry::PrimitiveSetList oriented;
    for (auto it = index->constBegin(); it != index->constEnd(); ++it) {
        Data::Edge *edge = it.value().get();
        Data::Node *src = edge->getSrcNode().get();
        Data::Node *dst = edge->getDstNode().get();
        // An edge without both ends keeps a slot, drawn as nothing.
        const std::uint32_t srcSlot = src && dst ? slotFor(src) : Hidden;
        const std::uint32_t dstSlot = src && dst ? slotFor(dst) : 0;
        const bool isOriented = edge->isOriented();
        osg::Geometry::PrimitiveSetList &list = isOriented ? oriented : plain;
        edgeSlots.emplace_back(edge);
        slotPlaces.push_back(static_cast<std::uint32_t>(list.size())
                             | (isOriented ? OrientedSlot : 0u));
        bands.push_back({srcSlot, dstSlot});
        list.emplace_back(edge);
        // Where the band lies in the shared arrays changes only here: the frame passes,
        // running on several threads, then only write the band itself.
        edge->setFirst(static_cast<GLint>(4 * (edgeSlots.size() - 1)));
    }
    // Handed over rather than copied, at their size: one list per kind lives on, of a
    // pointer per edge.
    for (auto [geometry, list] : {std::pair{edgeGeometry.get(), &plain},
                                  std::pair{orientedEdgeGeometry.get(), &oriented}}) {
        list->shrink_to_fit();
        geometry->getPrimitiveSetList().swap(*list);
        geometry->dirtyGLObjects();
        geometry->dirtyBound();
    }
    // Drawn at once, the picking geometries keep no colours: each band's colour is kept
    // once, as the bytes it is drawn with.
    edgeColors->resize(drawnAtOnce ? 0 : edgeGeometry->getNumPrimitiveSets());
    orientedEdgeColors->resize(drawnAtOnce ? 0 : orientedEdgeGeometry->getNumPrimitiveSets());
    endPositions.resize(endNodes.size());
    endMoved.assign(endNodes.size(), 1);
    shareBands();
    looksRead = false;
    bandsMade = false;
    listsMade = false;
    if (drawnAtOnce)
        bandColours.resize(edgeSlots.size());
}

void EdgeGroup::shareBands()
{
    coordinates->resize(edgeSlots.size() * 4);
    if (drawnAtOnce) {
        std::vector<osg::Vec2f>().swap(texCoords->asVector());
        repeats->resize(edgeSlots.size());
    } else {
        std::vector<float>().swap(repeats->asVector());
        texCoords->resize(edgeSlots.size() * 4);
    }
    for (const osg::ref_ptr<Data::Edge> &slotEdge : edgeSlots) {
        Data::Edge *edge = slotEdge.get();
        if (drawnAtOnce)
            edge->shareBand(coordinates.get(), repeats.get(), edge->getLength());
        else
            edge->shareBand(coordinates.get(), texCoords.get(), edge->getLength());
    }
}

void EdgeGroup::setDrawnAtOnce(bool atOnce, std::size_t movingBudget, std::size_t stillBudget)
{
    movingEdgeBudget = movingBudget;
    stillEdgeBudget = stillBudget;
    listsMade = false;
    if (atOnce == drawnAtOnce)
        return;
    widenPicking();
    drawnAtOnce = atOnce;
    looksRead = false;
    thinned = false;
    for (unsigned int child = 0; child < 2; ++child)
        group->getChild(child)->setCullCallback(atOnce ? new SkipCull : nullptr);
    // The picking geometries are not drawn meanwhile: no buffer objects (the driver would
    // keep a copy of every edge's band), and no colours.
    for (osg::Geometry *geometry : {edgeGeometry.get(), orientedEdgeGeometry.get()}) {
        geometry->setUseVertexBufferObjects(!atOnce);
        geometry->setTexCoordArray(0, atOnce ? nullptr : texCoords.get(),
                                   osg::Array::BIND_PER_VERTEX);
    }
    // Every band is made again in the arrays of the new way.
    shareBands();
    bandsMade = false;
    if (!atOnce) {
        group->removeChildren(2, group->getNumChildren() - 2);
        for (Drawn &kind : drawn)
            kind = Drawn();
        std::vector<osg::Vec4ub>().swap(bandColours);
        edgeColors->resize(edgeGeometry->getNumPrimitiveSets());
        orientedEdgeColors->resize(orientedEdgeGeometry->getNumPrimitiveSets());
        edgeGeometry->setColorArray(edgeColors.get(), osg::Array::BIND_PER_PRIMITIVE_SET);
        orientedEdgeGeometry->setColorArray(orientedEdgeColors.get(),
                                            osg::Array::BIND_PER_PRIMITIVE_SET);
        return;
    }
    // Turning buffer objects off leaves the arrays their buffer object: let it go.
    coordinates->setVertexBufferObject(nullptr);
    texCoords->setVertexBufferObject(nullptr);
    edgeGeometry->setColorArray(nullptr);
    orientedEdgeGeometry->setColorArray(nullptr);
    for (osg::Vec4Array *colours : {edgeColors.get(), orientedEdgeColors.get()})
        std::vector<osg::Vec4f>().swap(colours->asVector());
    bandColours.assign(edgeSlots.size(), osg::Vec4ub());
    for (bool oriented : {false, true}) {
        Drawn &kind = drawn[oriented ? 1 : 0];
        kind.geometry = new osg::Geometry;
        kind.range = new BoundedDrawArrays(GL_QUADS, 0, 0);
        kind.range->setPartShapes(drawPart, 4);
        kind.corners = new osg::Vec3Array;
        kind.tex = new osg::Vec2Array;
        kind.colours = new osg::Vec4ubArray;
        kind.colours->setNormalize(true);
        osg::Geometry *geometry = kind.geometry.get();
        geometry->setDataVariance(osg::Object::DYNAMIC);
        geometry->setUseDisplayList(false);
        geometry->setUseVertexBufferObjects(true);
        geometry->setVertexArray(kind.corners.get());
        geometry->setTexCoordArray(0, kind.tex.get(), osg::Array::BIND_PER_VERTEX);
        geometry->setColorArray(kind.colours.get(), osg::Array::BIND_PER_VERTEX);
        geometry->addPrimitiveSet(kind.range.get());
        geometry->setComputeBoundingBoxCallback(oriented ? orientedEdgeBound.get()
                                                         : edgeBound.get());
        osg::ref_ptr<osg::Geode> geode = new CullOnlyGeode;
        geode->addDrawable(geometry);
        geode->setStateSet(oriented ? orientedEdgeStateSet.get() : edgeStateSet.get());
        group->addChild(geode.get());
    }
}

void EdgeGroup::setDrawPart(std::size_t bandsPerCall)
{
    drawPart = bandsPerCall;
    for (Drawn &kind : drawn)
        if (kind.range.valid())
            kind.range->setPartShapes(drawPart, 4);
}

void EdgeGroup::fillDrawnLists(bool thin)
{
    const size_t count = edgeSlots.size();
    const size_t budget = thin ? movingEdgeBudget : stillEdgeBudget;
    const size_t stride = budget > 0 && count > budget ? (count + budget - 1) / budget : 1;
    for (Drawn &kind : drawn)
        kind.bands.clear();
    // Every stride-th edge of each kind, so that both kinds keep their share.
    size_t seen[2] = {0, 0};
    for (size_t b = 0; b < count; ++b) {
        const int oriented = isOrientedSlot(b) ? 1 : 0;
        if (seen[oriented]++ % stride == 0)
            drawn[oriented].bands.push_back(std::uint32_t(b));
    }
    for (Drawn &kind : drawn) {
        // The arrays follow the list, also when it shrinks (a budget set later).
        const size_t corners = 4 * kind.bands.size();
        if (kind.bands.capacity() > 2 * kind.bands.size())
            kind.bands.shrink_to_fit();
        for (auto *array : std::initializer_list<osg::Array *>{kind.corners.get(), kind.tex.get(),
                                                               kind.colours.get()})
            array->resizeArray(static_cast<unsigned int>(corners));
        if (kind.corners->capacity() > 2 * corners) {
            kind.corners->asVector().shrink_to_fit();
            kind.tex->asVector().shrink_to_fit();
            kind.colours->asVector().shrink_to_fit();
        }
        kind.range->setCount(static_cast<GLsizei>(corners));
        kind.range->dirty();
    }
    // Only a moving frame's share asks for another frame.
    thinned = thin && stride > 1;
    listsMade = true;
}

void EdgeGroup::copyDrawn(bool colours)
{
    FrameWorkers &workers = FrameWorkers::getInstance();
    for (Drawn &kind : drawn) {
        const size_t count = kind.bands.size();
        workers.forRanges(count, [&](size_t, size_t begin, size_t end) {
            osg::Vec3f *corners = &(*kind.corners)[4 * begin];
            osg::Vec2f *tex = &(*kind.tex)[4 * begin];
            osg::Vec4ub *colour = &(*kind.colours)[4 * begin];
            for (size_t i = begin; i < end; ++i) {
                const std::uint32_t b = kind.bands[i];
                std::copy_n(&(*coordinates)[4 * b], 4, corners + 4 * (i - begin));
                setTexture(tex + 4 * (i - begin), (*repeats)[b]);
                if (colours)
                    std::fill_n(colour + 4 * (i - begin), 4, bandColours[b]);
            }
        });
        kind.corners->dirty();
        kind.tex->dirty();
        if (colours)
            kind.colours->dirty();
        kind.geometry->dirtyBound();
    }
}

const osg::Camera *EdgeGroup::cameraOf(size_t band) const
{
    const std::uint8_t place = bandCameras[band];
    if (place < cameras.size() && place != OtherCamera)
        return cameras[place];
    return edgeSlots[band]->getCameraPointer();
}

bool EdgeGroup::readLooks(const osg::Vec4f &selectedColor)
{
    FrameWorkers &workers = FrameWorkers::getInstance();
    struct RangeResult
    {
        std::vector<const osg::Camera *> cameras;
        bool relinked = false;
    };
    const size_t count = edgeSlots.size();
    std::vector<RangeResult> results(workers.rangesFor(count));
    workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
        RangeResult &result = results[range];
        for (size_t b = begin; b < end; ++b) {
            Data::Edge *edge = edgeSlots[b].get();
            Band &band = bands[b];
            const Data::Node *src = edge->getSrcNode().get();
            const Data::Node *dst = edge->getDstNode().get();
            const std::uint32_t srcSlot = band.src & ~Hidden;
            const bool linked = src && dst;
            if (linked
                && (srcSlot >= endNodes.size() || endNodes[srcSlot].get() != src
                    || endNodes[band.dst].get() != dst))
                result.relinked = true;
            band.src = linked && !edge->isViewHidden() ? srcSlot : srcSlot | Hidden;
            // Its place among this range's cameras for now; among all of them below.
            const osg::Camera *camera = edge->getCameraPointer();
            const size_t local =
                size_t(std::find(result.cameras.begin(), result.cameras.end(), camera)
                       - result.cameras.begin());
            if (local == result.cameras.size())
                result.cameras.push_back(camera);
            bandCameras[b] = static_cast<std::uint8_t>(std::min<size_t>(local, OtherCamera));
            const osg::Vec4f color = edge->isSelected() ? selectedColor : edge->getShownColor();
            if (drawnAtOnce)
                bandColours[b] = toBytes(color);
            else
                (*(isOrientedSlot(b) ? orientedEdgeColors
                                     : edgeColors))[slotPlaces[b] & ~OrientedSlot] = color;
        }
    });
    cameras.clear();
    bool relinked = false;
    // Each range's places of its cameras among all cameras; usually the same places.
    std::vector<std::vector<std::uint8_t>> places(results.size());
    bool moved = false;
    for (size_t range = 0; range < results.size(); ++range) {
        const RangeResult &result = results[range];
        relinked = relinked || result.relinked;
        for (size_t local = 0; local < result.cameras.size(); ++local) {
            const osg::Camera *camera = result.cameras[local];
            auto found = std::find(cameras.begin(), cameras.end(), camera);
            if (found == cameras.end())
                found = cameras.insert(cameras.end(), camera);
            const size_t place = std::min<size_t>(size_t(found - cameras.begin()), OtherCamera);
            places[range].push_back(static_cast<std::uint8_t>(place));
            moved = moved || place != std::min<size_t>(local, OtherCamera);
        }
    }
    if (moved)
        workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
            const std::vector<std::uint8_t> &place = places[range];
            for (size_t b = begin; b < end; ++b)
                if (bandCameras[b] != OtherCamera)
                    bandCameras[b] = place[bandCameras[b]];
        });
    if (!drawnAtOnce) {
        edgeColors->dirty();
        orientedEdgeColors->dirty();
    }
    return !relinked;
}

bool EdgeGroup::readEndPositions(float &largestStep)
{
    FrameWorkers &workers = FrameWorkers::getInstance();
    const size_t count = endNodes.size();
    struct RangeResult
    {
        bool moved = false;
        float step2 = 0.0f;
    };
    std::vector<RangeResult> results(workers.rangesFor(count));
    workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
        RangeResult &result = results[range];
        for (size_t i = begin; i < end; ++i) {
            if (i + 8 < end)
                endNodes[i + 8]->prefetchPositions();
            const osg::Vec3f p = endNodes[i]->getCurrentPosition();
            const bool here = p != endPositions[i];
            endMoved[i] = here ? 1 : 0;
            if (here) {
                result.moved = true;
                result.step2 = std::max(result.step2, (p - endPositions[i]).length2());
            }
            endPositions[i] = p;
        }
    });
    bool moved = false;
    float step2 = 0.0f;
    for (const RangeResult &result : results) {
        moved = moved || result.moved;
        step2 = std::max(step2, result.step2);
    }
    largestStep = std::sqrt(step2);
    return moved;
}

void EdgeGroup::fillArrays()
{
    const float edgeScale = App::toFiniteFloat(
        App::ConfigStore::getInstance()->getValue(QStringLiteral("Viewer.Textures.EdgeScale")));
    // Selected edges in the selection colour when one is set, black otherwise.
    osg::Vec4f selectedColor(0.0f, 0.0f, 0.0f, 1.0f);
    Data::selectionColor(selectedColor);

    // Read before the looks, so that a change while they are read is seen next frame.
    const std::uint64_t lookVersion = Data::Edge::lookVersion();
    bool looksChanged = false;
    if (!looksRead || lookVersion != readLookVersion || selectedColor != readSelectedColor) {
        if (!readLooks(selectedColor)) {
            rebuildSlots();
            readLooks(selectedColor);
        }
        looksRead = true;
        looksChanged = true;
        readLookVersion = lookVersion;
        readSelectedColor = selectedColor;
    }
    float largestStep = 0.0f;
    const bool anyMoved = readEndPositions(largestStep);
    std::vector<osg::Vec3d> views;
    views.reserve(cameras.size());
    for (const osg::Camera *camera : cameras)
        views.push_back(viewOf(camera));
    // Only bands whose ends moved change while the looks, the views and the scale stay.
    const bool onlyMoved =
        bandsMade && !looksChanged && views == lastViews && edgeScale == madeEdgeScale;
    const bool still = onlyMoved && !anyMoved;
    bool listsChanged = false;
    if (drawnAtOnce) {
        // Steps below a hundredth of a unit are not seen (as GraphScene::update counts them):
        // they redo the bands but draw all of them.
        constexpr float VisibleStep = 0.01f;
        const bool seenMoving = !onlyMoved || largestStep > VisibleStep;
        const bool thin = seenMoving && movingEdgeBudget > 0 && edgeSlots.size() > movingEdgeBudget;
        if (!listsMade || thin != thinned) {
            fillDrawnLists(thin);
            listsChanged = true;
        }
    }
    if (still) {
        // Other bands drawn: they are copied as they are.
        if (listsChanged)
            copyDrawn(true);
        return;
    }

    BandMaker maker;
    maker.edgeScale = edgeScale;
    maker.cameras = &cameras;
    maker.views = &views;
    FrameWorkers &workers = FrameWorkers::getInstance();
    struct RangeResult
    {
        osg::BoundingBox edgeBox;
        osg::BoundingBox orientedBox;
    };
    const size_t bandCount = bands.size();
    std::vector<RangeResult> results(workers.rangesFor(bandCount));
    workers.forRanges(bandCount, [&](size_t range, size_t begin, size_t end) {
        RangeResult &result = results[range];
        BandMaker rangeMaker = maker;
        for (size_t b = begin; b < end; ++b) {
            // The bands' ends lie anywhere in the positions: ask for the next ones early.
            if (b + 16 < end && !(bands[b + 16].src & Hidden)) {
                __builtin_prefetch(&endPositions[bands[b + 16].src]);
                __builtin_prefetch(&endPositions[bands[b + 16].dst]);
            }
            const Band &band = bands[b];
            osg::Vec3f *corners = &(*coordinates)[4 * b];
            osg::Vec2f *tex = drawnAtOnce ? nullptr : &(*texCoords)[4 * b];
            float *repeat = drawnAtOnce ? &(*repeats)[b] : nullptr;
            if (band.src & Hidden) {
                // Drawn as nothing; already so when only moved ends are redone.
                if (!onlyMoved) {
                    std::fill_n(corners, 4, osg::Vec3f());
                    if (tex)
                        std::fill_n(tex, 4, osg::Vec2f());
                    else
                        *repeat = 0.0f;
                }
                continue;
            }
            if (!onlyMoved || endMoved[band.src] || endMoved[band.dst])
                rangeMaker.make(cameraOf(b), endPositions[band.src], endPositions[band.dst],
                                corners, tex, repeat);
            osg::BoundingBox &box = isOrientedSlot(b) ? result.orientedBox : result.edgeBox;
            for (int i = 0; i < 4; ++i)
                box.expandBy(corners[i]);
        }
    });

    osg::BoundingBox edgeBox;
    osg::BoundingBox orientedBox;
    for (const RangeResult &result : results) {
        edgeBox.expandBy(result.edgeBox);
        orientedBox.expandBy(result.orientedBox);
    }
    // Moving a label touches the font and the state it shares with every other label:
    // this thread only.
    if (labelsFollow)
        for (size_t b = 0; b < edgeSlots.size(); ++b) {
            osgText::FadeText *label = edgeSlots[b]->getLabelPointer();
            const Band &band = bands[b];
            if (label && !(band.src & Hidden))
                label->setPosition(osg::Vec3f(
                    (osg::Vec3d(endPositions[band.src]) + osg::Vec3d(endPositions[band.dst]))
                    * 0.5));
        }

    bandsMade = true;
    madeEdgeScale = edgeScale;
    lastViews = std::move(views);
    coordinates->dirty();
    (drawnAtOnce ? static_cast<osg::Array *>(repeats.get()) : texCoords.get())->dirty();
    static_cast<PresetBound *>(edgeBound.get())->box = edgeBox;
    static_cast<PresetBound *>(orientedEdgeBound.get())->box = orientedBox;
    edgeGeometry->dirtyBound();
    orientedEdgeGeometry->dirtyBound();
    if (drawnAtOnce)
        copyDrawn(looksChanged || listsChanged);
}

void EdgeGroup::narrowPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin,
                              float xMax, float yMax, bool nearestOnly)
{
    widenPicking();
    const size_t count = bands.size();
    // Bands not made for the current slots (no frame since they changed): all stay.
    if (!bandsMade || edgeSlots.size() != count || coordinates->size() < 4 * count
        || edgeGeometry->getNumPrimitiveSets() + orientedEdgeGeometry->getNumPrimitiveSets()
               != count)
        return;
    FrameWorkers &workers = FrameWorkers::getInstance();
    // A band kept, and the depths its points in the pick's pyramid lie between.
    struct Kept
    {
        std::uint32_t band;
        double nearest;
        double farthest;
    };
    std::vector<std::vector<Kept>> kept(workers.rangesFor(count));
    const PickRectangle rectangle(modelViewProjection, xMin, yMin, xMax, yMax);
    // A band's corners lie the edge scale away from its ends: the sides of the pick's
    // pyramid that both ends lie beyond rule out nearly every band (two bytes an end node,
    // worked out once), the ends themselves most of the rest, and only the few left have
    // their corners tested.
    const double reach = std::abs(double(madeEdgeScale));
    pickCodes.resize(endPositions.size());
    workers.forRanges(endPositions.size(), [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            pickCodes[i] = rectangle.outsideCode(endPositions[i], reach);
    });
    workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
        std::vector<Kept> &out = kept[range];
        for (size_t b = begin; b < end; ++b) {
            const Band &band = bands[b];
            // Not drawn, so never hit.
            if ((band.src & Hidden) || (pickCodes[band.src] & pickCodes[band.dst]))
                continue;
            Kept k{std::uint32_t(b), 0.0, 0.0};
            if (rectangle.segmentMayReach(endPositions[band.src], endPositions[band.dst], reach,
                                          &k.nearest, &k.farthest)
                && rectangle.mayReach(&(*coordinates)[4 * b], 4))
                out.push_back(k);
        }
    });
    // The hits of a click lie about as deep as the nearest few bands at most: where many
    // edges cross under the mouse, only those that may be among them stay. At least
    // NearestKept bands stay, so that the intersector still has the nearest ones when it
    // passes the first by (a band that only just reaches the rectangle may be missed by it).
    constexpr size_t NearestKept = 8;
    double deepest = std::numeric_limits<double>::infinity();
    if (nearestOnly) {
        std::vector<double> farthest;
        for (const std::vector<Kept> &out : kept)
            for (const Kept &k : out)
                farthest.push_back(k.farthest);
        if (farthest.size() > NearestKept) {
            std::nth_element(farthest.begin(), farthest.begin() + (NearestKept - 1),
                             farthest.end());
            deepest = farthest[NearestKept - 1];
        }
    }
    osg::Geometry::PrimitiveSetList plain;
    osg::Geometry::PrimitiveSetList oriented;
    for (const std::vector<Kept> &out : kept)
        for (const Kept &k : out)
            if (k.nearest <= deepest)
                (isOrientedSlot(k.band) ? oriented : plain).emplace_back(edgeSlots[k.band].get());
    // Swapped rather than set: neither list is copied, and nothing is marked for redrawing.
    edgeGeometry->getPrimitiveSetList().swap(plain);
    orientedEdgeGeometry->getPrimitiveSetList().swap(oriented);
    widePlain.swap(plain);
    wideOriented.swap(oriented);
    pickingNarrowed = true;
}

void EdgeGroup::widenPicking()
{
    if (!pickingNarrowed)
        return;
    edgeGeometry->getPrimitiveSetList().swap(widePlain);
    orientedEdgeGeometry->getPrimitiveSetList().swap(wideOriented);
    widePlain.clear();
    wideOriented.clear();
    pickingNarrowed = false;
}

void EdgeGroup::updateGeometry()
{
    widenPicking();
    // An edge that left the index without a sync would leave the colour arrays shorter
    // than the primitive sets they colour (read past the end when drawn).
    const unsigned int sets =
        edgeGeometry->getNumPrimitiveSets() + orientedEdgeGeometry->getNumPrimitiveSets();
    if (sets != static_cast<unsigned int>(index->size())
        || edgeSlots.size() != static_cast<size_t>(index->size()))
        syncPrimitiveSets();
    fillArrays();
}

void EdgeGroup::syncPrimitiveSets()
{
    unsigned int kept = 0;
    bool changed = false;
    for (unsigned int child = 0; child < 2; ++child) {
        osg::Geometry *geometry = geometryOf(group.get(), child);
        if (!geometry)
            continue;
        // Walked backwards so removals do not shift the sets still to be looked at.
        for (unsigned int i = geometry->getNumPrimitiveSets(); i-- > 0;) {
            auto *edge = dynamic_cast<Data::Edge *>(geometry->getPrimitiveSet(i));
            if (!edge)
                continue;
            const auto found = index->constFind(edge->getId());
            if (found == index->constEnd() || found.value().get() != edge) {
                geometry->removePrimitiveSet(i);
                changed = true;
            } else {
                ++kept;
            }
        }
    }
    // Every kept set is a distinct edge of the index: equal counts mean none is missing,
    // the usual case of a frame in which nothing changed.
    if (kept == static_cast<unsigned int>(index->size())) {
        if (changed || edgeSlots.size() != static_cast<size_t>(index->size()))
            rebuildSlots();
        return;
    }
    std::unordered_set<const osg::PrimitiveSet *> held;
    for (osg::Geometry *geometry : {edgeGeometry.get(), orientedEdgeGeometry.get()})
        for (unsigned int i = 0; i < geometry->getNumPrimitiveSets(); ++i)
            held.insert(geometry->getPrimitiveSet(i));
    for (auto it = index->constBegin(); it != index->constEnd(); ++it) {
        Data::Edge *edge = it.value().get();
        if (held.count(edge))
            continue;
        (edge->isOriented() ? orientedEdgeGeometry : edgeGeometry)->addPrimitiveSet(edge);
    }
    rebuildSlots();
}

} // namespace Vwr
