#pragma once

#include <QtGlobal>

#include <osg/ref_ptr>

#include <utility>
#include <vector>

namespace osg {
class Camera;
}

namespace Data {
class Graph;
class Node;
} // namespace Data

namespace Vwr {

// Shows node labels for only part of a big graph, so that switching labels on neither
// buries the view nor slows the frame: while on, every update gives a label to the selected
// nodes first and then to the nodes nearest the camera within its view, at most a budget of
// them in all, and takes it from every other node it labelled. GUI thread only.
class NodeLabelBudget
{
public:
    // budget: the most labels shown at once (at least 1).
    explicit NodeLabelBudget(int budget);

    // The graph whose ordinary nodes are labelled from now on (not owned; null for none).
    // What was shown is forgotten without being touched: the previous nodes may be gone.
    void setGraph(const Data::Graph *graph);
    // Off takes the label from every node this budget labelled; on lets the next update
    // choose.
    void setVisible(bool visible);
    bool isVisible() const { return visible; }

    // Chooses the labelled nodes anew for camera (its view and projection matrices and
    // viewport, as of the last frame) and attaches or detaches labels where the choice
    // changed. Does nothing while off.
    void update(const osg::Camera *camera);

    int getBudget() const { return budget; }
    // The nodes labelled now.
    const std::vector<osg::ref_ptr<Data::Node>> &getShown() const { return shown; }

private:
    int budget;
    bool visible = false;
    const Data::Graph *graph = nullptr;
    // The graph's nodes in a flat list, made again when the graph's structure changed.
    std::vector<Data::Node *> flat;
    qulonglong flatVersion = 0;
    // Kept between updates so that a frame allocates nothing: the best candidates so far as
    // a max-heap of (rank, node), the rank being the squared distance to the eye, or below
    // every distance for a selected node.
    std::vector<std::pair<float, Data::Node *>> candidates;
    std::vector<osg::ref_ptr<Data::Node>> shown;
    std::vector<osg::ref_ptr<Data::Node>> chosen;
};

} // namespace Vwr
