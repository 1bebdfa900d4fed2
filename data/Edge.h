#pragma once

#include "data/AttributeKey.h"
#include "data/ElementData.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <osg/Array>
#include <osg/Camera>
#include <osg/PrimitiveSet>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <osgText/FadeText>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Data {

class Graph;
class Node;
class Type;
template <typename T> class ElementMap;

// One connection between two nodes and the quad primitive that draws it: a flat band
// between its end points turned toward the camera. The scene copies coordinates and
// texture coordinates into shared arrays and sets the first index to the edge's slot.
// Built and updated on the GUI thread; the layout thread only reads the end nodes.
class Edge : public osg::DrawArrays
{
public:
    // The band follows from the end nodes' layout positions (see getCoordinates). Normally
    // called by Graph::addEdge only, which then links the edge to both ends.
    Edge(qlonglong id, const QString &name, Data::Graph *graph, osg::ref_ptr<Data::Node> srcNode,
         osg::ref_ptr<Data::Node> dstNode, Data::Type *type, bool oriented, int pos = 0,
         osg::ref_ptr<osg::Camera> camera = nullptr);

    // Rebuilds the four corners (s + side, s - side, d - side, d + side) and texture
    // coordinates, the texture repeating length / (2 * "Viewer.Textures.EdgeScale") times
    // (0 when the scale is 0); moves the label to the midpoint.
    void updateCoordinates(osg::Vec3f srcPos, osg::Vec3f dstPos);
    // The same with the view direction (eye - centre, need not be normalised; zero means
    // none) and "Viewer.Textures.EdgeScale" given by the caller, who works them out once
    // per frame instead of once per edge. The edge's own camera is not consulted.
    void updateCoordinates(osg::Vec3f srcPos, osg::Vec3f dstPos, osg::Vec3d viewDirection,
                           float edgeScale);

    // Takes the band the caller (the scene, which computes all bands of a frame in one
    // pass) wrote at this edge's first index of corners and texCoords: the edge's own
    // arrays copy it from there when they are next read, and the length is set now.
    // updateCoordinates makes the edge compute its own band again.
    void shareBand(osg::Vec3Array *corners, osg::Vec2Array *texCoords, float bandLength);
    // The same for a scene that keeps no texture coordinates of its bands, only each band's
    // repeat count (see textureRepeat) at this edge's first index / 4 of repeats: the edge's
    // texture coordinates are made from it.
    void shareBand(osg::Vec3Array *corners, osg::FloatArray *repeats, float bandLength);
    // A hint for loops over many edges: asks the memory system early for the fields the
    // scene reads and writes every frame. Nothing changes.
    void prefetchFrameFields() const
    {
        __builtin_prefetch(&_first);
        __builtin_prefetch(&srcNode);
        __builtin_prefetch(&edgeColor);
    }
    // Copies a band into the edge's own arrays at once and sets the length.
    void setBand(const osg::Vec3f *corners, const osg::Vec2f *texCoords, float bandLength);

    // The label at the midpoint of the end nodes' layout positions: a new one replacing the
    // old, except that a label of the default font is set up again in place.
    osg::ref_ptr<osgText::FadeText> createLabel(const QString &text);

    void setCamera(osg::ref_ptr<osg::Camera> value)
    {
        camera = value;
        lookChanged();
    }
    osg::ref_ptr<osg::Camera> getCamera() const { return camera; }
    // The camera without touching its reference count, for loops over every edge of a
    // frame (a count shared by all edges is one contended atomic per edge otherwise).
    const osg::Camera *getCameraPointer() const { return camera.get(); }
    osgText::FadeText *getLabelPointer() const { return looks ? looks->label.get() : nullptr; }

    // Enters the edge in index under its id and in both end nodes.
    void linkNodes(Data::ElementMap<Data::Edge> *index);
    // Leaves both end nodes and drops them (both become null). Idempotent.
    void unlinkNodes();
    // Graph::removeEdge of the owning graph (which unlinks unless the database refuses).
    void unlinkNodesAndRemoveFromGraph();

    qlonglong getId() const { return id; }
    // The name given at creation. A name that is just the GraphML ids of the two ends, as
    // a file without names gives, is not stored but made from the ends when asked for (so it
    // follows a later Node::setGraphMLId of an end while the edge is linked).
    QString getName() const;
    // The element's data elements in document order (see Graph::getAttributeKeys).
    const QVector<Data::DataValue> &getData() const
    {
        return extra ? extra->data : Data::ElementData::none();
    }
    void setData(QVector<Data::DataValue> value);
    // The "id" attribute of the GraphML edge element the edge was read from; null when it had
    // none or the edge was made otherwise.
    QString getGraphMLId() const { return extra ? extra->graphMLId : QString(); }
    void setGraphMLId(const QString &value);
    // The text its label shows: the graph's label attribute (Graph::labelFor) when the data
    // has one, else the name.
    QString getLabelText() const;
    Data::Type *getType() const { return type; }
    Data::Graph *getGraph() const { return graph; }
    // Null after unlinkNodes.
    const osg::ref_ptr<Data::Node> &getSrcNode() const { return srcNode; }
    const osg::ref_ptr<Data::Node> &getDstNode() const { return dstNode; }
    // The end that is not node (the source for a self-loop); null when node is no end.
    Data::Node *getOtherNode(const Data::Node *node) const;
    bool isOriented() const { return oriented; }
    // The distance between the band's ends: for a band the scene shares, the ends it drew last.
    float getLength() const;
    bool isSelected() const { return selected; }
    void setSelected(bool value)
    {
        selected = value;
        lookChanged();
    }
    bool isInDB() const { return inDB; }
    void setIsInDB(bool value) { inDB = value; }
    // The band's four corners and texture coordinates: copied from the shared band when there
    // is one (see shareBand), else the band last given (updateCoordinates, setBand), else the
    // band of the end nodes' layout positions at the first call. The arrays are made on the
    // first call.
    osg::ref_ptr<osg::Vec3Array> getCoordinates() const
    {
        copySharedBand();
        return looks->coordinates;
    }
    osg::ref_ptr<osg::Vec2Array> getEdgeTexCoords() const
    {
        copySharedBand();
        return looks->edgeTexCoords;
    }
    osg::Vec4f getEdgeColor() const { return edgeColor; }
    void setEdgeColor(const osg::Vec4f &value)
    {
        edgeColor = value;
        lookChanged();
    }
    // Scene views: another colour, dimmed or not drawn at all, without changing the edge's
    // own colour. The scene reads them every frame; a hidden edge is neither drawn nor picked.
    void setViewColor(const osg::Vec4f &value)
    {
        looksData().viewColor = value;
        viewColorSet = true;
        lookChanged();
    }
    void clearViewColor()
    {
        viewColorSet = false;
        lookChanged();
    }
    bool hasViewColor() const { return viewColorSet; }
    // The view colour; meaningful only while hasViewColor.
    osg::Vec4f getViewColor() const { return looks ? looks->viewColor : osg::Vec4f(); }
    void setDimmed(bool value)
    {
        dimmed = value;
        lookChanged();
    }
    bool isDimmed() const { return dimmed; }
    void setViewHidden(bool value);
    bool isViewHidden() const { return viewHidden; }
    // Black when selected, else the view colour or the own colour, faded when dimmed.
    osg::Vec4f getShownColor() const;
    osg::ref_ptr<osgText::FadeText> getLabel() const { return getLabelPointer(); }

    // Repeat count of the texture along a band of this length: the whole part of
    // length / (2 * edgeScale), 0 when edgeScale is 0 or the result is not finite.
    static float textureRepeat(float length, float edgeScale);

    // Grows whenever any edge's colour, selection, view state, camera or ends change (on any
    // thread): a scene that keeps what its edges look like reads the edges again only after
    // it moved, not every frame.
    static std::uint64_t lookVersion() { return lookChanges.load(std::memory_order_acquire); }

protected:
    ~Edge() override;

private:
    static void lookChanged() { lookChanges.fetch_add(1, std::memory_order_acq_rel); }
    static std::atomic<std::uint64_t> lookChanges;

    // Brings the arrays up to date with the shared band; without one, makes them from the
    // ends when they do not exist yet.
    void copySharedBand() const;
    void bandFromEnds() const;
    // Stores a band in the arrays, made when they do not exist yet.
    void storeBand(const osg::Vec3f *corners, const osg::Vec2f *texCoords) const;
    void shareArrays(osg::Vec3Array *corners, osg::Vec2Array *texCoords, osg::FloatArray *repeats,
                     float bandLength);
    // The view direction of the edge's camera; +z without one.
    osg::Vec3d cameraView() const;
    // The band of updateCoordinates into corners and texCoords; returns its length.
    static float computeBand(const osg::Vec3f &srcPos, const osg::Vec3f &dstPos, osg::Vec3d view,
                             float edgeScale, osg::Vec3f corners[4], osg::Vec2f texCoords[4]);

private:
    // What some edges have from their file: data, a GraphML id, a stored name.
    struct Extra : Data::ElementData
    {
        QString name;
    };
    // What few edges need once shown otherwise: a view colour, a label, and arrays of their
    // own band (picked edges).
    struct Looks
    {
        osg::Vec4f viewColor;
        osg::ref_ptr<osgText::FadeText> label;
        osg::ref_ptr<osg::Vec3Array> coordinates;
        osg::ref_ptr<osg::Vec2Array> edgeTexCoords;
    };
    // The scene's arrays a band is shared through (see shareBand): one for all edges that
    // share the same arrays, so that an edge holds one reference instead of two observers.
    struct SharedBand : osg::Referenced
    {
        osg::observer_ptr<osg::Vec3Array> corners;
        // One of the two: four texture coordinates per band, or a repeat count per band.
        osg::observer_ptr<osg::Vec2Array> texCoords;
        osg::observer_ptr<osg::FloatArray> repeats;
    };
    // extra and looks, made when first needed.
    Extra &extraData();
    Looks &looksData() const;

    Data::Graph *graph;
    qlonglong id;
    // Both null while there is nothing of theirs; looks is mutable for the band arrays the
    // const getters make.
    std::unique_ptr<Extra> extra;
    mutable std::unique_ptr<Looks> looks;
    osg::ref_ptr<Data::Node> srcNode;
    osg::ref_ptr<Data::Node> dstNode;
    Data::Type *type;
    osg::ref_ptr<osg::Camera> camera;
    // The scene's arrays holding this edge's band at its first index (see shareBand).
    osg::ref_ptr<SharedBand> sharedBand;
    osg::Vec4f edgeColor;
    float length = 0.0f;
    // One bit each; every edge's are written by one thread at a time (the GUI thread, or
    // the builder or releaser of that edge).
    bool oriented : 1;
    bool selected : 1;
    bool viewColorSet : 1;
    bool dimmed : 1;
    bool viewHidden : 1;
    bool inDB : 1;
    // The name is the ends' GraphML ids one after the other (see getName); no name is stored.
    bool nameFromEnds : 1;
};

} // namespace Data
