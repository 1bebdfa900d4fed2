#include "viewer/CameraFitter.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "viewer/CameraManipulator.h"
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

CameraFitter::Framing CameraFitter::frameSpheres(const std::vector<osg::Vec4d> &spheres,
                                                 const osg::Quat &rotation, double fovy,
                                                 double aspect)
{
    Framing framing;
    const double tanY = std::tan(osg::DegreesToRadians(fovy) * 0.5) * fillShare;
    const double tanX = tanY * aspect;
    if (spheres.empty() || !(tanY > 0.0) || !(tanX > 0.0) || !std::isfinite(tanX)
        || !std::isfinite(tanY))
        return framing;

    // In the camera's axes: x to the right, y up, z toward the viewer.
    const osg::Matrixd toView = osg::Matrixd::rotate(rotation.inverse());
    std::vector<osg::Vec4d> inView;
    inView.reserve(spheres.size());
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    double minZ = HUGE_VAL, maxZ = -HUGE_VAL;
    for (const osg::Vec4d &sphere : spheres) {
        const osg::Vec3d v = osg::Vec3d(sphere.x(), sphere.y(), sphere.z()) * toView;
        const double r = std::max(0.0, sphere.w());
        if (!v.valid() || !std::isfinite(r))
            continue;
        inView.emplace_back(v.x(), v.y(), v.z(), r);
        minX = std::min(minX, v.x() - r);
        maxX = std::max(maxX, v.x() + r);
        minY = std::min(minY, v.y() - r);
        maxY = std::max(maxY, v.y() + r);
        minZ = std::min(minZ, v.z());
        maxZ = std::max(maxZ, v.z());
    }
    if (inView.empty())
        return framing;

    const osg::Vec3d middle((minX + maxX) * 0.5, (minY + maxY) * 0.5, (minZ + maxZ) * 0.5);
    // The eye sits at middle + (0, 0, d); a point at depth z is d - (z - middle.z) in front
    // of it and must lie inside the frustum there.
    double d = 0.0;
    for (const osg::Vec4d &v : inView) {
        const double dz = v.z() - middle.z();
        const double dx = std::abs(v.x() - middle.x()) + v.w();
        const double dy = std::abs(v.y() - middle.y()) + v.w();
        d = std::max({d, dx / tanX + dz, dy / tanY + dz, dz + v.w()});
    }
    // A single point without size still needs a distance to look at it from.
    if (!(d > 0.0))
        d = 1.0;
    framing.center = middle * osg::Matrixd::rotate(rotation);
    framing.distance = d;
    framing.valid = std::isfinite(d) && framing.center.valid();
    return framing;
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
    std::vector<osg::Vec4d> spheres = graphSpheres(true);
    const std::vector<osg::Vec4d> goals = graphSpheres(false);
    spheres.insert(spheres.end(), goals.begin(), goals.end());
    return frameSpheres(spheres, manipulator->getRotation(), fovy, aspect);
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
