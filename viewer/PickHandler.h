#pragma once

#include <QList>
#include <QObject>

#include <osg/Geode>
#include <osg/Group>
#include <osg/Vec3f>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>
#include <osgUtil/PolytopeIntersector>

#include <functional>

class QTimer;

namespace App {
class ConfigStore;
}

namespace Data {
class Edge;
class Node;
} // namespace Data

namespace osgViewer {
class Viewer;
}

namespace Vwr {

class CameraManipulator;
class GraphScene;

// Turns mouse and keyboard events of the 3D view into selections and direct manipulation:
// clicks pick the nearest node or edge, a rubber band (mode MULTI) picks everything inside
// it, Shift extends and Ctrl removes, Alt-click in mode NONE centres the camera, and a drag
// in mode NONE moves (and fixes) the selected nodes. A single click takes effect only after
// "Mouse.DoubleClickTime" (at once when the mouse is dragged); a double click cancels it.
// GUI thread only.
class PickHandler : public QObject, public osgGA::GUIEventHandler
{
    Q_OBJECT

public:
    enum SelectionMode { NONE = 0, SINGLE = 1, MULTI = 2 };
    enum SelectionType { ALL = 0, NODE = 1, EDGE = 2 };

    using NodeList = QList<osg::ref_ptr<Data::Node>>;
    using EdgeList = QList<osg::ref_ptr<Data::Edge>>;

    // Neither is owned; both must outlive the handler. scene may be null (no rubber band
    // is then shown, and elements are kept as long as their own graph holds them).
    PickHandler(Vwr::CameraManipulator *cameraManipulator, Vwr::GraphScene *scene);

    using osgGA::GUIEventHandler::handle;
    // True when the event was used (a pick that hit, a finished rubber band, a node drag).
    bool handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa) override;

    void setSelectionMode(SelectionMode mode) { selectionMode = mode; }
    SelectionMode getSelectionMode() const { return selectionMode; }
    void setSelectionType(SelectionType type) { selectionType = type; }
    SelectionType getSelectionType() const { return selectionType; }

    // The selection in the order it was made; elements that have left the shown graph are
    // dropped first.
    NodeList &getPickedNodes();
    EdgeList &getPickedEdges();

    // Mean of the picked edges' band centres (unless nodesOnly) and the picked nodes'
    // layout positions; (0, 0, 0) for an empty selection.
    osg::Vec3f getSelectionCenter(bool nodesOnly);
    // Mean of the picked edges' band centres and the picked nodes' drawn positions (layout
    // position times "Viewer.Display.NodeDistanceScale"): where the selection is seen.
    // (0, 0, 0) for an empty selection.
    osg::Vec3f getDrawnSelectionCenter();

    // Fixes or releases every picked node, attaching or detaching its red outline.
    void setFixed(bool fixed);

    // Null: every picked node (edge). The element is drawn in its own colour again.
    void unselectPickedNodes(osg::ref_ptr<Data::Node> node = nullptr);
    void unselectPickedEdges(osg::ref_ptr<Data::Edge> edge = nullptr);

    // Drops picked nodes and edges that are no longer in the scene's graph (meta nodes
    // removed by the main window, elements of a graph that was replaced). Every operation
    // that reads the lists calls it first.
    void removeStaleElements();

    // What a node drag calls to wake a converged layout (none by default). The viewer widget
    // hands in the application core's current layout thread; tests put a probe here.
    void setLayoutWakeUp(std::function<void()> wakeUp) { layoutWakeUp = std::move(wakeUp); }

    // Makes nodes and edges the selection (replace) or adds them to it, as picking them one
    // by one would; elements not in the shown graph are left out.
    void selectElements(const NodeList &nodes, const EdgeList &edges, bool replace = true);

    // The node or the edge drawn under the point given in normalised window coordinates
    // (-1 .. 1) of the viewer's camera that a click there would pick with the selection type
    // ALL, whatever the mode: the nearest node unless the nearest edge lies clearly in front
    // of it. Both null when none is. Hidden elements and the sky are never found.
    void elementAt(float x, float y, osgViewer::Viewer *viewer, osg::ref_ptr<Data::Node> &node,
                   osg::ref_ptr<Data::Edge> &edge);

    // The rubber band's overlay (null before the first one) and whether a held-back click
    // waits for the double-click time.
    osg::ref_ptr<osg::Group> getSelectionQuadGroup() const { return selectionQuadGroup; }
    osg::ref_ptr<osg::Geode> getSelectionQuadGeode() const { return selectionQuadGeode; }
    bool isClickPending() const;

public slots:
    // The double-click time passed: the held-back press (and release) take effect.
    void mouseTimerTimeout();

signals:
    // The picked nodes or edges may have changed (a click, a rubber band, selectElements, an
    // unselect); emitted after the lists are up to date.
    void selectionChanged();

protected:
    ~PickHandler() override;

private:
    using Intersection = osgUtil::PolytopeIntersector::Intersection;

    // Modifier keys as they were held when a button went down.
    struct Modifiers
    {
        bool ctrl = false;
        bool shift = false;
        bool alt = false;
    };
    Modifiers heldModifiers() const { return {isCtrlPressed, isShiftPressed, isAltPressed}; }

    bool handlePush(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa);
    bool handleRelease(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa);
    bool handleDrag(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa);
    void handleKeyDown(const osgGA::GUIEventAdapter &ea);
    void handleKeyUp(const osgGA::GUIEventAdapter &ea);

    bool pick(float xMin, float yMin, float xMax, float yMax, osgViewer::Viewer *viewer);
    bool pickNode(const Intersection &intersection);
    bool pickEdge(const Intersection &intersection);
    // A click: the nearest node and the nearest edge the selection type allows; the node
    // wins unless the edge lies clearly in front of it.
    bool pickNearest(const osgUtil::PolytopeIntersector::Intersections &intersections,
                     const osg::Node *sky, const osg::Camera *camera);
    bool dragSelectedNodes(osgViewer::Viewer *viewer);
    // What a drag in mode NONE moves: the node pressed on when it is not selected,
    // otherwise the selection.
    NodeList draggedNodes() const;
    static void fixNode(Data::Node *node, bool fixed);
    void drawSelectionQuad(float x, float y, osgViewer::Viewer *viewer);
    void removeSelectionQuad();
    void setDraggedNodesInterpolation(bool on);
    void wakeUpLayout();

    // The edge whose quad the intersector numbered primitiveIndex in geometry: the index
    // counts primitives over all primitive sets of the geometry, in order.
    static Data::Edge *edgeAt(osg::Geometry *geometry, unsigned int primitiveIndex);
    // The edge whose band the intersection hit, or null.
    static Data::Edge *hitEdge(const Intersection &intersection);
    bool isInShownGraph(const Data::Node *node) const;
    bool isInShownGraph(const Data::Edge *edge) const;

    float lastX = 0.0f;
    float lastY = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    float originNormX = 0.0f;
    float originNormY = 0.0f;
    bool leftButtonPressed = false;
    Vwr::CameraManipulator *cameraManipulator;
    Vwr::GraphScene *scene;
    App::ConfigStore *appConf;
    NodeList pickedNodes;
    EdgeList pickedEdges;
    osg::ref_ptr<osg::Group> selectionQuadGroup;
    bool isCtrlPressed = false;
    bool isShiftPressed = false;
    bool isAltPressed = false;
    bool isDrawingSelectionQuad = false;
    bool isManipulatingNodes = false;
    // The modifiers of the held-back press, and those of the click being handled.
    Modifiers storedPushModifiers;
    Modifiers clickModifiers;
    // An unselected node pressed on in mode NONE: a drag moves it alone.
    osg::ref_ptr<Data::Node> grabbedNode;
    osg::ref_ptr<osg::Geode> selectionQuadGeode;
    SelectionMode selectionMode = NONE;
    SelectionType selectionType = ALL;
    osg::ref_ptr<const osgGA::GUIEventAdapter> storedPushEvent;
    osg::ref_ptr<const osgGA::GUIEventAdapter> storedReleaseEvent;
    osgGA::GUIActionAdapter *storedPushAction = nullptr;
    osgGA::GUIActionAdapter *storedReleaseAction = nullptr;
    QTimer *mouseTimer;
    std::function<void()> layoutWakeUp;
};

} // namespace Vwr
