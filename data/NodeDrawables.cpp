#include "data/NodeDrawables.h"

#include "app/ConfigStore.h"
#include "data/Type.h"

#include <osg/CullFace>
#include <osg/Depth>
#include <osg/LineWidth>
#include <osg/PrimitiveSet>
#include <osgText/Text>

#include <algorithm>

namespace Data {

osg::ref_ptr<osg::StateSet> createStateSet(Data::Type *type)
{
    osg::ref_ptr<osg::StateSet> stateSet = new osg::StateSet;
    stateSet->setDataVariance(osg::Object::DYNAMIC);
    stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    if (type) {
        osg::ref_ptr<osg::Texture2D> texture = type->getTexture();
        if (texture.valid())
            stateSet->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
    }
    stateSet->setMode(GL_BLEND, osg::StateAttribute::ON);
    stateSet->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    stateSet->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);

    // Attaching the depth attribute with its modes turns the depth test on again: nodes are
    // tested against the depth buffer but, being transparent, never write to it.
    osg::ref_ptr<osg::Depth> depth = new osg::Depth(osg::Depth::LESS, 0.0, 1.0, false);
    stateSet->setAttributeAndModes(depth.get(), osg::StateAttribute::ON);

    osg::ref_ptr<osg::CullFace> cullFace = new osg::CullFace(osg::CullFace::BACK);
    stateSet->setAttributeAndModes(cullFace.get(), osg::StateAttribute::ON);
    return stateSet;
}

osg::ref_ptr<osg::Vec3Array> squareCorners(float h)
{
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    corners->reserve(5);
    corners->push_back(osg::Vec3f(-h, -h, 0));
    corners->push_back(osg::Vec3f(h, -h, 0));
    corners->push_back(osg::Vec3f(h, h, 0));
    corners->push_back(osg::Vec3f(-h, h, 0));
    return corners;
}

osg::ref_ptr<osg::Vec2Array> squareTexCoords()
{
    osg::ref_ptr<osg::Vec2Array> texCoords = new osg::Vec2Array;
    texCoords->reserve(4);
    texCoords->push_back(osg::Vec2f(0, 0));
    texCoords->push_back(osg::Vec2f(1, 0));
    texCoords->push_back(osg::Vec2f(1, 1));
    texCoords->push_back(osg::Vec2f(0, 1));
    return texCoords;
}

namespace {

void setOverallColor(osg::Geometry *geometry, const osg::Vec4f &color)
{
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    colors->push_back(color);
    // One colour for the whole drawable needs no index array in this OSG version.
    geometry->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
}

} // namespace

osg::ref_ptr<osg::Geometry> createNodeGeometry(float scale, osg::ref_ptr<osg::StateSet> stateSet)
{
    return createNodeGeometry(stateSet, squareCorners(scale).get(), squareTexCoords().get());
}

osg::ref_ptr<osg::Vec4Array> sharedOverallColor(const osg::Vec4f &color)
{
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array(1, &color);
    // Set now, so that no geometry taking the array writes to it.
    colors->setBinding(osg::Array::BIND_OVERALL);
    return colors;
}

osg::ref_ptr<osg::Geometry> createNodeGeometry(osg::ref_ptr<osg::StateSet> stateSet,
                                               osg::Vec3Array *corners, osg::Vec2Array *texCoords,
                                               osg::Vec4Array *colors)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseDisplayList(false);
    // Shared arrays are written to only when not yet set up for sharing: the setters set the
    // binding only when it is undefined and add a buffer object only when there is none
    // (the list setter sets no binding at all).
    if (corners->getBinding() != osg::Array::BIND_PER_VERTEX)
        corners->setBinding(osg::Array::BIND_PER_VERTEX);
    if (texCoords->getBinding() != osg::Array::BIND_PER_VERTEX)
        texCoords->setBinding(osg::Array::BIND_PER_VERTEX);
    geometry->setVertexArray(corners);
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::QUADS, 0, 4));
    geometry->setTexCoordArrayList(osg::Geometry::ArrayList{texCoords});
    // A colour array of its own per square cost about a tenth of a node.
    if (colors && colors->getBinding() == osg::Array::BIND_OVERALL && colors->size() == 1)
        geometry->setColorArray(colors);
    else
        setOverallColor(geometry.get(), osg::Vec4f(1, 1, 1, 1));
    if (stateSet.valid())
        geometry->setStateSet(stateSet.get());
    return geometry;
}

osg::ref_ptr<osg::Geometry> createSquare(float scale, osg::ref_ptr<osg::StateSet> stateSet)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> corners = squareCorners(scale);
    corners->push_back(corners->front());
    geometry->setVertexArray(corners.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINE_STRIP, 0, 5));
    setOverallColor(geometry.get(), osg::Vec4f(1, 0, 0, 0.5f));
    geometry->setStateSet(stateSet.get());
    return geometry;
}

void setLabelSize(osgText::Text *label, float objectSize)
{
    // Pixel sizes outside these stay unreadable or cover the view.
    constexpr int smallest = 6;
    constexpr int largest = 96;
    const int pixels =
        App::ConfigStore::getInstance()->getValue("Viewer.Labels.ScreenSize").toInt();
    if (pixels > 0) {
        label->setCharacterSizeMode(osgText::Text::SCREEN_COORDS);
        label->setCharacterSize(float(std::clamp(pixels, smallest, largest)), 1.0f);
    } else {
        label->setCharacterSizeMode(osgText::Text::OBJECT_COORDS);
        label->setCharacterSize(objectSize, 1.0f);
    }
}

bool selectionColor(osg::Vec4f &color)
{
    App::ConfigStore *store = App::ConfigStore::getInstance();
    const QString prefix = QStringLiteral("Viewer.Display.SelectionColor.");
    const QString r = store->getValue(prefix + QLatin1Char('R'));
    const QString g = store->getValue(prefix + QLatin1Char('G'));
    const QString b = store->getValue(prefix + QLatin1Char('B'));
    const QString a = store->getValue(prefix + QLatin1Char('A'));
    if (r.isEmpty() && g.isEmpty() && b.isEmpty() && a.isEmpty())
        return false;
    color.set(App::toFiniteFloat(r), App::toFiniteFloat(g), App::toFiniteFloat(b),
              a.isEmpty() ? 1.0f : App::toFiniteFloat(a));
    return true;
}

namespace {

// The marker lies this much (times the node's scale) outside the square.
const float selectionMarkerGrowth = 1.35f;

osg::ref_ptr<osg::Vec3Array> markerCorners(float scale)
{
    osg::ref_ptr<osg::Vec3Array> corners = squareCorners(scale * selectionMarkerGrowth);
    corners->push_back(corners->front());
    return corners;
}

} // namespace

osg::ref_ptr<osg::Geometry> createSelectionMarker(float scale, const osg::Vec4f &color)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setUseDisplayList(false);
    geometry->setVertexArray(markerCorners(scale).get());
    geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINE_STRIP, 0, 5));
    setOverallColor(geometry.get(), color);
    osg::ref_ptr<osg::StateSet> stateSet = createStateSet(nullptr);
    stateSet->setAttributeAndModes(new osg::LineWidth(3.0f), osg::StateAttribute::ON);
    geometry->setStateSet(stateSet.get());
    return geometry;
}

void refreshSelectionMarker(osg::Geometry *marker, float scale, const osg::Vec4f &color)
{
    marker->setVertexArray(markerCorners(scale).get());
    setOverallColor(marker, color);
    marker->dirtyBound();
}

namespace {

// Everything of a node label but its font.
void setLabelLook(osgText::FadeText *label, float scale, const QString &text)
{
    const float size = scale * 1.375f;
    label->setFadeSpeed(0.03f);
    label->setText(text.toStdString(), osgText::String::ENCODING_UTF8);
    label->setLineSpacing(0);
    label->setAxisAlignment(osgText::Text::SCREEN);
    setLabelSize(label, size);
    label->setDrawMode(osgText::Text::TEXT);
    label->setAlignment(osgText::Text::CENTER_BOTTOM_BASE_LINE);
    label->setPosition(osg::Vec3f(0, size, 0));
    label->setColor(osg::Vec4f(1, 1, 1, 1));
}

} // namespace

osg::ref_ptr<osgText::FadeText> createLabel(float scale, const QString &text)
{
    osg::ref_ptr<osgText::FadeText> label = new osgText::FadeText;
    const QString font = App::ConfigStore::getInstance()->getValue("Viewer.Labels.Font");
    if (!font.isEmpty())
        label->setFont(font.toStdString());
    setLabelLook(label.get(), scale, text);
    return label;
}

bool refreshLabel(osgText::FadeText *label, float scale, const QString &text)
{
    if (!label || label->getFont()
        || !App::ConfigStore::getInstance()->getValue("Viewer.Labels.Font").isEmpty())
        return false;
    setLabelLook(label, scale, text);
    return true;
}

void refreshNodeGeometry(osg::Geometry *geometry, osg::StateSet *stateSet, osg::Vec3Array *corners,
                         osg::Vec2Array *texCoords)
{
    if (geometry->getVertexArray() != corners)
        geometry->setVertexArray(corners);
    if (geometry->getTexCoordArray(0) != texCoords)
        geometry->setTexCoordArrayList(osg::Geometry::ArrayList{texCoords});
    if (stateSet)
        geometry->setStateSet(stateSet);
}

void refreshSquare(osg::Geometry *geometry, float scale)
{
    osg::ref_ptr<osg::Vec3Array> corners = squareCorners(scale);
    corners->push_back(corners->front());
    geometry->setVertexArray(corners.get());
}

void setDrawableColor(osg::Geode *geode, unsigned int index, const osg::Vec4f &color)
{
    if (!geode || index >= geode->getNumDrawables())
        return;
    osg::Geometry *geometry = dynamic_cast<osg::Geometry *>(geode->getDrawable(index));
    if (!geometry)
        return;
    osg::Vec4Array *colors = dynamic_cast<osg::Vec4Array *>(geometry->getColorArray());
    if (!colors)
        return;
    if (colors->size() == 1 && colors->front() == color)
        return;
    // Shared with other squares (or held elsewhere): changing it would recolour them all.
    if (colors->referenceCount() > 1) {
        setOverallColor(geometry, color);
        return;
    }
    if (!colors->empty())
        colors->pop_back();
    colors->push_back(color);
    colors->dirty();
}

osg::Vec4f dimmedColor(const osg::Vec4f &color)
{
    // A quarter of the colour over a mid grey, at a sixth of its opacity: still there to
    // see the shape of the graph, but no longer competing with what stays lit.
    const float keep = 0.25f;
    const float grey = 0.5f * (1.0f - keep);
    return osg::Vec4f(color.r() * keep + grey, color.g() * keep + grey, color.b() * keep + grey,
                      color.a() / 6.0f);
}

} // namespace Data
