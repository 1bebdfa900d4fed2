#include "data/Edge.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/NodeDrawables.h"
#include "data/Type.h"

#include <osg/Matrixd>
#include <osg/Vec3d>
#include <osgText/Text>

#include <algorithm>
#include <cmath>

namespace Data {

namespace {

// The store once per thread: its getter takes a lock, and edges may be made on several
// threads at once (Graph::addEdges).
App::ConfigStore *configStore()
{
    thread_local App::ConfigStore *const store = App::ConfigStore::getInstance();
    return store;
}

// "Viewer.Textures.EdgeScale", parsed again only when the text changed: a load asks once
// per edge.
float edgeScaleSetting(const App::ConfigStore *config)
{
    thread_local QString lastText;
    thread_local float lastValue = 0.0f;
    const QString text = config->getValue(QStringLiteral("Viewer.Textures.EdgeScale"));
    if (text.isNull() || text != lastText) {
        lastValue = App::toFiniteFloat(text);
        lastText = text;
    }
    return lastValue;
}

// Whether name is the GraphML ids of the two ends one after the other, without making that
// text (edges are made on several threads at once).
bool isNameOfEnds(const QString &name, const Data::Node *src, const Data::Node *dst)
{
    if (name.isEmpty() || !src || !dst)
        return false;
    const QString s = src->getGraphMLId();
    const QString d = dst->getGraphMLId();
    return !s.isEmpty() && !d.isEmpty() && name.size() == s.size() + d.size() && name.startsWith(s)
           && QStringView(name).mid(s.size()) == d;
}

} // namespace

Edge::Edge(qlonglong edgeId, const QString &edgeName, Data::Graph *owner,
           osg::ref_ptr<Data::Node> source, osg::ref_ptr<Data::Node> destination,
           Data::Type *edgeType, bool isOriented, int pos, osg::ref_ptr<osg::Camera> viewCamera)
    : osg::DrawArrays(osg::PrimitiveSet::QUADS, pos, 4)
    , graph(owner)
    , id(edgeId)
    , srcNode(source)
    , dstNode(destination)
    , type(edgeType)
    , camera(viewCamera)
    , oriented(isOriented)
    , selected(false)
    , viewColorSet(false)
    , dimmed(false)
    , viewHidden(false)
    , inDB(false)
    , nameFromEnds(false)
{
    Q_ASSERT_X(type && srcNode.valid() && dstNode.valid(), "Data::Edge::Edge",
               "an edge needs a type and two end nodes");
    // A heap block per edge saved: most files without edge names give every edge such a name.
    nameFromEnds = isNameOfEnds(edgeName, srcNode.get(), dstNode.get());
    if (!nameFromEnds && !edgeName.isNull())
        extraData().name = edgeName;
    edgeColor = type->getSettingsColor();
    // The band itself is worked out when first read (see bandFromEnds): the scene draws
    // bands from arrays of its own, and most edges are never asked for theirs.
    length = (srcNode->getTargetPosition() - dstNode->getTargetPosition()).length();
}

std::atomic<std::uint64_t> Edge::lookChanges{0};

Edge::Extra &Edge::extraData()
{
    if (!extra)
        extra = std::make_unique<Extra>();
    return *extra;
}

Edge::Looks &Edge::looksData() const
{
    if (!looks)
        looks = std::make_unique<Looks>();
    return *looks;
}

void Edge::setViewHidden(bool value)
{
    viewHidden = value;
    lookChanged();
    // The label lives in the scene's group of edge labels: hidden with the edge.
    if (osgText::FadeText *label = getLabelPointer())
        label->setNodeMask(value ? 0u : ~0u);
}

osg::Vec4f Edge::getShownColor() const
{
    if (selected)
        return osg::Vec4f(0, 0, 0, 1);
    const osg::Vec4f own = viewColorSet ? looks->viewColor : edgeColor;
    return dimmed ? dimmedColor(own) : own;
}

Edge::~Edge()
{
    graph = nullptr;
}

float Edge::textureRepeat(float length, float edgeScale)
{
    if (edgeScale == 0.0f)
        return 0.0f;
    const float r = std::trunc(length / (2.0f * edgeScale));
    return std::isfinite(r) ? r : 0.0f;
}

osg::Vec3d Edge::cameraView() const
{
    osg::Vec3d view(0, 0, 1);
    if (camera.valid()) {
        osg::Vec3d eye;
        osg::Vec3d centre;
        osg::Vec3d up;
        camera->getViewMatrixAsLookAt(eye, centre, up, 1.0);
        view = eye - centre;
    }
    return view;
}

float Edge::computeBand(const osg::Vec3f &srcPos, const osg::Vec3f &dstPos, osg::Vec3d view,
                        float edgeScale, osg::Vec3f corners[4], osg::Vec2f texCoords[4])
{
    if (view.length() > 0)
        view.normalize();
    const osg::Vec3d s(srcPos);
    const osg::Vec3d d(dstPos);
    const float bandLength = (srcPos - dstPos).length();

    osg::Vec3d side = (s - d) ^ view;
    if (side.length() > 0)
        side.normalize();
    side *= edgeScale;

    corners[0] = osg::Vec3f(s + side);
    corners[1] = osg::Vec3f(s - side);
    corners[2] = osg::Vec3f(d - side);
    corners[3] = osg::Vec3f(d + side);
    const float r = textureRepeat(bandLength, edgeScale);
    texCoords[0].set(0, 1);
    texCoords[1].set(0, 0);
    texCoords[2].set(r, 0);
    texCoords[3].set(r, 1);
    return bandLength;
}

void Edge::updateCoordinates(osg::Vec3f srcPos, osg::Vec3f dstPos)
{
    updateCoordinates(srcPos, dstPos, cameraView(), edgeScaleSetting(configStore()));
}

void Edge::updateCoordinates(osg::Vec3f srcPos, osg::Vec3f dstPos, osg::Vec3d view, float edgeScale)
{
    sharedBand = nullptr;
    osg::Vec3f corners[4];
    osg::Vec2f texCoords[4];
    length = computeBand(srcPos, dstPos, view, edgeScale, corners, texCoords);
    storeBand(corners, texCoords);

    if (osgText::FadeText *label = getLabelPointer())
        label->setPosition((srcPos + dstPos) * 0.5f);
}

void Edge::shareBand(osg::Vec3Array *corners, osg::Vec2Array *texCoords, float bandLength)
{
    shareArrays(corners, texCoords, nullptr, bandLength);
}

void Edge::shareBand(osg::Vec3Array *corners, osg::FloatArray *repeats, float bandLength)
{
    shareArrays(corners, nullptr, repeats, bandLength);
}

void Edge::shareArrays(osg::Vec3Array *corners, osg::Vec2Array *texCoords, osg::FloatArray *repeats,
                       float bandLength)
{
    length = bandLength;
    const auto holds = [&](const SharedBand &band) {
        return band.corners.get() == corners && band.texCoords.get() == texCoords
               && band.repeats.get() == repeats;
    };
    if (sharedBand.valid() && holds(*sharedBand))
        return;
    // The scene hands every edge of a group the same arrays: the holder made last serves
    // them all.
    thread_local osg::ref_ptr<SharedBand> last;
    if (!last.valid() || !holds(*last)) {
        last = new SharedBand;
        last->corners = corners;
        last->texCoords = texCoords;
        last->repeats = repeats;
    }
    sharedBand = last;
}

float Edge::getLength() const
{
    // The scene rewrites a shared band every frame without telling the edge: its ends are the
    // midpoints of its two short sides.
    osg::ref_ptr<osg::Vec3Array> corners;
    if (!sharedBand.valid() || !sharedBand->corners.lock(corners))
        return length;
    const unsigned int from = static_cast<unsigned int>(std::max(_first, 0));
    if (corners->size() < from + 4)
        return length;
    const osg::Vec3f *c = &(*corners)[from];
    const osg::Vec3d src = (osg::Vec3d(c[0]) + osg::Vec3d(c[1])) * 0.5;
    const osg::Vec3d dst = (osg::Vec3d(c[2]) + osg::Vec3d(c[3])) * 0.5;
    return static_cast<float>((src - dst).length());
}

void Edge::copySharedBand() const
{
    osg::ref_ptr<osg::Vec3Array> corners;
    osg::ref_ptr<osg::Vec2Array> texCoords;
    osg::ref_ptr<osg::FloatArray> repeats;
    const unsigned int from = static_cast<unsigned int>(std::max(_first, 0));
    if (sharedBand.valid() && sharedBand->corners.lock(corners) && corners->size() >= from + 4) {
        if (sharedBand->texCoords.lock(texCoords) && texCoords->size() >= from + 4) {
            storeBand(&(*corners)[from], &(*texCoords)[from]);
            return;
        }
        if (sharedBand->repeats.lock(repeats) && repeats->size() > from / 4) {
            const float r = (*repeats)[from / 4];
            const osg::Vec2f made[4] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {r, 0.0f}, {r, 1.0f}};
            storeBand(&(*corners)[from], made);
            return;
        }
    }
    if (!looks || !looks->coordinates.valid())
        bandFromEnds();
}

void Edge::bandFromEnds() const
{
    // The band updateCoordinates gives for the ends' layout positions now (an edge no longer
    // linked lies at the origin).
    const osg::Vec3f s = srcNode.valid() ? srcNode->getTargetPosition() : osg::Vec3f();
    const osg::Vec3f d = dstNode.valid() ? dstNode->getTargetPosition() : osg::Vec3f();
    osg::Vec3f corners[4];
    osg::Vec2f texCoords[4];
    computeBand(s, d, cameraView(), edgeScaleSetting(configStore()), corners, texCoords);
    storeBand(corners, texCoords);
}

void Edge::storeBand(const osg::Vec3f *corners, const osg::Vec2f *texCoords) const
{
    Looks &own = looksData();
    if (!own.coordinates.valid()) {
        own.coordinates = new osg::Vec3Array(4, corners);
        own.edgeTexCoords = new osg::Vec2Array(4, texCoords);
        return;
    }
    own.coordinates->assign(corners, corners + 4);
    own.edgeTexCoords->assign(texCoords, texCoords + 4);
}

void Edge::setBand(const osg::Vec3f *corners, const osg::Vec2f *texCoords, float bandLength)
{
    sharedBand = nullptr;
    length = bandLength;
    storeBand(corners, texCoords);
}

void Edge::setData(QVector<Data::DataValue> value)
{
    if (!extra && value.isEmpty())
        return;
    extraData().data = std::move(value);
}

void Edge::setGraphMLId(const QString &value)
{
    if (!extra && value.isNull())
        return;
    extraData().graphMLId = value;
}

QString Edge::getLabelText() const
{
    const QString chosen = graph ? graph->labelFor(getData(), false) : QString();
    return chosen.isNull() ? getName() : chosen;
}

osg::ref_ptr<osgText::FadeText> Edge::createLabel(const QString &text)
{
    const QString font = configStore()->getValue("Viewer.Labels.Font");
    // A label of the default font is set up again rather than replaced: a replaced label
    // leaves the render state it shares with every other label by a search of its users,
    // which made relabelling a large graph quadratic.
    osg::ref_ptr<osgText::FadeText> &label = looksData().label;
    if (!label.valid() || label->getFont() || !font.isEmpty())
        label = new osgText::FadeText;
    label->setFadeSpeed(0.03f);
    if (!font.isEmpty())
        label->setFont(font.toStdString());

    label->setText(text.toStdString(), osgText::String::ENCODING_UTF8);
    label->setNodeMask(viewHidden ? 0u : ~0u);
    label->setLineSpacing(0);
    label->setAxisAlignment(osgText::Text::SCREEN);
    setLabelSize(label.get(), type->getScale() * 1.375f);
    label->setDrawMode(osgText::Text::TEXT);
    label->setAlignment(osgText::Text::CENTER_BOTTOM_BASE_LINE);
    if (srcNode.valid() && dstNode.valid())
        label->setPosition((srcNode->getTargetPosition() + dstNode->getTargetPosition()) * 0.5f);
    else
        label->setPosition(osg::Vec3f());
    label->setColor(osg::Vec4f(1, 1, 1, 1));
    return label;
}

void Edge::linkNodes(Data::ElementMap<Data::Edge> *index)
{
    if (index)
        index->insert(id, this);
    if (dstNode.valid())
        dstNode->addEdge(this);
    if (srcNode.valid())
        srcNode->addEdge(this);
}

QString Edge::getName() const
{
    if (nameFromEnds && srcNode.valid() && dstNode.valid())
        return srcNode->getGraphMLId() + dstNode->getGraphMLId();
    return extra ? extra->name : QString();
}

void Edge::unlinkNodes()
{
    // The ends go: a name made from them is kept as it is now.
    if (nameFromEnds) {
        extraData().name = getName();
        nameFromEnds = false;
    }
    // Held across the removals: the end nodes' maps may hold the last references to this.
    osg::ref_ptr<Data::Edge> self = this;
    if (dstNode.valid())
        dstNode->removeEdge(self);
    if (srcNode.valid())
        srcNode->removeEdge(self);
    srcNode = nullptr;
    dstNode = nullptr;
    lookChanged();
}

void Edge::unlinkNodesAndRemoveFromGraph()
{
    if (graph)
        graph->removeEdge(this);
}

Data::Node *Edge::getOtherNode(const Data::Node *node) const
{
    if (node && srcNode.get() == node)
        return dstNode.get();
    if (node && dstNode.get() == node)
        return srcNode.get();
    return nullptr;
}

} // namespace Data
