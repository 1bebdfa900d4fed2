/*
 * Turns mouse and key events of an OSG viewer into selecting, centring on and dragging graph nodes
 * and edges. A press is held back while it may still become a double click; the timer or a drag
 * then passes it to handlePush, which starts a selection band or picks at the pointer. Both kinds
 * of pick run through pick(), whose hits end in pickNode and pickEdge, where the picked lists and
 * the elements' selected flags change together. Picks, drags and the list getters first call
 * removeStaleElements, because the lists hold references that can outlive an element's place in
 * the graph.
 */
#include "viewer/PickHandler.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeBatch.h"

#include <QSet>
#include <QTimer>

#include <osg/BlendFunc>
#include <osg/Camera>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Projection>
#include <osg/StateSet>
#include <osg/Viewport>
#include <osgUtil/IntersectionVisitor>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/Viewer>

#include <algorithm>
#include <utility>

namespace Vwr {

namespace {

// Half the side of a click's pick box in normalised coordinates.
const float clickPickHalfSize = 0.00005f;

// A copy of an event to handle after the traversal it came with. OSG's copy leaves out the
// pointer data, from which the normalised coordinates relative to the camera come.
osg::ref_ptr<const osgGA::GUIEventAdapter> keptCopy(const osgGA::GUIEventAdapter &ea)
{
    osg::ref_ptr<osgGA::GUIEventAdapter> copy =
        new osgGA::GUIEventAdapter(ea, osg::CopyOp::SHALLOW_COPY);
    copy->setPointerDataList(ea.getPointerDataList());
    return copy;
}

// The factor from layout positions to drawn ones.
double drawnScale(App::ConfigStore *conf)
{
    // Read anew on each call, so a changed setting counts from the next pick or drag step.
    return App::toFiniteFloat(conf->getValue("Viewer.Display.NodeDistanceScale"));
}

} // namespace

PickHandler::PickHandler(Vwr::CameraManipulator *cameraManipulatorValue,
                         Vwr::GraphScene *sceneValue)
    : cameraManipulator(cameraManipulatorValue)
    , scene(sceneValue)
    , appConf(App::ConfigStore::getInstance())
    , mouseTimer(new QTimer(this))
{
    connect(mouseTimer, &QTimer::timeout, this, &PickHandler::mouseTimerTimeout);
}

PickHandler::~PickHandler() = default;

// Sorts events by whether the double-click timer is running. A quick click stores its press and
// release, and mouseTimerTimeout replays them in that order; a release that comes after the
// timeout goes straight to handleRelease. Returning false leaves the event to the viewer's other
// handlers, which is why a held-back press reports false.
bool PickHandler::handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    using GEA = osgGA::GUIEventAdapter;
    switch (ea.getEventType()) {
    case GEA::PUSH:
        // A release kept from an earlier click must not be replayed after this press.
        storedReleaseEvent = nullptr;
        storedReleaseAction = nullptr;
        // The keys count as they are now: a key let go during the double-click wait still
        // belongs to this click.
        if (mouseTimer->isActive()) {
            clickModifiers = heldModifiers();
            return handlePush(ea, aa);
        }
        mouseTimer->start(appConf->getValue("Mouse.DoubleClickTime").toInt());
        storedPushEvent = keptCopy(ea);
        storedPushAction = &aa;
        // Stored with the press, since the user may let go of Shift or Ctrl before the timer
        // fires.
        storedPushModifiers = heldModifiers();
        return false;
    case GEA::RELEASE:
        if (mouseTimer->isActive()) {
            storedReleaseEvent = keptCopy(ea);
            storedReleaseAction = &aa;
            return false;
        }
        return handleRelease(ea, aa);
    case GEA::DOUBLECLICK:
        // The held-back press belonged to a double click: it is dropped unhandled.
        mouseTimer->stop();
        storedPushEvent = nullptr;
        storedPushAction = nullptr;
        storedReleaseEvent = nullptr;
        storedReleaseAction = nullptr;
        return false;
    case GEA::DRAG:
        // Movement rules out a double click, so the wait ends here. The held-back press is handled
        // before the drag, with the keys of its own moment, because handleDrag needs the origin,
        // the grabbed node or the selection band that handlePush sets up.
        if (mouseTimer->isActive()) {
            mouseTimer->stop();
            const osg::ref_ptr<const osgGA::GUIEventAdapter> push = storedPushEvent;
            osgGA::GUIActionAdapter *pushAction = storedPushAction;
            storedPushEvent = nullptr;
            storedPushAction = nullptr;
            clickModifiers = storedPushModifiers;
            if (push.valid() && pushAction)
                handlePush(*push, *pushAction);
        }
        return handleDrag(ea, aa);
    case GEA::MOVE:
        lastX = ea.getX();
        lastY = ea.getY();
        return false;
    case GEA::KEYDOWN:
        handleKeyDown(ea);
        return false;
    case GEA::KEYUP:
        handleKeyUp(ea);
        return false;
    default:
        return false;
    }
}

// Replays a click once no double click can follow: first the press, then the release if it already
// came. When the button is still down, only the press is handled, and the release later arrives
// through handle().
void PickHandler::mouseTimerTimeout()
{
    // The timer is not made single-shot, so without this stop it would fire again every interval
    // and isClickPending would stay true.
    mouseTimer->stop();
    // Taken out first: handling may start the cycle again.
    const osg::ref_ptr<const osgGA::GUIEventAdapter> push = storedPushEvent;
    osgGA::GUIActionAdapter *pushAction = storedPushAction;
    const osg::ref_ptr<const osgGA::GUIEventAdapter> release = storedReleaseEvent;
    osgGA::GUIActionAdapter *releaseAction = storedReleaseAction;
    storedPushEvent = nullptr;
    storedPushAction = nullptr;
    storedReleaseEvent = nullptr;
    storedReleaseAction = nullptr;

    // Must be set before handlePush, which reads it itself and again in pickNode and pickEdge.
    clickModifiers = storedPushModifiers;
    if (push.valid() && pushAction)
        handlePush(*push, *pushAction);
    if (release.valid() && releaseAction)
        handleRelease(*release, *releaseAction);
}

// True from a first press until the double-click time has run out or a drag or double click has
// ended the wait.
bool PickHandler::isClickPending() const
{
    return mouseTimer->isActive();
}

void PickHandler::handleKeyDown(const osgGA::GUIEventAdapter &ea)
{
    using GEA = osgGA::GUIEventAdapter;
    // The left and right keys of a pair share one flag.
    const int key = ea.getKey();
    if (key == GEA::KEY_Control_L || key == GEA::KEY_Control_R)
        isCtrlPressed = true;
    else if (key == GEA::KEY_Shift_L || key == GEA::KEY_Shift_R)
        isShiftPressed = true;
    else if (key == GEA::KEY_Alt_L || key == GEA::KEY_Alt_R)
        isAltPressed = true;
}

void PickHandler::handleKeyUp(const osgGA::GUIEventAdapter &ea)
{
    using GEA = osgGA::GUIEventAdapter;
    const int key = ea.getKey();
    if (key == GEA::KEY_Control_L || key == GEA::KEY_Control_R)
        isCtrlPressed = false;
    else if (key == GEA::KEY_Shift_L || key == GEA::KEY_Shift_R)
        isShiftPressed = false;
    else if (key == GEA::KEY_Alt_L || key == GEA::KEY_Alt_R)
        isAltPressed = false;
}

// Only the left button acts; other buttons just update the pointer position. The press point is
// kept twice: in window coordinates for drawing the band and measuring drags, and in normalised
// ones for the band's pick on release.
bool PickHandler::handlePush(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    if (ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
        lastX = ea.getX();
        lastY = ea.getY();
        return false;
    }
    leftButtonPressed = true;
    originX = ea.getX();
    originY = ea.getY();
    originNormX = ea.getXnormalized();
    originNormY = ea.getYnormalized();
    // Cleared before the pick, which may grab another node. A node left over from a press whose
    // release was not handled would otherwise be dragged by a press on empty space.
    grabbedNode = nullptr;

    // A plain click replaces the selection; Shift extends it, Ctrl removes from it.
    if (selectionMode != NONE && !clickModifiers.shift && !clickModifiers.ctrl) {
        unselectPickedNodes(nullptr);
        unselectPickedEdges(nullptr);
    }

    // An osgViewer::Viewer passes itself as the action adapter; picking needs its camera and
    // scene.
    auto *viewer = dynamic_cast<osgViewer::Viewer *>(&aa);
    if (!viewer)
        return false;

    if (selectionMode == MULTI) {
        // Nothing is picked yet in this mode: the band starts as a point, handleDrag stretches it,
        // and handleRelease picks with the finished rectangle.
        isDrawingSelectionQuad = true;
        drawSelectionQuad(originX, originY, viewer);
        lastX = ea.getX();
        lastY = ea.getY();
        return false;
    }
    // The intersector works on an area, so the click becomes a tiny box: a click at x = 0.5 covers
    // 0.49995 to 0.50005.
    const float x = ea.getXnormalized();
    const float y = ea.getYnormalized();
    return pick(x - clickPickHalfSize, y - clickPickHalfSize, x + clickPickHalfSize,
                y + clickPickHalfSize, viewer);
}

// Ends whatever the press began: a selection band is turned into a pick and removed, a node drag
// gives the moved nodes their interpolation back.
bool PickHandler::handleRelease(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    auto *viewer = dynamic_cast<osgViewer::Viewer *>(&aa);
    if (!viewer)
        return false;
    leftButtonPressed = false;

    if (selectionMode == MULTI && isDrawingSelectionQuad) {
        const float x = ea.getXnormalized();
        const float y = ea.getYnormalized();
        // The band may be drawn in any direction, while the pick needs its lower corner first: a
        // press at (0.4, 0.3) and a release at (-0.2, 0.5) give the box from (-0.2, 0.3) to (0.4,
        // 0.5).
        pick(std::min(originNormX, x), std::min(originNormY, y), std::max(originNormX, x),
             std::max(originNormY, y), viewer);
        removeSelectionQuad();
        // Reset only after the pick, because pick() reads this flag to tell a band, which takes
        // all hits, from a click, which takes the nearest.
        isDrawingSelectionQuad = false;
        return true;
    }
    if (isManipulatingNodes) {
        isManipulatingNodes = false;
        // Comes before grabbedNode is cleared: draggedNodes() would otherwise return the
        // selection, and the node that was really dragged would stay without interpolation.
        setDraggedNodesInterpolation(true);
    }
    grabbedNode = nullptr;
    return false;
}

// Stretches the selection band in MULTI mode and moves nodes in NONE mode; in the other modes it
// just records the pointer. The pointer position is stored first because both branches read it
// from lastX and lastY.
bool PickHandler::handleDrag(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    lastX = ea.getX();
    lastY = ea.getY();

    if (selectionMode == MULTI && isDrawingSelectionQuad) {
        if (!selectionQuadGeode.valid())
            return false;
        osg::Geometry *geometry = selectionQuadGeode->getDrawable(0)->asGeometry();
        if (!geometry)
            return false;
        // The corners run round the rectangle from the press point to the pointer, in window
        // coordinates like those drawSelectionQuad started with.
        osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
        corners->push_back(osg::Vec3(originX, originY, -1.0f));
        corners->push_back(osg::Vec3(originX, lastY, -1.0f));
        corners->push_back(osg::Vec3(lastX, lastY, -1.0f));
        corners->push_back(osg::Vec3(lastX, originY, -1.0f));
        geometry->setVertexArray(corners.get());
        // The bound was computed from the old corners and has to follow the new ones.
        geometry->dirtyBound();
        return false;
    }

    if (selectionMode == NONE && leftButtonPressed) {
        // Runs on the first step of a drag only; handleRelease resets the flag. The nodes fixed
        // here are the ones draggedNodes() returns: the grabbed node alone, or else the whole
        // selection.
        if (!isManipulatingNodes) {
            isManipulatingNodes = true;
            setDraggedNodesInterpolation(false);
            // Dragged nodes stay where the user puts them.
            if (grabbedNode.valid())
                fixNode(grabbedNode.get(), true);
            else
                setFixed(true);
        }
        auto *viewer = dynamic_cast<osgViewer::Viewer *>(&aa);
        return viewer ? dragSelectedNodes(viewer) : false;
    }
    return false;
}

namespace {

// For the length of one pick the scene's edges are narrowed to those near the pick rectangle
// (a large graph's edges cost the intersector seconds otherwise); for a pick that takes only
// the nearest hit, to those that may be among the nearest.
class NarrowedPicking
{
public:
    // The rectangle is in normalised coordinates, the same ones the intersector gets, and the
    // matrix takes world positions there. Without a scene or camera nothing is narrowed.
    NarrowedPicking(Vwr::GraphScene *pickedScene, const osg::Camera *camera, float xMin, float yMin,
                    float xMax, float yMax, bool nearestOnly)
        : scene(pickedScene)
    {
        if (scene && camera)
            scene->narrowPicking(camera->getViewMatrix() * camera->getProjectionMatrix(), xMin,
                                 yMin, xMax, yMax, nearestOnly);
    }
    // Widens again on every way out of the pick. The object therefore has to be a named local that
    // lives past the scene traversal; an unnamed temporary would be destroyed, and the edges
    // widened, before the intersector ran.
    ~NarrowedPicking()
    {
        if (scene)
            scene->widenPicking();
    }
    // A copy would widen the edges a second time, possibly while the pick is still running.
    NarrowedPicking(const NarrowedPicking &) = delete;
    NarrowedPicking &operator=(const NarrowedPicking &) = delete;

private:
    Vwr::GraphScene *scene;
};

} // namespace

// Picks within a rectangle given in normalised coordinates. A click passes only its best hit on,
// through pickNearest; a band hands every hit to pickNode and then pickEdge, as far as
// selectionType allows. The result says whether one of them reported a hit, and selectionChanged
// goes out even when nothing was hit.
bool PickHandler::pick(float xMin, float yMin, float xMax, float yMax, osgViewer::Viewer *viewer)
{
    if (!viewer->getSceneData() || !viewer->getCamera())
        return false;
    removeStaleElements();

    const NarrowedPicking narrowed(scene, viewer->getCamera(), xMin, yMin, xMax, yMax,
                                   !isDrawingSelectionQuad);
    // In the PROJECTION frame the limits are normalised coordinates, from -1 to 1 across the view.
    osg::ref_ptr<osgUtil::PolytopeIntersector> picker =
        new osgUtil::PolytopeIntersector(osgUtil::Intersector::PROJECTION, xMin, yMin, xMax, yMax);
    osgUtil::IntersectionVisitor visitor(picker.get());
    viewer->getCamera()->accept(visitor);

    // The sky is a background: intersections see it as a unit sphere around the origin,
    // which would hide every node near the origin from a click.
    const osg::Node *sky = nullptr;
    if (scene && scene->getRoot().valid()
        && scene->backgroundPosition < scene->getRoot()->getNumChildren())
        sky = scene->getRoot()->getChild(scene->backgroundPosition);

    if (!isDrawingSelectionQuad) {
        const bool hit = pickNearest(picker->getIntersections(), sky, viewer->getCamera());
        emit selectionChanged();
        return hit;
    }

    bool result = false;
    // The intersections come nearest first.
    for (const Intersection &intersection : picker->getIntersections()) {
        const osg::NodePath &path = intersection.nodePath;
        if (path.size() < 2)
            continue;
        if (sky && std::find(path.begin(), path.end(), sky) != path.end())
            continue;
        // The node is tried first, and a hit taken as a node is not tried as an edge. One element
        // can be hit several times within a band; the contains checks in pickNode and pickEdge
        // keep it in the list once.
        const bool nodeHit =
            (selectionType == ALL || selectionType == NODE) && pickNode(intersection);
        const bool edgeHit =
            (selectionType == ALL || selectionType == EDGE) && !nodeHit && pickEdge(intersection);
        result = result || nodeHit || edgeHit;
    }
    emit selectionChanged();
    return result;
}

namespace {

// The geode the intersection hit: the last entry of its path, or the one before a drawable.
osg::Geode *hitGeode(const osgUtil::PolytopeIntersector::Intersection &intersection)
{
    const osg::NodePath &path = intersection.nodePath;
    if (path.empty())
        return nullptr;
    if (osg::Geode *geode = path.back()->asGeode())
        return geode;
    if (path.back()->asDrawable() && path.size() >= 2)
        return path[path.size() - 2]->asGeode();
    return nullptr;
}

// The node whose square (or outline) the intersection hit: the geode of a separately drawn
// node, or the node a batch drew as the primitive hit.
Data::Node *hitNode(const osgUtil::PolytopeIntersector::Intersection &intersection)
{
    // A batch draws many nodes in one drawable, so only the primitive index tells which of them
    // was hit.
    if (const auto *batch = dynamic_cast<const NodeBatch *>(intersection.drawable.get()))
        return batch->nodeAt(intersection.primitiveIndex);
    // The cast gives null for a missing geode and for one that is not a node; callers take null to
    // mean that no node was hit.
    return dynamic_cast<Data::Node *>(hitGeode(intersection));
}

} // namespace

// What a hit node means depends on the mode. In NONE mode Alt centres the camera on it, and a
// plain press remembers it for dragging; both return false because nothing was selected. In the
// other modes it joins the selection, or leaves it with Ctrl, and the result is true.
bool PickHandler::pickNode(const Intersection &intersection)
{
    Data::Node *node = hitNode(intersection);
    if (!node)
        return false;

    if (clickModifiers.alt && selectionMode == NONE) {
        // Centred on where the node is drawn, not on its layout position.
        if (cameraManipulator)
            cameraManipulator->setCenter(osg::Vec3d(node->getTargetPosition())
                                         * drawnScale(appConf));
        return false;
    }
    const osg::ref_ptr<Data::Node> picked = node;
    if (selectionMode == NONE) {
        // Pressed on: a drag that follows moves this node alone unless it is selected.
        if (!pickedNodes.contains(picked))
            grabbedNode = picked;
        return false;
    }

    if (!pickedNodes.contains(picked)) {
        pickedNodes.append(picked);
        node->setSelected(true);
    }
    // With Ctrl the node ends up unselected whether or not it was picked before, since one that
    // was missing has just been added and is taken out again here.
    if (clickModifiers.ctrl)
        unselectPickedNodes(picked);
    return true;
}

// Finds the edge that owns a primitive by running through the sets with a total of the primitives
// before each. With sets of 2, 3 and 1 primitives, index 4 passes the first set and lands in the
// second, as 4 < 2 + 3; index 6 is past the end and gives null. The edge is the primitive set
// itself, so a set of another kind gives null too.
Data::Edge *PickHandler::edgeAt(osg::Geometry *geometry, unsigned int primitiveIndex)
{
    unsigned int first = 0;
    for (unsigned int i = 0; i < geometry->getNumPrimitiveSets(); ++i) {
        osg::PrimitiveSet *set = geometry->getPrimitiveSet(i);
        const unsigned int count = set->getNumPrimitives();
        if (primitiveIndex < first + count)
            return dynamic_cast<Data::Edge *>(set);
        first += count;
    }
    return nullptr;
}

Data::Edge *PickHandler::hitEdge(const Intersection &intersection)
{
    osg::Geode *geode = hitGeode(intersection);
    // The fallback to the first drawable below needs at least one to exist.
    if (!geode || geode->getNumDrawables() == 0)
        return nullptr;
    // The drawable hit; the geode's first one when the intersector does not say.
    osg::Drawable *drawable =
        intersection.drawable.valid() ? intersection.drawable.get() : geode->getDrawable(0);
    osg::Geometry *geometry = drawable ? drawable->asGeometry() : nullptr;
    Data::Edge *edge = geometry ? edgeAt(geometry, intersection.primitiveIndex) : nullptr;
    // A hidden edge keeps its place in the geometry, drawn as nothing: never hit.
    return edge && !edge->isViewHidden() ? edge : nullptr;
}

namespace {

// How far in front of the camera the intersection's point lies.
double hitDepth(const osgUtil::PolytopeIntersector::Intersection &intersection,
                const osg::Matrixd &view)
{
    // The point is local to the geometry hit; the matrix gathered along its path takes it to world
    // space and the view matrix to eye space. The camera looks along negative z there, so z = -12
    // means a depth of 12.
    osg::Vec3d point = intersection.localIntersectionPoint;
    if (intersection.matrix.valid())
        point = point * (*intersection.matrix);
    return -(point * view).z();
}

// The bands of a hub's edges start at its centre, on its square: the node is what the user
// aims at unless the edge lies clearly (more than the square's side) in front.
bool edgeClearlyInFront(const osgUtil::PolytopeIntersector::Intersection &nodeHit,
                        const osgUtil::PolytopeIntersector::Intersection &edgeHit,
                        const osg::Camera *camera)
{
    const Data::Node *node = hitNode(nodeHit);
    if (!camera || !node)
        return false;
    // Example: a type scale of 5 gives a side of 10. With the node at depth 100, an edge at 85
    // wins because 85 + 10 < 100, while one at 92 leaves the click to the node. Without a type the
    // side is 0, and any nearer edge wins.
    const double side = node->getType() ? 2.0 * node->getType()->getScale() : 0.0;
    const osg::Matrixd view = camera->getViewMatrix();
    return hitDepth(edgeHit, view) + side < hitDepth(nodeHit, view);
}

} // namespace

// Finds the nearest node and the nearest edge separately, then lets one of them have the click, so
// that a click changes at most one element. Kinds that selectionType leaves out are not looked
// for.
bool PickHandler::pickNearest(const osgUtil::PolytopeIntersector::Intersections &intersections,
                              const osg::Node *sky, const osg::Camera *camera)
{
    const bool nodesCount = selectionType != EDGE;
    const bool edgesCount = selectionType != NODE;
    const Intersection *nodeHit = nullptr;
    const Intersection *edgeHit = nullptr;
    // The intersections come nearest first.
    for (const Intersection &intersection : intersections) {
        const osg::NodePath &path = intersection.nodePath;
        if (path.size() < 2)
            continue;
        if (sky && std::find(path.begin(), path.end(), sky) != path.end())
            continue;
        if (!nodeHit && nodesCount && hitNode(intersection))
            nodeHit = &intersection;
        else if (!edgeHit && edgesCount && hitEdge(intersection))
            edgeHit = &intersection;
        // Stops as soon as each wanted kind has its nearest hit; with nodes alone wanted, the
        // first node ends the search.
        if ((nodeHit || !nodesCount) && (edgeHit || !edgesCount))
            break;
    }
    if (nodeHit && edgeHit && edgeClearlyInFront(*nodeHit, *edgeHit, camera))
        nodeHit = nullptr;
    if (nodeHit)
        return pickNode(*nodeHit);
    return edgeHit ? pickEdge(*edgeHit) : false;
}

// The counterpart of pickNode, with one difference in NONE mode: an edge cannot be grabbed, so a
// plain press changes nothing and still returns true.
bool PickHandler::pickEdge(const Intersection &intersection)
{
    Data::Edge *edge = hitEdge(intersection);
    if (!edge)
        return false;

    if (clickModifiers.alt && selectionMode == NONE) {
        osg::ref_ptr<osg::Vec3Array> corners = edge->getCoordinates();
        if (cameraManipulator && corners.valid() && !corners->empty()) {
            // The camera is centred on the mean of the edge's corners. Unlike a node's target
            // position in pickNode, they are not multiplied by the node distance scale.
            osg::Vec3d sum;
            for (const osg::Vec3 &corner : *corners)
                sum += osg::Vec3d(corner);
            cameraManipulator->setCenter(sum / corners->size());
            cameraManipulator->setDistance(
                App::toFiniteFloat(appConf->getValue("Viewer.PickHandler.PickedEdgeDistance")));
        }
        return true;
    }
    if (selectionMode == NONE)
        return true;

    const osg::ref_ptr<Data::Edge> picked = edge;
    if (!pickedEdges.contains(picked)) {
        pickedEdges.append(picked);
        edge->setSelected(true);
    }
    // As in pickNode, Ctrl leaves the edge unselected even if it was added just above.
    if (clickModifiers.ctrl)
        unselectPickedEdges(picked);
    return true;
}

// Moves the dragged nodes by the pointer's way from the origin to lastX and lastY, which
// handleDrag must have updated before. Positions go from layout to drawn to window coordinates,
// are shifted there, and come back the same way. Returns whether there was a node to move.
bool PickHandler::dragSelectedNodes(osgViewer::Viewer *viewer)
{
    removeStaleElements();
    osg::Camera *camera = viewer->getCamera();
    if (!camera || !camera->getViewport())
        return false;

    // OSG multiplies row vectors from the left, so the matrices stand in the order they apply:
    // view, projection, viewport.
    const osg::Matrixd toWindow = camera->getViewMatrix() * camera->getProjectionMatrix()
                                  * camera->getViewport()->computeWindowMatrix();
    const osg::Matrixd fromWindow = osg::Matrixd::inverse(toWindow);
    double scale = drawnScale(appConf);
    // A scale of 0 would throw the nodes to infinity; the movement is then taken as is.
    if (scale == 0.0)
        scale = 1.0;

    // Each node is moved where it is drawn, so it follows the pointer, and keeps its window
    // depth. In double precision: a float depth near 1 is too coarse to keep a distant node
    // at its depth.
    const NodeList moved = draggedNodes();
    for (const osg::ref_ptr<Data::Node> &node : moved) {
        // With the pointer going from x = 120 to 135, a node at window x = 300 moves to 315. Its
        // window z is left as it is, so the way back finds a point at the same depth. The
        // multiplication divides by w, which a perspective view needs in both directions.
        osg::Vec3d window = osg::Vec3d(node->getTargetPosition()) * scale * toWindow;
        window.x() += static_cast<double>(lastX) - static_cast<double>(originX);
        window.y() += static_cast<double>(lastY) - static_cast<double>(originY);
        node->setTargetPosition(osg::Vec3f(window * fromWindow / scale));
    }
    // The next step measures from here; with the old origin, movement already applied would be
    // added again.
    originX = lastX;
    originY = lastY;

    wakeUpLayout();
    return !moved.isEmpty();
}

// Puts a band of no size at the press point into the scene's custom nodes; handleDrag then
// replaces its corners. Without a scene nothing is shown, yet the drag and the pick on release
// still work.
void PickHandler::drawSelectionQuad(float x, float y, osgViewer::Viewer *viewer)
{
    // A band left over from a press whose release never came is replaced, not stacked.
    removeSelectionQuad();

    osg::ref_ptr<osg::StateSet> stateSet = new osg::StateSet;
    stateSet->setMode(GL_BLEND, osg::StateAttribute::ON);
    // Without the depth test the band is drawn over the graph instead of being hidden by nearer
    // nodes.
    stateSet->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    stateSet->setAttributeAndModes(new osg::BlendFunc, osg::StateAttribute::ON);
    stateSet->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    // Set after the rendering hint, which chooses a bin of its own. Bin 11 is drawn after OSG's
    // usual transparent bin, 10, so the band lies over other transparent parts.
    stateSet->setRenderBinDetails(11, "RenderBin", osg::StateSet::USE_RENDERBIN_DETAILS);

    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    // Its corners change with every drag step.
    geometry->setUseDisplayList(false);
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    // All four corners start at the press point, so the quad covers nothing until the first drag
    // step.
    corners->assign(4, osg::Vec3(x, y, -1.0f));
    geometry->setVertexArray(corners.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    colors->push_back(osg::Vec4(1.0f, 1.0f, 1.0f, 0.1f));
    // One quad, one colour.
    geometry->setColorArray(colors.get(), osg::Array::BIND_OVERALL);
    geometry->setStateSet(stateSet.get());

    selectionQuadGeode = new osg::Geode;
    selectionQuadGeode->addDrawable(geometry.get());

    // Window pixels: the first valid context's window, or the camera's viewport when the
    // view has no window (nothing is then drawn, but the band still selects).
    int x0 = 0;
    int y0 = 0;
    int width = 1;
    int height = 1;
    osgViewer::Viewer::Contexts contexts;
    viewer->getContexts(contexts, true);
    auto *window =
        contexts.empty() ? nullptr : dynamic_cast<osgViewer::GraphicsWindow *>(contexts.front());
    if (window) {
        window->getWindowRectangle(x0, y0, width, height);
    } else if (const osg::Viewport *viewport = viewer->getCamera()->getViewport()) {
        x0 = static_cast<int>(viewport->x());
        y0 = static_cast<int>(viewport->y());
        width = static_cast<int>(viewport->width());
        height = static_cast<int>(viewport->height());
    }

    osg::ref_ptr<osg::Projection> projection =
        new osg::Projection(osg::Matrixd::ortho2D(x0, width, y0, height));
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setMatrix(osg::Matrixd::identity());
    // An absolute frame ignores the view matrix above it, so the band does not move with the
    // camera.
    transform->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    transform->addChild(selectionQuadGeode.get());
    projection->addChild(transform.get());

    selectionQuadGroup = new osg::Group;
    selectionQuadGroup->addChild(projection.get());
    if (scene)
        scene->getCustomNodes().push_back(selectionQuadGroup);
}

// Takes the band out of the scene's list. The members keep the old group until the next band
// replaces it; a second call then finds nothing in the list to remove, so calling this without a
// visible band does no harm.
void PickHandler::removeSelectionQuad()
{
    if (!scene || !selectionQuadGroup.valid())
        return;
    std::list<osg::ref_ptr<osg::Node>> &custom = scene->getCustomNodes();
    custom.remove(osg::ref_ptr<osg::Node>(selectionQuadGroup.get()));
}

void PickHandler::setDraggedNodesInterpolation(bool on)
{
    for (const osg::ref_ptr<Data::Node> &node : draggedNodes())
        node->setUsingInterpolation(on);
}

// The nodes a drag moves. grabbedNode is set only when the press hit an unselected node, so that
// node then moves alone. A press on a selected node, or on no node, leaves it null, and the whole
// selection moves.
PickHandler::NodeList PickHandler::draggedNodes() const
{
    if (grabbedNode.valid())
        return NodeList{grabbedNode};
    return pickedNodes;
}

// The callback is optional; without one a drag still moves the nodes.
void PickHandler::wakeUpLayout()
{
    if (layoutWakeUp)
        layoutWakeUp();
}

// Null stands for the whole selection, otherwise just the given node is taken out. The parameter
// holds its own reference, so the node stays alive while the list drops it. The signal goes out
// even if the list was already empty.
void PickHandler::unselectPickedNodes(osg::ref_ptr<Data::Node> node)
{
    if (node.valid()) {
        node->setSelected(false);
        pickedNodes.removeAll(node);
    } else {
        for (const osg::ref_ptr<Data::Node> &picked : std::as_const(pickedNodes))
            picked->setSelected(false);
        pickedNodes.clear();
    }
    emit selectionChanged();
}

// Works like unselectPickedNodes, for edges: null clears them all.
void PickHandler::unselectPickedEdges(osg::ref_ptr<Data::Edge> edge)
{
    if (edge.valid()) {
        edge->setSelected(false);
        pickedEdges.removeAll(edge);
    } else {
        for (const osg::ref_ptr<Data::Edge> &picked : std::as_const(pickedEdges))
            picked->setSelected(false);
        pickedEdges.clear();
    }
    emit selectionChanged();
}

// Adds the given elements to the selection, or puts them in its place when replace is set. Null
// entries, elements already selected and elements outside the shown graph are skipped.
void PickHandler::selectElements(const NodeList &nodes, const EdgeList &edges, bool replace)
{
    removeStaleElements();
    // One signal for the whole change, not one per element.
    QSignalBlocker quiet(this);
    if (replace) {
        unselectPickedNodes(nullptr);
        unselectPickedEdges(nullptr);
    }
    // Sets, not the lists: a search may select a hundred thousand nodes at once.
    QSet<const Data::Node *> nodesIn;
    for (const osg::ref_ptr<Data::Node> &node : std::as_const(pickedNodes))
        nodesIn.insert(node.get());
    for (const osg::ref_ptr<Data::Node> &node : nodes) {
        if (!node.valid() || nodesIn.contains(node.get()) || !isInShownGraph(node.get()))
            continue;
        // Recorded at once, so a node given twice in the list is added once.
        nodesIn.insert(node.get());
        pickedNodes.append(node);
        node->setSelected(true);
    }
    QSet<const Data::Edge *> edgesIn;
    for (const osg::ref_ptr<Data::Edge> &edge : std::as_const(pickedEdges))
        edgesIn.insert(edge.get());
    for (const osg::ref_ptr<Data::Edge> &edge : edges) {
        if (!edge.valid() || edgesIn.contains(edge.get()) || !isInShownGraph(edge.get()))
            continue;
        edgesIn.insert(edge.get());
        pickedEdges.append(edge);
        edge->setSelected(true);
    }
    // The blocker would otherwise last until the function returns and swallow the one signal meant
    // to go out. It has held back those of the unselect calls above.
    quiet.unblock();
    emit selectionChanged();
}

// Finds the element at a point in normalised coordinates without touching the selection. At most
// one of node and edge is set, and both are null when nothing is there. Unlike a click it ignores
// selectionType and counts only elements of the shown graph.
void PickHandler::elementAt(float x, float y, osgViewer::Viewer *viewer,
                            osg::ref_ptr<Data::Node> &node, osg::ref_ptr<Data::Edge> &edge)
{
    node = nullptr;
    edge = nullptr;
    if (!viewer || !viewer->getSceneData() || !viewer->getCamera())
        return;
    const float h = clickPickHalfSize;
    const NarrowedPicking narrowed(scene, viewer->getCamera(), x - h, y - h, x + h, y + h, true);
    osg::ref_ptr<osgUtil::PolytopeIntersector> picker = new osgUtil::PolytopeIntersector(
        osgUtil::Intersector::PROJECTION, x - h, y - h, x + h, y + h);
    osgUtil::IntersectionVisitor visitor(picker.get());
    viewer->getCamera()->accept(visitor);
    const osg::Node *sky = nullptr;
    if (scene && scene->getRoot().valid()
        && scene->backgroundPosition < scene->getRoot()->getNumChildren())
        sky = scene->getRoot()->getChild(scene->backgroundPosition);
    // What a click would pick (see pickNearest): the nearest node, unless the nearest edge
    // lies clearly in front of it; hidden nodes are never traversed.
    const Intersection *nodeHit = nullptr;
    const Intersection *edgeHit = nullptr;
    for (const Intersection &intersection : picker->getIntersections()) {
        const osg::NodePath &path = intersection.nodePath;
        if (path.size() < 2 || (sky && std::find(path.begin(), path.end(), sky) != path.end()))
            continue;
        // An intersection with a node is not tried as an edge, even when a nearer node has been
        // found already.
        if (const Data::Node *nodeFound = hitNode(intersection)) {
            if (!nodeHit && isInShownGraph(nodeFound))
                nodeHit = &intersection;
        } else if (!edgeHit) {
            const Data::Edge *edgeFound = hitEdge(intersection);
            if (edgeFound && isInShownGraph(edgeFound))
                edgeHit = &intersection;
        }
        if (nodeHit && edgeHit)
            break;
    }
    if (nodeHit && !(edgeHit && edgeClearlyInFront(*nodeHit, *edgeHit, viewer->getCamera())))
        node = hitNode(*nodeHit);
    else if (edgeHit)
        edge = hitEdge(*edgeHit);
}

// Fixes or frees the selected nodes; a node that is merely grabbed goes through fixNode directly.
void PickHandler::setFixed(bool fixed)
{
    removeStaleElements();
    for (const osg::ref_ptr<Data::Node> &node : std::as_const(pickedNodes))
        fixNode(node.get(), fixed);
}

// A fixed node carries its square as an extra drawable, and freeing the node takes it off again.
// The containsDrawable check keeps repeated fixing from adding the square twice.
void PickHandler::fixNode(Data::Node *node, bool fixed)
{
    node->setFixed(fixed);
    const osg::ref_ptr<osg::Geometry> square = node->getSquare();
    if (!square.valid())
        return;
    if (fixed && !node->containsDrawable(square.get()))
        node->addDrawable(square.get());
    else if (!fixed)
        node->removeDrawable(square.get());
}

// The mean of the selected elements as drawn, each counting once however many corners an edge has.
// An edge whose corners average (2, 0, 0) and a node at layout position (3, 0, 0) with a scale of
// 2 give (2 + 6) / 2, so (4, 0, 0). An empty selection gives the origin.
osg::Vec3f PickHandler::getDrawnSelectionCenter()
{
    removeStaleElements();
    const double scale = drawnScale(appConf);
    osg::Vec3d sum;
    int count = 0;
    for (const osg::ref_ptr<Data::Edge> &edge : std::as_const(pickedEdges)) {
        const osg::ref_ptr<osg::Vec3Array> corners = edge->getCoordinates();
        // An edge without corners has no centre: it is left out of the count as well, so it
        // neither divides by zero nor pulls the mean toward the origin.
        if (!corners.valid() || corners->empty())
            continue;
        osg::Vec3d centre;
        for (const osg::Vec3 &corner : *corners)
            centre += osg::Vec3d(corner);
        sum += centre / static_cast<double>(corners->size());
        ++count;
    }
    for (const osg::ref_ptr<Data::Node> &node : std::as_const(pickedNodes)) {
        sum += osg::Vec3d(node->getTargetPosition()) * scale;
        ++count;
    }
    return count == 0 ? osg::Vec3f(0.0f, 0.0f, 0.0f) : osg::Vec3f(sum / count);
}

// Takes the same kind of mean as getDrawnSelectionCenter, but with the nodes' target positions
// unscaled. With nodesOnly the selected edges have no influence.
osg::Vec3f PickHandler::getSelectionCenter(bool nodesOnly)
{
    removeStaleElements();
    osg::Vec3f sum;
    int count = 0;
    if (!nodesOnly) {
        for (const osg::ref_ptr<Data::Edge> &edge : std::as_const(pickedEdges)) {
            const osg::ref_ptr<osg::Vec3Array> corners = edge->getCoordinates();
            if (!corners.valid() || corners->empty())
                continue;
            osg::Vec3f centre;
            for (const osg::Vec3 &corner : *corners)
                centre += corner;
            sum += centre / static_cast<float>(corners->size());
            ++count;
        }
    }
    for (const osg::ref_ptr<Data::Node> &node : std::as_const(pickedNodes)) {
        sum += node->getTargetPosition();
        ++count;
    }
    return count == 0 ? osg::Vec3f(0.0f, 0.0f, 0.0f) : sum / static_cast<float>(count);
}

// Returns the list itself, not a copy: a caller that changes it changes the selection, without the
// elements' selected flags or the signal following.
PickHandler::NodeList &PickHandler::getPickedNodes()
{
    removeStaleElements();
    return pickedNodes;
}

PickHandler::EdgeList &PickHandler::getPickedEdges()
{
    removeStaleElements();
    return pickedEdges;
}

// The id alone does not prove that the node is still there, as another node may be stored under
// it, so the object found must be this very one. Meta nodes are kept in a map of their own and
// count too. Without a scene, the node's own graph is taken as the shown one.
bool PickHandler::isInShownGraph(const Data::Node *node) const
{
    const Data::Graph *graph = node->getGraph();
    if (!graph || (scene && scene->getGraph() != graph))
        return false;
    const qlonglong id = node->getId();
    return graph->getNodes()->value(id).get() == node
           || graph->getMetaNodes()->value(id).get() == node;
}

// An edge must also still have its source node; otherwise the test is the one for nodes.
bool PickHandler::isInShownGraph(const Data::Edge *edge) const
{
    const Data::Graph *graph = edge->getGraph();
    if (!graph || !edge->getSrcNode().valid() || (scene && scene->getGraph() != graph))
        return false;
    const qlonglong id = edge->getId();
    return graph->getEdges()->value(id).get() == edge
           || graph->getMetaEdges()->value(id).get() == edge;
}

// Drops picked elements that are no longer in the shown graph. Their flags are reset first, since
// others may still hold the objects, and interpolation is turned back on because a drag may have
// turned it off.
void PickHandler::removeStaleElements()
{
    for (auto it = pickedNodes.begin(); it != pickedNodes.end();) {
        if (isInShownGraph(it->get())) {
            ++it;
            continue;
        }
        (*it)->setSelected(false);
        (*it)->setUsingInterpolation(true);
        // erase returns the element after the removed one, so the iterator is advanced only for
        // elements that stay.
        it = pickedNodes.erase(it);
    }
    for (auto it = pickedEdges.begin(); it != pickedEdges.end();) {
        if (isInShownGraph(it->get())) {
            ++it;
            continue;
        }
        (*it)->setSelected(false);
        it = pickedEdges.erase(it);
    }
}

} // namespace Vwr
