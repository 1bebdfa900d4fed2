#pragma once

#include <QMap>
#include <QString>

#include <osg/Array>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osg/Vec4f>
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
    // by instead of one per node. Built anew after loadConfig; refilled by resetStateSet.
    osg::ref_ptr<osg::StateSet> getStateSet();
    // Builds the shared render state again from the current texture (the scene calls it
    // when the settings are re-read). The state set object stays: its nodes keep it, and
    // moving each square of a large type onto a new shared state set cost a search of the
    // old one's list of users per square.
    void resetStateSet();
    // The untextured render state of this type's fixed-node outlines, built on first use and
    // shared by them (Data::createStateSet without a type).
    osg::ref_ptr<osg::StateSet> getOutlineStateSet();
    // Vertex and texture coordinate arrays of the squares of this type's nodes, made on first
    // use for the current scale and shared by the squares (never changed in place). They come
    // with their binding and buffer object, so that a geometry taking them changes nothing in
    // them (nodes may be made on several threads, see Graph::addNodes).
    osg::Vec3Array *getSquareCorners();
    osg::Vec2Array *getSquareTexCoords();
    // The colour array (getSettingsColor, bound overall) that this type's squares share while
    // they show that colour; a new one once the colour changed, never changed in place.
    osg::Vec4Array *getSquareColors();
    // Makes every part that this type's nodes and edges share and build lazily (render state,
    // square arrays, parsed colour), so that nodes and edges can then be made on several
    // threads at once.
    void prepareShared();
    // "color.R", "color.G", "color.B", "color.A" of the settings as floats (0 for a missing
    // or malformed component). Parsed once and again only after the settings map changed.
    osg::Vec4f getSettingsColor() const;
    // Gives the settings the colour's four components (the nodes and edges that exist keep
    // their own colours) and marks the colour as the user's: a reader of a saved file gives
    // the type its own colour again, so the elements' colours must be saved with them.
    void setSettingsColor(const osg::Vec4f &color);
    // Whether setSettingsColor changed the colour since the type was made.
    bool isSettingsColorChanged() const { return settingsColorChanged; }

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
    osg::ref_ptr<osg::StateSet> outlineStateSet;
    osg::ref_ptr<osg::Vec3Array> squareCorners;
    osg::ref_ptr<osg::Vec2Array> squareTexCoords;
    osg::ref_ptr<osg::Vec4Array> squareColors;
    // The settings as they were when settingsColor was parsed: an edit of the map detaches
    // it from this copy, which tells that the colour must be parsed again.
    mutable QMap<QString, QString> colorSource;
    mutable osg::Vec4f settingsColor;
    mutable bool settingsColorValid = false;
    bool settingsColorChanged = false;
};

} // namespace Data
