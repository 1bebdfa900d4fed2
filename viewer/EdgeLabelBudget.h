#pragma once

#include <QtGlobal>

#include <osg/Geode>
#include <osg/ref_ptr>

#include <utility>
#include <vector>

namespace osg {
class Camera;
}

namespace Data {
class Edge;
class Graph;
} // namespace Data

namespace Vwr {

// Shows edge labels for only part of a big graph, as NodeLabelBudget does for nodes: while
// on, every update labels the selected edges first and then the edges whose midpoints lie
// nearest the camera within its view, at most a budget of them, and moves their labels to
// the midpoints. Only those labels are built and drawn (in the geode given), so switching
// edge labels on costs the same for 300 edges and for 300,000. Hidden edges get none.
//
// Looking at an edge means reading it and both its ends from scattered memory: for a big
// graph a whole pass over the edges costs far more than a frame may. So each update looks at
// one slice of the edges and the choice changes when a pass over all slices is complete; the
// first update after the labels were switched on, or after the graph changed, makes a whole
// pass at once. Labels shown move with their edges at every update. GUI thread only.
class EdgeLabelBudget
{
public:
    // budget: the most labels shown at once (at least 1); sliceSize: the edges one update
    // looks at (at least 1).
    explicit EdgeLabelBudget(int budget, int sliceSize = DefaultSliceSize);

    // About a millisecond's worth of edges on this kind of machine.
    static constexpr int DefaultSliceSize = 32768;

    // The graph whose ordinary edges are labelled from now on (not owned; null for none) and
    // the geode their labels go into (the scene's, emptied here). What was shown is
    // forgotten without being touched: the previous edges may be gone.
    void setGraph(const Data::Graph *graph, osg::ref_ptr<osg::Geode> geode);
    // Off empties the geode; on lets the next update choose.
    void setVisible(bool visible);
    bool isVisible() const { return visible; }

    // Chooses the labelled edges anew for camera (its view and projection matrices, as of
    // the last frame), builds the labels of newly chosen edges and moves every shown label to
    // its edge's midpoint. Does nothing while off.
    void update(const osg::Camera *camera);

    int getBudget() const { return budget; }
    // The edges labelled now.
    const std::vector<osg::ref_ptr<Data::Edge>> &getShown() const { return shown; }

private:
    // Ranks the edges flat[from, to) into candidates.
    void rank(size_t from, size_t to, const osg::Camera *camera);
    // Makes the candidates the labelled edges.
    void commit();

    int budget;
    size_t sliceSize;
    bool visible = false;
    // Where the running pass goes on; the next update makes a whole pass when set.
    size_t scanFrom = 0;
    bool wholePass = true;
    const Data::Graph *graph = nullptr;
    osg::ref_ptr<osg::Geode> geode;
    // The graph's edges in a flat list, made again when the graph's structure changed.
    std::vector<Data::Edge *> flat;
    qulonglong flatVersion = 0;
    // The best candidates of the running pass as a max-heap of (rank, edge), the rank being
    // the squared distance of the midpoint to the eye, or below every distance for a
    // selected edge. Kept between updates, so that a frame allocates nothing.
    std::vector<std::pair<float, Data::Edge *>> candidates;
    std::vector<osg::ref_ptr<Data::Edge>> shown;
    std::vector<osg::ref_ptr<Data::Edge>> chosen;
};

} // namespace Vwr
