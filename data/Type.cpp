#include "data/Type.h"

#include "app/ConfigStore.h"
#include "data/NodeDrawables.h"
#include "viewer/TextureLibrary.h"

namespace Data {

Type::Type(qlonglong typeId, const QString &typeName, Data::Graph *owner,
           QMap<QString, QString> *typeSettings)
    : graph(owner)
    , id(typeId)
    , name(typeName)
    , settings(typeSettings ? typeSettings : new QMap<QString, QString>(defaultSettings()))
{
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
    stateSet = nullptr;
}

osg::ref_ptr<osg::StateSet> Type::getStateSet()
{
    if (!stateSet.valid())
        stateSet = createStateSet(this);
    return stateSet;
}

} // namespace Data
