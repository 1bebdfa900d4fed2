#pragma once

#include <osg/Quat>
#include <osg/Vec3d>
#include <osg/Vec4d>
#include <osg/observer_ptr>

#include <vector>

namespace osg {
class Camera;
}

namespace App {
class ConfigStore;
}

namespace Data {
class Node;
}

namespace Vwr {

class CameraManipulator;
class GraphScene;
class PickHandler;

// Points the camera at what is drawn: frames the whole graph or the selection on request
// (with a short glide), frames a newly shown graph and keeps it framed while the layout
// spreads it ("Viewer.CameraManipulator.FitOnLoad" = 1), and keeps the far plane beyond the
// drawn graph. Positions are the drawn ones: layout position times
// "Viewer.Display.NodeDistanceScale", each node widened by its square's size.
// GUI thread only; called once per frame by the viewer widget.
class CameraFitter
{
public:
    // Where the camera goes: the orbit centre and the distance from it.
    struct Framing
    {
        osg::Vec3d center;
        double distance = 0.0;
        bool valid = false;
    };

    // Neither is owned; both must outlive the fitter. scene may be null (nothing to frame).
    CameraFitter(CameraManipulator *manipulator, GraphScene *scene);

    // The view looking along rotation that holds every sphere (x, y, z, radius) inside a
    // perspective frustum of fovy degrees and the aspect width / height, with a small
    // margin. Invalid for no spheres or an unusable frustum.
    static Framing frameSpheres(const std::vector<osg::Vec4d> &spheres, const osg::Quat &rotation,
                                double fovy, double aspect);

    // The nodes (ordinary and meta) of the scene's graph where they are drawn: at their
    // layout positions times the scale, or (asDrawnNow) where the last frame drew them on
    // their way there. Empty without a graph.
    std::vector<osg::Vec4d> graphSpheres(bool asDrawnNow = false) const;
    // The picked nodes and the corners of the picked edges, as drawn.
    static std::vector<osg::Vec4d> selectionSpheres(PickHandler *picker);

    // Glides to the selection of picker (when it has one, picker may be null), otherwise to
    // the whole graph. False (and the camera stays) when there is nothing to frame or the
    // camera has no perspective projection.
    bool fit(osg::Camera *camera, PickHandler *picker);

    // Before each frame: a newly shown graph is framed (with the setting on), a framed graph
    // followed while it grows and the user leaves the camera alone, and the far plane
    // raised to hold the drawn graph (never below "Viewer.Display.ViewDistance").
    void beforeFrame(osg::Camera *camera, double time);

    // True while a newly shown graph is being kept in view.
    bool isFollowing() const { return following; }

private:
    Framing frameGraph(osg::Camera *camera) const;
    void startFollowing(osg::Camera *camera, double time);
    void follow(osg::Camera *camera, double time);
    void stopFollowing();
    // The camera as the fitter left it, to tell the user's moves from its own.
    void remember();
    bool touchedSinceRemembered() const;
    // The fitted view becomes the one Space returns to.
    void makeHome();
    void updateFarPlane(osg::Camera *camera);

    CameraManipulator *manipulator;
    GraphScene *scene;
    App::ConfigStore *config;
    unsigned int seenReloads = 0;
    bool following = false;
    double followStart = 0.0;
    Framing target;
    // Distance of the framing at the start of the current watch of growth.
    double watchDistance = 0.0;
    double watchStart = 0.0;
    osg::Vec3d leftCenter;
    double leftDistance = 0.0;
    osg::Quat leftRotation;
    // The graph's nodes for the framing of one frame, kept to be refilled.
    mutable std::vector<Data::Node *> framedNodes;
};

} // namespace Vwr
