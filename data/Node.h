#pragma once

#include "data/AtomicVec3f.h"
#include "data/AttributeKey.h"
#include "data/ElementData.h"
#include "data/NodeEdges.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>
#include <osgText/FadeText>

#include <atomic>
#include <memory>

namespace Data {

class Edge;
class Graph;
class Type;

// One vertex of a graph and the scene-graph leaf that draws it: drawable 0 is its
// textured square (made only when the node is drawn on its own, for a graph drawn in
// batches); the label and the fixed-node outline are attached on demand.
//
// Threads: targetPosition, force, velocity and fixed are read and written by the layout
// thread and the GUI thread at once; they are lock-free atomics behind by-value accessors.
// Everything else, drawables included, belongs to the GUI thread.
class Node : public osg::Geode
{
public:
    // position is the layout position; the drawn position starts at position times
    // "Viewer.Display.NodeDistanceScale". Normally called by Graph::addNode only.
    Node(qlonglong id, const QString &name, Data::Type *type, Data::Graph *graph,
         const osg::Vec3f &position);
    // Tag of the constructor below.
    struct SharedStateLater
    {};
    // The same node for builders that make many nodes on several threads at once
    // (Graph::addNodes): drawable 0 gets the render state it shares with the type's other
    // squares only in attachSharedState, called on the GUI thread once the threads are done.
    // The type's shared parts must exist beforehand (Type::prepareShared).
    Node(qlonglong id, const QString &name, Data::Type *type, Data::Graph *graph,
         const osg::Vec3f &position, SharedStateLater);
    // Tag of the constructor below.
    struct WithoutSquare
    {};
    // The same node without drawable 0, for graphs drawn in batches (see Graph::addNodes),
    // where the batch draws the square: buildSquareDrawable makes it when the node is drawn
    // on its own. Safe on several threads at once, like the constructor above.
    Node(qlonglong id, const QString &name, Data::Type *type, Data::Graph *graph,
         const osg::Vec3f &position, WithoutSquare);
    // Gives drawable 0 the type's shared render state (see above); nothing without one.
    void attachSharedState();
    // Whether drawable 0 is the node's square (false for a node made WithoutSquare until
    // buildSquareDrawable).
    bool hasSquareDrawable() const { return squareDrawable; }
    // Makes the square (in the shown colour, with the type's render state) and inserts it as
    // drawable 0 when the node has none. GUI thread.
    void buildSquareDrawable();

    // With calculateNew, first moves the drawn position the fraction interpolationSpeed
    // (1 without interpolation) toward the scaled layout position. GUI thread.
    osg::Vec3f getCurrentPosition(bool calculateNew = false, float interpolationSpeed = 1.0f);
    // The same with "Viewer.Display.NodeDistanceScale" read by the caller, once per frame
    // rather than once per node.
    osg::Vec3f getCurrentPosition(bool calculateNew, float interpolationSpeed,
                                  float nodeDistanceScale);
    void setCurrentPosition(const osg::Vec3f &position) { currentPosition = position; }
    // Puts the node at a layout position it starts from: the layout keeps it instead of
    // giving the node a random start (FRAlgorithm::GiveStartPositions).
    void setStartPosition(const osg::Vec3f &position);
    bool hasStartPosition() const { return startPositionGiven; }

    osg::Vec3f getTargetPosition() const { return targetPosition.load(); }
    void setTargetPosition(const osg::Vec3f &position) { targetPosition.store(position); }
    osg::Vec3f getForce() const { return force.load(); }
    void setForce(const osg::Vec3f &value) { force.store(value); }
    osg::Vec3f getVelocity() const { return velocity.load(); }
    void setVelocity(const osg::Vec3f &value) { velocity.store(value); }
    bool isFixed() const { return fixed.load(std::memory_order_relaxed); }
    // The flag only; attaching the outline (getSquare) is the caller's business.
    void setFixed(bool value) { fixed.store(value, std::memory_order_relaxed); }

    // Selected: drawn black, or, with "Viewer.Display.SelectionColor" set, in its own colour
    // inside a marker of that colour. The own colour comes back when unselected.
    void setSelected(bool value);
    bool isSelected() const { return selected; }
    // Stored at once, shown at once unless the node is selected and drawn black.
    void setColor(const osg::Vec4f &value);
    osg::Vec4f getColor() const { return color; }
    // Scene views (colour by attribute, neighbour highlight) show another colour or dim the
    // node without changing its own colour; the selection's black still comes first.
    void setViewColor(const osg::Vec4f &value);
    void clearViewColor();
    bool hasViewColor() const { return viewColorSet; }
    // The view colour; meaningful only while hasViewColor.
    osg::Vec4f getViewColor() const { return looks ? looks->viewColor : osg::Vec4f(); }
    void setDimmed(bool value);
    bool isDimmed() const { return dimmed; }
    // What the square is drawn with now: black when selected, else the view colour or the
    // own colour, faded when dimmed.
    osg::Vec4f getShownColor() const;
    // Attaches (once) or detaches the label drawable.
    void showLabel(bool visible);
    // Rebuilds square, outline and label from the type's current scale and texture,
    // keeping which of them are attached.
    void reloadConfig();

    // Incident edges by id; kept by the edges themselves (Edge::linkNodes/unlinkNodes).
    void addEdge(osg::ref_ptr<Data::Edge> edge);
    void removeEdge(osg::ref_ptr<Data::Edge> edge);
    // Removes every incident edge from the graph (stored edges the database refuses to
    // delete stay).
    void removeAllEdges();
    Data::NodeEdges *getEdges() const { return &edges; }

    // Same node, or same id in graphs of the same id (or both without graph).
    bool equals(const Data::Node *other) const;

    qlonglong getId() const { return id; }
    void setId(qlonglong value) { id = value; }
    QString getName() const { return name; }
    void setName(const QString &value);
    Data::Type *getType() const { return type; }
    void setType(Data::Type *value) { type = value; }
    Data::Graph *getGraph() const { return graph; }
    bool isInDB() const { return inDB; }
    void setIsInDB(bool value) { inDB = value; }
    bool isUsingInterpolation() const { return usingInterpolation; }
    void setUsingInterpolation(bool value) { usingInterpolation = value; }
    // The element's data elements in document order (see Graph::getAttributeKeys). Setting
    // them also sets the label text again: the graph's label attribute (Graph::labelFor)
    // when the data has one, else the name.
    const QVector<Data::DataValue> &getData() const
    {
        return extra ? extra->data : Data::ElementData::none();
    }
    void setData(QVector<Data::DataValue> value);
    // The "id" attribute of the GraphML node element the node was read from; null for a node
    // made otherwise.
    QString getGraphMLId() const
    {
        return graphMLIdIsName ? name : extra ? extra->graphMLId : QString();
    }
    void setGraphMLId(const QString &value);

    // The label's text (the name, or the label attribute's value, see setData) with every
    // third blank turned into a line break.
    QString getLabelText() const;
    // The label drawable, built on first use (most labels of a big graph are never shown).
    osg::ref_ptr<osgText::FadeText> getLabel() const;
    void setLabel(osg::ref_ptr<osgText::FadeText> value);
    // The red outline of a fixed node, built on first use; attached by the code that fixes
    // nodes.
    osg::ref_ptr<osg::Geometry> getSquare() const;
    void setSquare(osg::ref_ptr<osg::Geometry> value);
    // Label and outline as far as they were built (null before), without building them and
    // without touching their reference counts.
    osgText::FadeText *getLabelPointer() const { return looks ? looks->label.get() : nullptr; }
    osg::Geometry *getSquarePointer() const { return looks ? looks->square.get() : nullptr; }
    // The marker around a selected node (see setSelected); null before it was first needed.
    osg::Geometry *getSelectionMarkerPointer() const
    {
        return looks ? looks->selectionMarker.get() : nullptr;
    }

    // Hints for loops over many nodes: ask the memory system early for the fields a frame
    // reads (positions and interpolation flag; the fields culling reads). Nothing changes.
    void prefetchPositions() const
    {
        __builtin_prefetch(&targetPosition);
        __builtin_prefetch(&currentPosition);
    }
    void prefetchCullFields() const
    {
        __builtin_prefetch(&_boundingSphere);
        __builtin_prefetch(&_cullCallback);
        __builtin_prefetch(&_children);
    }

    // Every third blank (not counting one at index 0) becomes "\n".
    static QString breakLabelLines(const QString &name);

private:
    // The constructors' common part; the square is built when withSquare.
    Node(qlonglong id, const QString &name, Data::Type *type, Data::Graph *graph,
         const osg::Vec3f &position, bool withSquare);
    // What few nodes need: data, a GraphML id other than the name, a label text other than
    // the name's.
    struct Extra : Data::ElementData
    {
        QString labelText;
    };
    // What a node needs once it is shown otherwise than as its square: a view colour, and
    // the drawables of a label, a fixed node's outline and a selection marker.
    struct Looks
    {
        osg::Vec4f viewColor;
        osg::ref_ptr<osgText::FadeText> label;
        osg::ref_ptr<osg::Geometry> square;
        osg::ref_ptr<osg::Geometry> selectionMarker;
    };
    // extra and looks, made when first needed.
    Extra &extraData();
    Looks &looksData() const;
    // Gives the square the shown colour (getShownColor).
    void showColor();
    // Drawable 0 when it is the square; null otherwise.
    osg::Geometry *squareGeometry() const;

protected:
    // Unlinks every edge still incident (they then no longer point here).
    ~Node() override;

private:
    // Ordered for the two threads that write a node at once: the frame writes the drawn
    // position at the start, the layout its positions and flags at the end, more than a
    // cache line apart, so that neither thread's writes take the other's line away.
    osg::Vec3f currentPosition;
    osg::Vec4f color;
    // Flags the GUI thread writes (and builders, each for its own nodes); one bit each.
    bool selected : 1;
    bool usingInterpolation : 1;
    // The GraphML id is the name (as for most nodes of files without labels): not stored.
    bool graphMLIdIsName : 1;
    bool viewColorSet : 1;
    bool dimmed : 1;
    // Drawable 0 is the square (see WithoutSquare).
    bool squareDrawable : 1;
    // The label text is the name's (breakLabelLines); else it is extra->labelText.
    bool labelIsName : 1;
    bool inDB : 1;
    QString name;
    Data::Type *type;
    Data::Graph *graph;
    // Data, a GraphML id other than the name, a label text other than the name's; null
    // while there is none of them.
    std::unique_ptr<Extra> extra;
    // Null until a view colour or one of the drawables is first needed; made by the const
    // getters of the drawables too, hence mutable. GUI thread only.
    mutable std::unique_ptr<Looks> looks;
    // Held in the node itself: an empty list allocates nothing.
    mutable Data::NodeEdges edges;
    qlonglong id;
    Data::AtomicVec3f targetPosition;
    Data::AtomicVec3f force;
    Data::AtomicVec3f velocity;
    std::atomic<bool> fixed{false};
    // Read by the layout thread (FRAlgorithm::RandomizePositions): a byte of its own.
    bool startPositionGiven = false;
};

} // namespace Data
