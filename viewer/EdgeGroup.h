#pragma once

#include "data/ElementMap.h"
#include "viewer/BoundedDrawArrays.h"

#include <QMap>

#include <osg/Array>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/StateSet>
#include <osg/ref_ptr>

#include <cstdint>
#include <vector>

namespace Data {
class Edge;
class Node;
} // namespace Data

namespace osg {
class Camera;
}

namespace Vwr {

// Draws all edges of one index of a graph with two geometries, undirected (child 0) and
// oriented (child 1), over one shared corner array and one shared texture-coordinate array
// (a repeat count per band while drawn at once). Every Data::Edge is itself the primitive set
// drawing its four corners; edge k of the index (ascending id) owns entries 4k..4k+3. GUI thread
// only.
class EdgeGroup
{
public:
    using EdgeMap = Data::ElementMap<Data::Edge>;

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
    void setLabelsFollow(bool follow)
    {
        // Labels that start to follow are moved at once, even if no edge moves.
        if (follow && !labelsFollow)
            bandsMade = false;
        labelsFollow = follow;
    }

    // Draws each kind of edge with one call instead of one call per edge: a large graph
    // otherwise costs the graphics driver a draw per edge. The drawn bands are copied into
    // arrays of their own (corners, texture coordinates, a colour per corner) that hold only
    // what is drawn, so that the driver's copy of them does not grow with every edge of the
    // graph. The edges' own primitive sets stay for picking (child 0 and 1) but are no longer
    // drawn (nor given buffer objects or colours); children 2 and 3 draw. With a positive
    // movingBudget, a frame in which the view or any edge moves draws only about that many
    // edges, spread evenly over the graph, and the next still frame all of them again (see
    // isThinned). Off again with false. A positive stillBudget does the same for still frames
    // (a software renderer takes seconds for millions of edges).
    void setDrawnAtOnce(bool atOnce, std::size_t movingBudget = 0, std::size_t stillBudget = 0);
    bool isDrawnAtOnce() const { return drawnAtOnce; }
    // Drawn at once, at most this many bands per draw call, each call waiting for the one
    // before the previous (see BoundedDrawArrays); 0: each kind in one call.
    void setDrawPart(std::size_t bandsPerCall);
    // Whether the last frame drew only part of the edges: another frame is then due, to
    // draw them all once nothing moves.
    bool isThinned() const { return thinned; }
    // The geometry drawing the plain or the oriented edges at once; null while off.
    osg::ref_ptr<osg::Geometry> getDrawnGeometry(bool oriented) const
    {
        return drawn[oriented ? 1 : 0].geometry;
    }
    // The places (ascending id order of the index) of the edges the drawn geometry of a kind
    // draws, in the order it draws them; empty while off.
    const std::vector<std::uint32_t> &getDrawnEdges(bool oriented) const
    {
        return drawn[oriented ? 1 : 0].bands;
    }

    // For one pick: leaves in the picking geometries only the edges whose last drawn band
    // may reach into the rectangle [xMin, xMax] x [yMin, yMax] of normalised device
    // coordinates under modelViewProjection, in their order, so that an intersector tests a
    // few edges instead of all. nearestOnly (a click, a hover tip: only the nearest hit
    // counts) also leaves out the bands that lie clearly deeper than the nearest few of
    // them. widenPicking puts every edge back; it must come before the next frame.
    void narrowPicking(const osg::Matrixd &modelViewProjection, float xMin, float yMin, float xMax,
                       float yMax, bool nearestOnly = false);
    void widenPicking();

    osg::ref_ptr<osg::Geometry> getEdgeGeometry() const { return edgeGeometry; }
    osg::ref_ptr<osg::Geometry> getOrientedEdgeGeometry() const { return orientedEdgeGeometry; }
    osg::ref_ptr<osg::StateSet> getEdgeStateSet() const { return edgeStateSet; }
    osg::ref_ptr<osg::StateSet> getOrientedEdgeStateSet() const { return orientedEdgeStateSet; }

private:
    void createStateSets();
    void build();
    // Fills the shared arrays and both colour arrays from the index.
    void fillArrays();
    // The edges of the index in id order, as bands the frame loop walks without touching
    // the map; the edge's own arrays are looked up once here. Each geometry gets its edges
    // in the same order, so the colour of an edge's slot is the colour of its primitive set.
    void rebuildSlots();
    // Sizes the band arrays for the slots (texture coordinates or repeat counts, see
    // repeats) and hands every edge the arrays its band lies in.
    void shareBands();
    // Reads what every edge looks like (colour, whether it is drawn, its camera) into the
    // colour arrays and the bands. False when an edge got other ends since the edgeSlots were
    // made (the edgeSlots are then to be made anew).
    bool readLooks(const osg::Vec4f &selectedColor);
    // Reads the end nodes' drawn positions; true when any of them moved since the last call.
    // largestStep is the longest move.
    bool readEndPositions(float &largestStep);
    // Lists the bands the at-once geometries draw: every one, or when thin about
    // movingEdgeBudget of them (every k-th of each kind).
    void fillDrawnLists(bool thin);
    // Copies the listed bands into the at-once geometries' arrays: their corners and texture
    // coordinates, and with colours also their colours.
    void copyDrawn(bool colours);

    // What the frame loop keeps of an edge besides its band, in slotPlaces: its primitive
    // set's place in the geometry of its kind (the place of its colour), with OrientedSlot
    // set for the oriented geometry.
    static constexpr std::uint32_t OrientedSlot = 1u << 31;
    bool isOrientedSlot(size_t slot) const { return (slotPlaces[slot] & OrientedSlot) != 0; }
    // What the frame loop reads for an edge's band: the places of its end nodes in endNodes
    // (Hidden set in src for an edge that is not drawn), and in bandCameras the camera it
    // turns to. Read from the edges only when some edge's look changed
    // (Data::Edge::lookVersion), so that a frame walks dense arrays instead of edges
    // scattered in memory.
    struct Band
    {
        std::uint32_t src;
        std::uint32_t dst;
    };
    static constexpr std::uint32_t Hidden = 1u << 31;
    // A band's camera past the first OtherCamera of cameras is read from its edge.
    static constexpr std::uint8_t OtherCamera = 255;
    // The camera of a band: its edge's, through bandCameras.
    const osg::Camera *cameraOf(size_t band) const;

    EdgeMap *index;
    osg::ref_ptr<osg::Group> group;
    osg::ref_ptr<osg::StateSet> edgeStateSet;
    osg::ref_ptr<osg::StateSet> orientedEdgeStateSet;
    osg::ref_ptr<osg::Geometry> edgeGeometry;
    osg::ref_ptr<osg::Geometry> orientedEdgeGeometry;
    osg::ref_ptr<osg::Vec3Array> coordinates;
    osg::ref_ptr<osg::Vec2Array> texCoords;
    // Drawn at once, each band's texture repeat count (Data::Edge::textureRepeat) instead of
    // its four texture coordinates, which then stay empty: only the drawn bands get theirs.
    osg::ref_ptr<osg::FloatArray> repeats;
    osg::ref_ptr<osg::Vec4Array> edgeColors;
    osg::ref_ptr<osg::Vec4Array> orientedEdgeColors;
    // Bounds of the two kinds, computed while filling the arrays, so culling does not walk
    // the vertices a second time.
    osg::ref_ptr<osg::Drawable::ComputeBoundingBoxCallback> edgeBound;
    osg::ref_ptr<osg::Drawable::ComputeBoundingBoxCallback> orientedEdgeBound;
    // The edges of the index in id order, and what the frame loop keeps of each (see
    // OrientedSlot): arrays apart, so that neither is padded.
    std::vector<osg::ref_ptr<Data::Edge>> edgeSlots;
    std::vector<std::uint32_t> slotPlaces;
    std::vector<Band> bands;
    // Each band's camera as its place in cameras (OtherCamera: see cameraOf); one byte
    // instead of a pointer per edge.
    std::vector<std::uint8_t> bandCameras;
    // Every end node of the bands once, and its drawn position of this frame: each node's
    // position is read once per frame rather than once per incident edge (the node
    // objects lie scattered in memory, the dearest part of the pass otherwise). endMoved
    // tells which of them moved since the frame before.
    std::vector<osg::ref_ptr<Data::Node>> endNodes;
    std::vector<osg::Vec3f> endPositions;
    std::vector<std::uint8_t> endMoved;
    // The cameras the bands turn to, and their view directions in the last filled frame.
    std::vector<const osg::Camera *> cameras;
    std::vector<osg::Vec3d> lastViews;
    // What the bands were last made with: a frame in which none of it changed redoes only
    // the bands of edges whose ends moved.
    bool looksRead = false;
    bool bandsMade = false;
    std::uint64_t readLookVersion = 0;
    osg::Vec4f readSelectedColor;
    float madeEdgeScale = 0.0f;
    // For the pick being narrowed: the sides of its pyramid each end node lies beyond.
    std::vector<std::uint16_t> pickCodes;
    bool labelsFollow = false;
    // Drawing at once (see setDrawnAtOnce): for each kind (plain, oriented) the geometry, its
    // arrays of the drawn bands only, and which bands they are.
    struct Drawn
    {
        osg::ref_ptr<osg::Geometry> geometry;
        osg::ref_ptr<BoundedDrawArrays> range;
        osg::ref_ptr<osg::Vec3Array> corners;
        osg::ref_ptr<osg::Vec2Array> tex;
        osg::ref_ptr<osg::Vec4ubArray> colours;
        std::vector<std::uint32_t> bands;
    };
    bool drawnAtOnce = false;
    std::size_t movingEdgeBudget = 0;
    std::size_t stillEdgeBudget = 0;
    std::size_t drawPart = 0;
    bool thinned = false;
    bool listsMade = false;
    Drawn drawn[2];
    // Each band's colour while drawn at once (the picking geometries then keep none).
    std::vector<osg::Vec4ub> bandColours;
    // The picking geometries' own lists while narrowed for a pick.
    bool pickingNarrowed = false;
    osg::Geometry::PrimitiveSetList widePlain;
    osg::Geometry::PrimitiveSetList wideOriented;
};

} // namespace Vwr
