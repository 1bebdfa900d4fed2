#include "viewer/NodeFraming.h"

#include "data/Node.h"
#include "data/Type.h"
#include "viewer/CameraManipulator.h"

#include <osg/BoundingSphere>

#include <algorithm>
#include <cmath>

namespace Vwr {

NodeFraming::NodeFraming(Vwr::CameraManipulator *cameraManipulator, QObject *parent)
    : QObject(parent)
    , manipulator(cameraManipulator)
{}

NodeFraming::~NodeFraming() = default;

bool NodeFraming::target(const QList<osg::ref_ptr<Data::Node>> &nodes, osg::Vec3d &center,
                         double &distance)
{
    osg::BoundingSphere sphere;
    float nodeSize = 0.0f;
    for (const osg::ref_ptr<Data::Node> &node : nodes) {
        if (!node.valid())
            continue;
        sphere.expandBy(node->getCurrentPosition());
        if (node->getType())
            nodeSize = std::max(nodeSize, node->getType()->getScale());
    }
    if (!sphere.valid())
        return false;
    // A single node (radius 0) is shown a few of its sizes across, its label readable.
    const double margin = nodeSize > 0.0f ? 4.0 * nodeSize : 10.0;
    const double radius = std::max(double(sphere.radius()) + nodeSize, margin);
    center = osg::Vec3d(sphere.center());
    // Half the view's angle is 30 degrees; a little room around the outermost nodes.
    distance = 1.15 * radius / std::sin(osg::DegreesToRadians(30.0));
    return true;
}

bool NodeFraming::frame(const QList<osg::ref_ptr<Data::Node>> &nodes)
{
    osg::ref_ptr<CameraManipulator> camera;
    if (!manipulator.lock(camera))
        return false;
    if (!target(nodes, toCenter, toDistance))
        return false;
    if (glideMs <= 0) {
        camera->setCenter(toCenter);
        camera->setDistance(toDistance);
        return true;
    }
    // The manipulator's own glide, which the user's next move ends.
    camera->glideTo(toCenter, toDistance, glideMs / 1000.0);
    return true;
}

bool NodeFraming::isGliding() const
{
    osg::ref_ptr<CameraManipulator> camera;
    return manipulator.lock(camera) && camera->isGliding();
}

} // namespace Vwr
