#pragma once

#include <QList>
#include <QObject>

#include <osg/Vec3d>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

namespace Data {
class Node;
}

namespace Vwr {

class CameraManipulator;

// Brings a set of nodes into view: the camera's centre glides to the middle of their drawn
// positions and its distance to one from which all of them fit in the 60 degree view, the
// direction of view staying as it is; the camera manipulator's glide does the move.
// GUI thread only.
class NodeFraming : public QObject
{
    Q_OBJECT

public:
    // The manipulator is not owned; framing stops doing anything once it is gone.
    explicit NodeFraming(Vwr::CameraManipulator *manipulator, QObject *parent = nullptr);
    ~NodeFraming() override;

    // Starts the glide (glideMs; 0 moves at once); false (nothing moves) without nodes.
    bool frame(const QList<osg::ref_ptr<Data::Node>> &nodes);
    bool isGliding() const;
    void setGlideTime(int ms) { glideMs = ms; }

    // Centre and distance that frame the nodes; false without nodes.
    static bool target(const QList<osg::ref_ptr<Data::Node>> &nodes, osg::Vec3d &center,
                       double &distance);

private:
    osg::observer_ptr<Vwr::CameraManipulator> manipulator;
    int glideMs = 400;
    osg::Vec3d toCenter;
    double toDistance = 0.0;
};

} // namespace Vwr
