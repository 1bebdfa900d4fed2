/*
 * Turns a type's string settings into what the renderer uses, and keeps the results so that the
 * type's nodes share them. Texture and scale are derived at once in loadConfig, while state sets,
 * square arrays and the parsed colour wait for their first use. loadConfig drops the parts that
 * depend on texture or scale, and the colour notices edits of the map by itself. The lazy getters
 * take no lock, so prepareShared has to run before several threads use them.
 */
#include "data/Type.h"

#include "app/ConfigStore.h"
#include "data/NodeDrawables.h"
#include "viewer/TextureLibrary.h"

#include <osg/BufferObject>

#include <cmath>

namespace Data {

Type::Type(qlonglong typeId, const QString &typeName, Data::Graph *owner,
           QMap<QString, QString> *typeSettings)
    : graph(owner)
    , id(typeId)
    , name(typeName)
    , settings(typeSettings ? typeSettings : new QMap<QString, QString>(defaultSettings()))
{
    // Reads the settings map, so it runs in the body, after the initializers have given settings a
    // map in either case.
    loadConfig();
}

Type::~Type() = default;

QMap<QString, QString> Type::defaultSettings()
{
    App::ConfigStore *conf = App::ConfigStore::getInstance();
    QMap<QString, QString> defaults;
    defaults.insert("scale", conf->getValue("Viewer.Textures.DefaultNodeScale"));
    defaults.insert("textureFile", conf->getValue("Viewer.Textures.Node"));
    defaults.insert("color.R", "1");
    defaults.insert("color.G", "1");
    defaults.insert("color.B", "0");
    defaults.insert("color.A", "1");
    return defaults;
}

void Type::loadConfig()
{
    texture = Vwr::TextureLibrary::loadTexture(settings->value("textureFile"));
    // A finite value or 0: a NaN scale would poison every vertex of the type's nodes.
    scale = App::toFiniteFloat(settings->value("scale"));
    // Both were built from the old texture or scale, so the next getter call makes new ones.
    // Texture coordinates and the outline state take neither as input and stay.
    stateSet = nullptr;
    squareCorners = nullptr;
}

osg::ref_ptr<osg::StateSet> Type::getStateSet()
{
    if (!stateSet.valid())
        stateSet = createStateSet(this);
    return stateSet;
}

} // namespace Data

namespace Data {

void Type::resetStateSet()
{
    if (!stateSet.valid())
        return;
    const osg::ref_ptr<osg::StateSet> fresh = createStateSet(this);
    // merge only adds or overrides, so without clear a texture that the fresh state no longer has
    // would remain.
    stateSet->clear();
    stateSet->merge(*fresh);
    stateSet->setRenderingHint(fresh->getRenderingHint());
}

osg::ref_ptr<osg::StateSet> Type::getOutlineStateSet()
{
    if (!outlineStateSet.valid())
        outlineStateSet = createStateSet(nullptr);
    return outlineStateSet;
}

namespace {

// A buffer object of its own and the per-vertex binding, set now so that no geometry taking
// the array has to set them.
template <typename ArrayType> void makeShareable(ArrayType *array)
{
    array->setBinding(osg::Array::BIND_PER_VERTEX);
    array->setVertexBufferObject(new osg::VertexBufferObject);
}

} // namespace

osg::Vec3Array *Type::getSquareCorners()
{
    if (!squareCorners.valid()) {
        squareCorners = Data::squareCorners(scale);
        makeShareable(squareCorners.get());
    }
    // The type keeps the reference: a caller that needs the array past the next loadConfig must
    // hold its own.
    return squareCorners.get();
}

osg::Vec2Array *Type::getSquareTexCoords()
{
    if (!squareTexCoords.valid()) {
        squareTexCoords = Data::squareTexCoords();
        makeShareable(squareTexCoords.get());
    }
    return squareTexCoords.get();
}

osg::Vec4Array *Type::getSquareColors()
{
    const osg::Vec4f color = getSettingsColor();
    if (!squareColors.valid() || squareColors->front() != color)
        squareColors = Data::sharedOverallColor(color);
    return squareColors.get();
}

void Type::prepareShared()
{
    // A later loadConfig empties the state set and corners again, so this must be repeated before
    // threads start.
    getStateSet();
    getSquareCorners();
    getSquareTexCoords();
    getSettingsColor();
    getSquareColors();
}

osg::Vec4f Type::getSettingsColor() const
{
    // The copy shares its data with the map until an insert detaches the map, so an unchanged map
    // costs one pointer comparison instead of four lookups and parses.
    if (!settingsColorValid || !settings->isSharedWith(colorSource)) {
        colorSource = *settings;
        settingsColor = osg::Vec4f(App::toFiniteFloat(settings->value(QStringLiteral("color.R"))),
                                   App::toFiniteFloat(settings->value(QStringLiteral("color.G"))),
                                   App::toFiniteFloat(settings->value(QStringLiteral("color.B"))),
                                   App::toFiniteFloat(settings->value(QStringLiteral("color.A"))));
        settingsColorValid = true;
    }
    return settingsColor;
}

void Type::setSettingsColor(const osg::Vec4f &color)
{
    // Nine digits give every float back exactly.
    const auto text = [](float value) {
        // For example 0.1f is written as "0.100000001", which reads back as the same float; a NaN
        // or infinity is written as "0".
        return QString::number(double(std::isfinite(value) ? value : 0.0f), 'g', 9);
    };
    settings->insert(QStringLiteral("color.R"), text(color.r()));
    settings->insert(QStringLiteral("color.G"), text(color.g()));
    settings->insert(QStringLiteral("color.B"), text(color.b()));
    settings->insert(QStringLiteral("color.A"), text(color.a()));
    settingsColorChanged = true;
}

} // namespace Data
