#pragma once

#include "data/Graph.h"
#include "data/Node.h"

#include <osg/Vec3f>
#include <osg/ref_ptr>

#include <memory>
#include <vector>

namespace LayoutTest {

// A local graph with the ordinary types "node" and "edge".
struct SmallGraph
{
    std::unique_ptr<Data::Graph> graph;
    Data::Type *nodeType = nullptr;
    Data::Type *edgeType = nullptr;

    SmallGraph();
    osg::ref_ptr<Data::Node> node(const osg::Vec3f &position = osg::Vec3f());
    void edge(const osg::ref_ptr<Data::Node> &a, const osg::ref_ptr<Data::Node> &b);
    // Selects a layout so that meta types can be made.
    void selectLayout();
    osg::ref_ptr<Data::Node> metaNode(const osg::Vec3f &position);
    void metaEdge(const osg::ref_ptr<Data::Node> &a, const osg::ref_ptr<Data::Node> &b);
};

// Layout positions of the ordinary nodes, in id order.
std::vector<osg::Vec3f> positions(const Data::Graph &graph);
void setPositions(Data::Graph &graph, const std::vector<osg::Vec3f> &values);

// No component is infinite or NaN.
bool finite(const osg::Vec3f &v);

} // namespace LayoutTest
