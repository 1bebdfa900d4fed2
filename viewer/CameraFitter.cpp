#include "viewer/CameraFitter.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "viewer/CameraManipulator.h"
#include "viewer/FrameWorkers.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeGroup.h"
#include "viewer/PickHandler.h"

#include <QDebug>

#include <osg/BoundingSphere>
#include <osg/Camera>
#include <osg/Math>
#include <osg/Matrixd>

#include <algorithm>
#include <cmath>

namespace Vwr {

namespace {

// Share of the view's width and height the framed spheres may take: the rest is a margin, so
// nothing touches the border.
const double fillShare = 0.9;
// Length of the glide of the Fit command, in seconds.
const double fitGlideTime = 0.4;
// While following a newly shown graph: how much the framing must change to count as growth,
// how long it must stay put to end the following, and the longest following at all.
const double growthShare = 0.02;
const double steadyTime = 2.0;
const double shortestFollowing = 3.0;
const double longestFollowing = 60.0;
// Margin beyond the farthest drawn point, as a share of the far distance.
const double farMargin = 1.05;

void addNodeSpheres(const Data::Graph::NodeMap *nodes, float scale, bool asDrawnNow,
                    std::vector<osg::Vec4d> &spheres)
{
    if (!nodes)
        return;
    for (auto it = nodes->constBegin(); it != nodes->constEnd(); ++it) {
        Data::Node *node = it.value().get();
        if (!node)
            continue;
        const osg::Vec3d p(asDrawnNow ? node->getCurrentPosition()
                                      : node->getTargetPosition() * scale);
        const double radius = node->getType() ? node->getType()->getScale() : 0.0;
        spheres.emplace_back(p.x(), p.y(), p.z(), radius);
    }
}

float distanceScale(App::ConfigStore *config)
{
    return App::toFiniteFloat(config->getValue(QStringLiteral("Viewer.Display.NodeDistanceScale")));
}

} // namespace

CameraFitter::CameraFitter(CameraManipulator *manipulatorValue, GraphScene *sceneValue)
    : manipulator(manipulatorValue)
    , scene(sceneValue)
    , config(App::ConfigStore::getInstance())
    , seenReloads(sceneValue ? sceneValue->getReloadCount() : 0)
{}

namespace {

// The framing frameSpheres gives for count spheres, sphereAt(i) giving each (x, y, z, radius):
// two passes shared out over the frame workers, with nothing stored per sphere (a graph of a
// million nodes, framed every frame while it spreads, would otherwise allocate and fill
// tens of megabytes a frame on the GUI thread).
template <typename SphereAt>
CameraFitter::Framing frameEach(size_t count, const SphereAt &sphereAt, const osg::Quat &rotation,
                                double fovy, double aspect)
{
    CameraFitter::Framing framing;
    const double tanY = std::tan(osg::DegreesToRadians(fovy) * 0.5) * fillShare;
    const double tanX = tanY * aspect;
    if (count == 0 || !(tanY > 0.0) || !(tanX > 0.0) || !std::isfinite(tanX)
        || !std::isfinite(tanY))
        return framing;

    // In the camera's axes: x to the right, y up, z toward the viewer. False for a sphere
    // that cannot be placed.
    const osg::Matrixd toView = osg::Matrixd::rotate(rotation.inverse());
    const auto inView = [&](size_t i, osg::Vec3d &v, double &r) {
        const osg::Vec4d sphere = sphereAt(i);
        v = osg::Vec3d(sphere.x(), sphere.y(), sphere.z()) * toView;
        r = std::max(0.0, sphere.w());
        return v.valid() && std::isfinite(r);
    };
    struct Box
    {
        double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
        double minZ = HUGE_VAL, maxZ = -HUGE_VAL;
        bool any = false;
        double d = 0.0;
    };
    FrameWorkers &workers = FrameWorkers::getInstance();
    std::vector<Box> boxes(std::max<size_t>(1, workers.rangesFor(count)));
    workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
        Box &box = boxes[range];
        osg::Vec3d v;
        double r = 0.0;
        for (size_t i = begin; i < end; ++i) {
            if (!inView(i, v, r))
                continue;
            box.any = true;
            box.minX = std::min(box.minX, v.x() - r);
            box.maxX = std::max(box.maxX, v.x() + r);
            box.minY = std::min(box.minY, v.y() - r);
            box.maxY = std::max(box.maxY, v.y() + r);
            box.minZ = std::min(box.minZ, v.z());
            box.maxZ = std::max(box.maxZ, v.z());
        }
    });
    Box all;
    for (const Box &box : boxes) {
        all.any = all.any || box.any;
        all.minX = std::min(all.minX, box.minX);
        all.maxX = std::max(all.maxX, box.maxX);
        all.minY = std::min(all.minY, box.minY);
        all.maxY = std::max(all.maxY, box.maxY);
        all.minZ = std::min(all.minZ, box.minZ);
        all.maxZ = std::max(all.maxZ, box.maxZ);
    }
    if (!all.any)
        return framing;

    const osg::Vec3d middle((all.minX + all.maxX) * 0.5, (all.minY + all.maxY) * 0.5,
                            (all.minZ + all.maxZ) * 0.5);
    // The eye sits at middle + (0, 0, d); a point at depth z is d - (z - middle.z) in front
    // of it and must lie inside the frustum there.
    workers.forRanges(count, [&](size_t range, size_t begin, size_t end) {
        double &d = boxes[range].d;
        osg::Vec3d v;
        double r = 0.0;
        for (size_t i = begin; i < end; ++i) {
            if (!inView(i, v, r))
                continue;
            const double dz = v.z() - middle.z();
            const double dx = std::abs(v.x() - middle.x()) + r;
            const double dy = std::abs(v.y() - middle.y()) + r;
            d = std::max({d, dx / tanX + dz, dy / tanY + dz, dz + r});
        }
    });
    double d = 0.0;
    for (const Box &box : boxes)
        d = std::max(d, box.d);
    // A single point without size still needs a distance to look at it from.
    if (!(d > 0.0))
        d = 1.0;
    framing.center = middle * osg::Matrixd::rotate(rotation);
    framing.distance = d;
    framing.valid = std::isfinite(d) && framing.center.valid();
    return framing;
}

// The nodes (ordinary, then meta) of graph, for one framing.
void collectNodes(Data::Graph *graph, std::vector<Data::Node *> &nodes)
{
    nodes.clear();
    for (const Data::Graph::NodeMap *map : {graph->getNodes(), graph->getMetaNodes()}) {
        if (!map)
            continue;
        for (auto it = map->constBegin(); it != map->constEnd(); ++it)
            if (Data::Node *node = it.value().get())
                nodes.push_back(node);
    }
}

} // namespace

CameraFitter::Framing CameraFitter::frameSpheres(const std::vector<osg::Vec4d> &spheres,
                                                 const osg::Quat &rotation, double fovy,
                                                 double aspect)
{
    return frameEach(
        spheres.size(), [&spheres](size_t i) { return spheres[i]; }, rotation, fovy, aspect);
}

std::vector<osg::Vec4d> CameraFitter::graphSpheres(bool asDrawnNow) const
{
    std::vector<osg::Vec4d> spheres;
    Data::Graph *graph = scene ? scene->getGraph() : nullptr;
    if (!graph)
        return spheres;
    const float scale = distanceScale(config);
    spheres.reserve(static_cast<size_t>(graph->getNodes()->size()));
    addNodeSpheres(graph->getNodes(), scale, asDrawnNow, spheres);
    addNodeSpheres(graph->getMetaNodes(), scale, asDrawnNow, spheres);
    return spheres;
}

std::vector<osg::Vec4d> CameraFitter::selectionSpheres(PickHandler *picker)
{
    std::vector<osg::Vec4d> spheres;
    if (!picker)
        return spheres;
    const float scale = distanceScale(App::ConfigStore::getInstance());
    for (const osg::ref_ptr<Data::Node> &node : picker->getPickedNodes()) {
        const osg::Vec3d p(node->getTargetPosition() * scale);
        const double radius = node->getType() ? node->getType()->getScale() : 0.0;
        spheres.emplace_back(p.x(), p.y(), p.z(), radius);
    }
    for (const osg::ref_ptr<Data::Edge> &edge : picker->getPickedEdges()) {
        const osg::ref_ptr<osg::Vec3Array> corners = edge->getCoordinates();
        if (!corners.valid())
            continue;
        for (const osg::Vec3f &corner : *corners)
            spheres.emplace_back(corner.x(), corner.y(), corner.z(), 0.0);
    }
    return spheres;
}

bool CameraFitter::fit(osg::Camera *camera, PickHandler *picker)
{
    if (!manipulator || !camera)
        return false;
    std::vector<osg::Vec4d> spheres = selectionSpheres(picker);
    if (spheres.empty())
        spheres = graphSpheres();
    double fovy = 0.0, aspect = 0.0, zNear = 0.0, zFar = 0.0;
    if (!camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar)) {
        qDebug() << "[Vwr::CameraFitter::fit] The camera has no perspective projection.";
        return false;
    }
    const Framing framing = frameSpheres(spheres, manipulator->getRotation(), fovy, aspect);
    if (!framing.valid)
        return false;
    stopFollowing();
    manipulator->glideTo(framing.center, framing.distance, fitGlideTime);
    return true;
}

CameraFitter::Framing CameraFitter::frameGraph(osg::Camera *camera) const
{
    double fovy = 0.0, aspect = 0.0, zNear = 0.0, zFar = 0.0;
    if (!camera || !camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar))
        return Framing();
    // What the view shows now, and where it is going: drawn nodes glide toward their layout
    // positions, over seconds when frames are slow. Framing only the drawn nodes of a new
    // graph, all still near the origin, would put the camera among them: every square then
    // covers much of the screen, and a large graph's first frames take minutes to fill.
    Data::Graph *graph = scene ? scene->getGraph() : nullptr;
    if (!graph)
        return Framing();
    collectNodes(graph, framedNodes);
    const size_t n = framedNodes.size();
    const float scale = distanceScale(config);
    // The first n spheres are the drawn nodes, the next n where they are going.
    const auto sphereAt = [this, n, scale](size_t i) {
        Data::Node *node = framedNodes[i < n ? i : i - n];
        const osg::Vec3d p(i < n ? node->getCurrentPosition() : node->getTargetPosition() * scale);
        const double radius = node->getType() ? node->getType()->getScale() : 0.0;
        return osg::Vec4d(p, radius);
    };
    return frameEach(2 * n, sphereAt, manipulator->getRotation(), fovy, aspect);
}

void CameraFitter::beforeFrame(osg::Camera *camera, double time)
{
    if (!manipulator || !camera)
        return;
    if (scene && scene->getReloadCount() != seenReloads) {
        seenReloads = scene->getReloadCount();
        stopFollowing();
        if (config->getValue(QStringLiteral("Viewer.CameraManipulator.FitOnLoad")).toInt() != 0
            && scene->getGraph())
            startFollowing(camera, time);
    }
    if (following)
        follow(camera, time);
    updateFarPlane(camera);
}

void CameraFitter::startFollowing(osg::Camera *camera, double time)
{
    following = true;
    followStart = time;
    watchStart = time;
    watchDistance = 0.0;
    target = frameGraph(camera);
    // The first view of a graph is the framed one: no glide from wherever the camera was.
    if (target.valid) {
        manipulator->setCenter(target.center);
        manipulator->setDistance(target.distance);
        watchDistance = target.distance;
        makeHome();
    }
    remember();
}

void CameraFitter::follow(osg::Camera *camera, double time)
{
    if (touchedSinceRemembered() || manipulator->isGliding()) {
        stopFollowing();
        return;
    }
    // Every frame: frames may come seconds apart while a large graph spreads, and a view
    // that lags behind ends up inside the graph.
    target = frameGraph(camera);
    if (time - followStart > longestFollowing) {
        stopFollowing();
        return;
    }
    if (!target.valid)
        return;

    // The drawn graph moves smoothly, and so does its framing.
    manipulator->setCenter(target.center);
    manipulator->setDistance(target.distance);

    const bool grew = watchDistance <= 0.0
                      || std::abs(target.distance - watchDistance) > growthShare * watchDistance;
    if (grew) {
        watchDistance = target.distance;
        watchStart = time;
    } else if (time - watchStart > steadyTime && time - followStart > shortestFollowing) {
        // The graph has settled.
        makeHome();
        stopFollowing();
        return;
    }
    makeHome();
    remember();
}

void CameraFitter::stopFollowing()
{
    following = false;
}

void CameraFitter::remember()
{
    leftCenter = manipulator->getCenter();
    leftDistance = manipulator->getDistance();
    leftRotation = manipulator->getRotation();
}

bool CameraFitter::touchedSinceRemembered() const
{
    return manipulator->getCenter() != leftCenter || manipulator->getDistance() != leftDistance
           || manipulator->getRotation() != leftRotation;
}

void CameraFitter::makeHome()
{
    const osg::Matrixd view = manipulator->getMatrix();
    const osg::Vec3d eye = view.getTrans();
    const osg::Vec3d up =
        osg::Vec3d(0.0, 1.0, 0.0) * osg::Matrixd::rotate(manipulator->getRotation());
    manipulator->setHomePosition(eye, manipulator->getCenter(), up, false);
}

void CameraFitter::updateFarPlane(osg::Camera *camera)
{
    double fovy = 0.0, aspect = 0.0, zNear = 0.0, zFar = 0.0;
    if (!camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar))
        return;
    double wanted =
        App::toFiniteFloat(config->getValue(QStringLiteral("Viewer.Display.ViewDistance")));
    osg::BoundingSphere bound;
    if (scene && scene->getNodeGroup())
        bound.expandBy(scene->getNodeGroup()->getGroup()->getBound());
    if (scene && scene->getMetaNodeGroup())
        bound.expandBy(scene->getMetaNodeGroup()->getGroup()->getBound());
    if (bound.valid()) {
        const osg::Vec3d eye = manipulator->getMatrix().getTrans();
        const double reach =
            ((eye - osg::Vec3d(bound.center())).length() + bound.radius()) * farMargin;
        if (std::isfinite(reach))
            wanted = std::max(wanted, reach);
    }
    if (!(wanted > zNear) || std::abs(wanted - zFar) <= 1e-6 * wanted)
        return;
    camera->setProjectionMatrixAsPerspective(fovy, aspect, zNear, wanted);
}

} // namespace Vwr
