/*
 * Builds small graphs by hand for the layout tests, and reads or writes the target positions of
 * their nodes in bulk. The constructor registers the two ordinary types that node() and edge()
 * rely on, while metaNode() and metaEdge() need selectLayout() first. positions() and
 * setPositions() walk the same map in the same order, so a saved vector can be put back as long as
 * no node came or went in between.
 */
#include "tests/layout/LayoutTestGraphs.h"

#include "data/Edge.h"
#include "data/Type.h"

#include <QString>

#include <cmath>

namespace LayoutTest {

SmallGraph::SmallGraph()
    : graph(std::make_unique<Data::Graph>(1, QStringLiteral("simple"), 0, 0, nullptr))
{
    edgeType = graph->addType(QStringLiteral("edge"));
    nodeType = graph->addType(QStringLiteral("node"));
}

osg::ref_ptr<Data::Node> SmallGraph::node(const osg::Vec3f &position)
{
    return graph->addNode(QStringLiteral("n"), nodeType, position);
}

void SmallGraph::edge(const osg::ref_ptr<Data::Node> &a, const osg::ref_ptr<Data::Node> &b)
{
    graph->addEdge(QStringLiteral("e"), a, b, edgeType, false);
}

void SmallGraph::selectLayout()
{
    graph->selectLayout(graph->addLayout(QStringLiteral("new Layout")));
}

osg::ref_ptr<Data::Node> SmallGraph::metaNode(const osg::Vec3f &position)
{
    return graph->addNode(QStringLiteral("meta"), graph->getNodeMetaType(), position);
}

void SmallGraph::metaEdge(const osg::ref_ptr<Data::Node> &a, const osg::ref_ptr<Data::Node> &b)
{
    graph->addEdge(QStringLiteral("metaEdge"), a, b, graph->getEdgeMetaType(), false);
}

std::vector<osg::Vec3f> positions(const Data::Graph &graph)
{
    std::vector<osg::Vec3f> out;
    const Data::Graph::NodeMap &nodes = *graph.getNodes();
    for (auto it = nodes.constBegin(); it != nodes.constEnd(); ++it)
        out.push_back(it.value()->getTargetPosition());
    return out;
}

// The shorter side ends the loop: two values for three nodes leave the third node as it was, and
// surplus values are ignored. Velocities are zeroed so that earlier motion does not carry on from
// the new positions.
void setPositions(Data::Graph &graph, const std::vector<osg::Vec3f> &values)
{
    const Data::Graph::NodeMap &nodes = *graph.getNodes();
    std::size_t i = 0;
    for (auto it = nodes.constBegin(); it != nodes.constEnd() && i < values.size(); ++it, ++i) {
        it.value()->setTargetPosition(values[i]);
        it.value()->setVelocity(osg::Vec3f());
    }
}

bool finite(const osg::Vec3f &v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

} // namespace LayoutTest
