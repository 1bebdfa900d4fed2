#include "data/Node.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/NodeDrawables.h"
#include "data/Type.h"

#include <QList>

namespace Data {

namespace {

float nodeDistanceScale()
{
    return App::toFiniteFloat(
        App::ConfigStore::getInstance()->getValue("Viewer.Display.NodeDistanceScale"));
}

} // namespace

Node::Node(qlonglong nodeId, const QString &nodeName, Data::Type *nodeType, Data::Graph *owner,
           const osg::Vec3f &position)
    : id(nodeId)
    , name(nodeName)
    , type(nodeType)
    , graph(owner)
    , targetPosition(position)
    , currentPosition(position * nodeDistanceScale())
    , edges(std::make_unique<QMap<qlonglong, osg::ref_ptr<Data::Edge>>>())
    , labelText(breakLabelLines(nodeName))
{
    Q_ASSERT_X(type, "Data::Node::Node", "a node needs a type");
    const float scale = type->getScale();
    addDrawable(createNodeGeometry(scale, type->getStateSet()).get());
    square = createSquare(scale, createStateSet(nullptr));
    label = createLabel(scale, labelText);

    const QMap<QString, QString> *settings = type->getSettings();
    setColor(osg::Vec4f(App::toFiniteFloat(settings->value("color.R")),
                        App::toFiniteFloat(settings->value("color.G")),
                        App::toFiniteFloat(settings->value("color.B")),
                        App::toFiniteFloat(settings->value("color.A"))));
}

Node::~Node()
{
    // Each linked edge holds this node, so normally none is left here; any that is would
    // otherwise keep pointing at a dead node from the other end.
    const QList<osg::ref_ptr<Data::Edge>> incident = edges->values();
    for (const osg::ref_ptr<Data::Edge> &edge : incident) {
        if (edge->getSrcNode().get() != this && edge->getDstNode().get() != this)
            edge->unlinkNodes();
    }
    edges->clear();
}

QString Node::breakLabelLines(const QString &name)
{
    QString text = name;
    int count = 0;
    int p = 0;
    for (;;) {
        const int blank = text.indexOf(' ', p + 1);
        if (blank < 0)
            break;
        if (++count % 3 == 0)
            text[blank] = '\n';
        p = blank;
    }
    return text;
}

osg::Vec3f Node::getCurrentPosition(bool calculateNew, float interpolationSpeed)
{
    if (!calculateNew)
        return currentPosition;
    return getCurrentPosition(true, interpolationSpeed, nodeDistanceScale());
}

osg::Vec3f Node::getCurrentPosition(bool calculateNew, float interpolationSpeed,
                                    float distanceScale)
{
    if (calculateNew) {
        const osg::Vec3f goal = getTargetPosition() * distanceScale;
        const float f = usingInterpolation ? interpolationSpeed : 1.0f;
        currentPosition += (goal - currentPosition) * f;
    }
    return currentPosition;
}

void Node::setSelected(bool value)
{
    setDrawableColor(this, 0, value ? osg::Vec4f(0, 0, 0, 1) : color);
    selected = value;
}

void Node::setColor(const osg::Vec4f &value)
{
    color = value;
    if (!selected)
        setDrawableColor(this, 0, color);
}

void Node::showLabel(bool visible)
{
    if (!label.valid())
        return;
    if (visible) {
        if (!containsDrawable(label.get()))
            addDrawable(label.get());
    } else {
        removeDrawable(label.get());
    }
}

void Node::reloadConfig()
{
    const float scale = type->getScale();
    osg::ref_ptr<osg::Geometry> geometry = createNodeGeometry(scale, type->getStateSet());
    if (getNumDrawables() > 0)
        setDrawable(0, geometry.get());
    else
        addDrawable(geometry.get());
    setSelected(selected);

    osg::ref_ptr<osg::Geometry> newSquare = createSquare(scale, createStateSet(nullptr));
    osg::ref_ptr<osgText::FadeText> newLabel = createLabel(scale, labelText);
    if (label.valid() && containsDrawable(label.get()))
        setDrawable(getDrawableIndex(label.get()), newLabel.get());
    if (square.valid() && containsDrawable(square.get()))
        setDrawable(getDrawableIndex(square.get()), newSquare.get());
    label = newLabel;
    square = newSquare;
}

void Node::addEdge(osg::ref_ptr<Data::Edge> edge)
{
    if (edge.valid())
        edges->insert(edge->getId(), edge);
}

void Node::removeEdge(osg::ref_ptr<Data::Edge> edge)
{
    // Only this very edge: another edge object under the same id stays.
    if (!edge.valid())
        return;
    auto it = edges->find(edge->getId());
    if (it != edges->end() && it.value() == edge)
        edges->erase(it);
}

void Node::removeAllEdges()
{
    // A copy, because every removal edits the map. An edge whose stored row could not be
    // deleted stays in the graph and therefore stays here too.
    const QList<osg::ref_ptr<Data::Edge>> incident = edges->values();
    for (const osg::ref_ptr<Data::Edge> &edge : incident)
        edge->unlinkNodesAndRemoveFromGraph();
}

bool Node::equals(const Data::Node *other) const
{
    if (other == this)
        return true;
    if (!other || other->id != id)
        return false;
    if (!graph || !other->graph)
        return !graph && !other->graph;
    return graph->getId() == other->graph->getId();
}

} // namespace Data
