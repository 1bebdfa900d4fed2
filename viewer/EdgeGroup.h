#pragma once

#include <QMap>

#include <osg/Array>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/StateSet>
#include <osg/ref_ptr>

#include <vector>

namespace Data {
class Edge;
class Node;
} // namespace Data

namespace Vwr {

// Draws all edges of one index of a graph with two geometries, undirected (child 0) and
// oriented (child 1), over one shared corner array and one shared texture-coordinate array.
// Every Data::Edge is itself the primitive set drawing its four corners; edge k of the index
// (ascending id) owns entries 4k..4k+3. GUI thread only.
class EdgeGroup
{
public:
    using EdgeMap = QMap<qlonglong, osg::ref_ptr<Data::Edge>>;

    // Builds the geometries of every edge of edgeIndex (not owned; must outlive the group).
    explicit EdgeGroup(EdgeMap *edgeIndex);
    ~EdgeGroup();

    EdgeGroup(const EdgeGroup &) = delete;
    EdgeGroup &operator=(const EdgeGroup &) = delete;

    osg::ref_ptr<osg::Group> getGroup() const { return group; }

    // Recomputes every band from the end nodes' drawn positions, turned toward each edge's
    // camera, with its colour (black when selected). The arrays are reused, not rebuilt.
    void updateGeometry();

    // Drops primitive sets of edges that left the index and adds edges new to it to the
    // geometry of their kind.
    void syncPrimitiveSets();

    // Edge labels are moved to their edges' midpoints only while they are shown: moving a
    // text recomputes its glyph positions at once, the dearest part of a frame otherwise.
    void setLabelsFollow(bool follow) { labelsFollow = follow; }

    osg::ref_ptr<osg::Geometry> getEdgeGeometry() const { return edgeGeometry; }
    osg::ref_ptr<osg::Geometry> getOrientedEdgeGeometry() const { return orientedEdgeGeometry; }
    osg::ref_ptr<osg::StateSet> getEdgeStateSet() const { return edgeStateSet; }
    osg::ref_ptr<osg::StateSet> getOrientedEdgeStateSet() const { return orientedEdgeStateSet; }

private:
    void createStateSets();
    void build();
    // Fills the shared arrays and both colour arrays from the index.
    void fillArrays();
    struct Slot;
    // The drawn positions of a band's end nodes; false for an edge without both ends.
    bool endsOf(const Slot &entry, osg::Vec3f &srcPos, osg::Vec3f &dstPos) const;
    // The edges of the index in id order, as bands the frame loop walks without touching
    // the map; the edge's own arrays are looked up once here. Each geometry gets its edges
    // in the same order, so the colour of an edge's slot is the colour of its primitive set.
    void rebuildSlots();

    struct Slot
    {
        osg::ref_ptr<Data::Edge> edge;
        // The end nodes when the slots were made, and their places in endNodes.
        const Data::Node *src;
        const Data::Node *dst;
        unsigned int srcSlot;
        unsigned int dstSlot;
        // Which geometry draws the edge and its primitive set's place there (the place of
        // its colour).
        bool oriented;
        unsigned int colorIndex;
    };

    EdgeMap *index;
    osg::ref_ptr<osg::Group> group;
    osg::ref_ptr<osg::StateSet> edgeStateSet;
    osg::ref_ptr<osg::StateSet> orientedEdgeStateSet;
    osg::ref_ptr<osg::Geometry> edgeGeometry;
    osg::ref_ptr<osg::Geometry> orientedEdgeGeometry;
    osg::ref_ptr<osg::Vec3Array> coordinates;
    osg::ref_ptr<osg::Vec2Array> texCoords;
    osg::ref_ptr<osg::Vec4Array> edgeColors;
    osg::ref_ptr<osg::Vec4Array> orientedEdgeColors;
    // Bounds of the two kinds, computed while filling the arrays, so culling does not walk
    // the vertices a second time.
    osg::ref_ptr<osg::Drawable::ComputeBoundingBoxCallback> edgeBound;
    osg::ref_ptr<osg::Drawable::ComputeBoundingBoxCallback> orientedEdgeBound;
    std::vector<Slot> bands;
    // Every end node of the bands once, and its drawn position of this frame: each node's
    // position is read once per frame rather than once per incident edge (the node
    // objects lie scattered in memory, the dearest part of the pass otherwise).
    std::vector<osg::ref_ptr<Data::Node>> endNodes;
    std::vector<osg::Vec3f> endPositions;
    bool labelsFollow = false;
};

} // namespace Vwr
