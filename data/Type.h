#pragma once

#include <QMap>
#include <QString>

#include <osg/StateSet>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include <memory>

namespace Data {

class Graph;

// A kind of node or edge with its appearance settings ("textureFile", "scale", "color.R",
// "color.G", "color.B", "color.A") and the texture and scale derived from them.
// Created and owned by its graph.
class Type
{
public:
    // Takes ownership of settings; null settings give the default settings (scale and
    // texture from the configuration, opaque yellow). Loads the texture at once.
    Type(qlonglong id, const QString &name, Data::Graph *graph,
         QMap<QString, QString> *settings = nullptr);
    // Virtual so that a meta type deleted through a Type pointer is destroyed whole.
    virtual ~Type();

    Type(const Type &) = delete;
    Type &operator=(const Type &) = delete;

    // Re-derives texture and scale from the settings (after the options dialog edited them).
    void loadConfig();

    qlonglong getId() const { return id; }
    QString getName() const { return name; }
    bool isMeta() const { return meta; }
    bool isInDB() const { return inDB; }
    void setIsInDB(bool value) { inDB = value; }
    Data::Graph *getGraph() const { return graph; }
    // The type's own settings map; edits show at the next loadConfig().
    QMap<QString, QString> *getSettings() const { return settings.get(); }
    // Null when the "textureFile" setting is empty.
    osg::ref_ptr<osg::Texture2D> getTexture() const { return texture; }
    float getScale() const { return scale; }
    // The render state of this type's node squares (Data::createStateSet of this type),
    // built on first use and shared by all its nodes: one state for the renderer to sort
    // by instead of one per node. Built anew after loadConfig or resetStateSet.
    osg::ref_ptr<osg::StateSet> getStateSet();
    // Drops the shared render state, so that the next getStateSet builds it from the
    // current texture (the scene calls it when the settings are re-read).
    void resetStateSet() { stateSet = nullptr; }

    // The settings a type gets when created without any.
    static QMap<QString, QString> defaultSettings();

protected:
    bool inDB = false;
    // Set only by the meta type's constructor.
    bool meta = false;

private:
    Data::Graph *graph;
    qlonglong id;
    QString name;
    std::unique_ptr<QMap<QString, QString>> settings;
    osg::ref_ptr<osg::Texture2D> texture;
    float scale = 0.0f;
    osg::ref_ptr<osg::StateSet> stateSet;
};

} // namespace Data
