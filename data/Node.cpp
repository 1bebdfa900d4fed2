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
    // Parsed again only when the text changed: a load asks once per node.
    thread_local QString lastText;
    thread_local float lastValue = 0.0f;
    // The store once per thread: its getter takes a lock.
    thread_local App::ConfigStore *const store = App::ConfigStore::getInstance();
    const QString text = store->getValue(QStringLiteral("Viewer.Display.NodeDistanceScale"));
    if (text.isNull() || text != lastText) {
        lastValue = App::toFiniteFloat(text);
        lastText = text;
    }
    return lastValue;
}

} // namespace

Node::Node(qlonglong nodeId, const QString &nodeName, Data::Type *nodeType, Data::Graph *owner,
           const osg::Vec3f &position)
    : Node(nodeId, nodeName, nodeType, owner, position, SharedStateLater())
{
    attachSharedState();
}

Node::Node(qlonglong nodeId, const QString &nodeName, Data::Type *nodeType, Data::Graph *owner,
           const osg::Vec3f &position, SharedStateLater)
    : Node(nodeId, nodeName, nodeType, owner, position, true)
{}

Node::Node(qlonglong nodeId, const QString &nodeName, Data::Type *nodeType, Data::Graph *owner,
           const osg::Vec3f &position, WithoutSquare)
    : Node(nodeId, nodeName, nodeType, owner, position, false)
{}

Node::Node(qlonglong nodeId, const QString &nodeName, Data::Type *nodeType, Data::Graph *owner,
           const osg::Vec3f &position, bool withSquare)
    : currentPosition(position * nodeDistanceScale())
    , selected(false)
    , usingInterpolation(true)
    , graphMLIdIsName(false)
    , viewColorSet(false)
    , dimmed(false)
    , squareDrawable(false)
    , labelIsName(true)
    , inDB(false)
    , name(nodeName)
    , type(nodeType)
    , graph(owner)
    , id(nodeId)
    , targetPosition(position)
{
    Q_ASSERT_X(type, "Data::Node::Node", "a node needs a type");
    color = type->getSettingsColor();
    // Touches nothing shared but reference counts: the arrays are the type's, made ready to
    // share beforehand, and the shared render state follows in attachSharedState.
    // The square starts in the type's colour, with the colour array the type's squares share
    // until one of them is coloured otherwise (setDrawableColor).
    if (withSquare) {
        addDrawable(createNodeGeometry(nullptr, type->getSquareCorners(),
                                       type->getSquareTexCoords(), type->getSquareColors())
                        .get());
        squareDrawable = true;
    }
    // Label and outline are built when first asked for (getLabel, getSquare, showLabel): a
    // label is the most expensive part of a node and most are never shown.
}

void Node::attachSharedState()
{
    if (osg::Geometry *geometry = squareGeometry())
        geometry->setStateSet(type->getStateSet().get());
}

osg::Geometry *Node::squareGeometry() const
{
    if (!squareDrawable || getNumDrawables() == 0)
        return nullptr;
    osg::Geometry *geometry = const_cast<osg::Drawable *>(getDrawable(0))->asGeometry();
    return geometry != getSquarePointer() && geometry != getSelectionMarkerPointer() ? geometry
                                                                                     : nullptr;
}

void Node::buildSquareDrawable()
{
    if (squareDrawable)
        return;
    osg::ref_ptr<osg::Geometry> geometry =
        createNodeGeometry(type->getStateSet(), type->getSquareCorners(),
                           type->getSquareTexCoords(), type->getSquareColors());
    insertChild(0, geometry.get());
    squareDrawable = true;
    showColor();
}

Node::~Node()
{
    // Each linked edge holds this node, so normally none is left here; any that is would
    // otherwise keep pointing at a dead node from the other end.
    const QList<osg::ref_ptr<Data::Edge>> incident = edges.values();
    for (const osg::ref_ptr<Data::Edge> &edge : incident) {
        if (edge->getSrcNode().get() != this && edge->getDstNode().get() != this)
            edge->unlinkNodes();
    }
    edges.clear();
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
    selected = value;
    osg::Vec4f markerColor;
    const bool marked = value && selectionColor(markerColor);
    if (!marked) {
        if (osg::Geometry *marker = getSelectionMarkerPointer())
            removeDrawable(marker);
        showColor();
        return;
    }
    const float scale = type->getScale();
    osg::ref_ptr<osg::Geometry> &selectionMarker = looksData().selectionMarker;
    if (!selectionMarker.valid())
        selectionMarker = createSelectionMarker(scale, markerColor);
    else
        refreshSelectionMarker(selectionMarker.get(), scale, markerColor);
    if (!containsDrawable(selectionMarker.get()))
        addDrawable(selectionMarker.get());
    // A marked selection keeps the shown colour in sight.
    showColor();
}

void Node::setColor(const osg::Vec4f &value)
{
    color = value;
    showColor();
}

void Node::setViewColor(const osg::Vec4f &value)
{
    looksData().viewColor = value;
    viewColorSet = true;
    showColor();
}

void Node::clearViewColor()
{
    if (!viewColorSet)
        return;
    viewColorSet = false;
    showColor();
}

void Node::setDimmed(bool value)
{
    if (dimmed == value)
        return;
    dimmed = value;
    showColor();
}

void Node::showColor()
{
    // Without a square of its own the node is drawn by a batch, which reads getShownColor.
    osg::Geometry *geometry = squareGeometry();
    if (!geometry)
        return;
    const osg::Vec4f shown = getShownColor();
    // Back in the type's colour: the type's shared array again rather than one of its own.
    osg::Vec4Array *shared = type->getSquareColors();
    if (shared->front() == shown) {
        if (geometry->getColorArray() != shared)
            geometry->setColorArray(shared);
        return;
    }
    setDrawableColor(this, 0, shown);
}

osg::Vec4f Node::getShownColor() const
{
    // Selected without a marker: drawn black.
    if (selected) {
        const osg::Geometry *marker = getSelectionMarkerPointer();
        if (!marker || !containsDrawable(marker))
            return osg::Vec4f(0, 0, 0, 1);
    }
    const osg::Vec4f own = viewColorSet ? looks->viewColor : color;
    return dimmed ? dimmedColor(own) : own;
}

void Node::setStartPosition(const osg::Vec3f &position)
{
    setTargetPosition(position);
    currentPosition = position * nodeDistanceScale();
    startPositionGiven = true;
}

void Node::setName(const QString &value)
{
    // The GraphML id and the label text stay what they were.
    if (graphMLIdIsName) {
        extraData().graphMLId = name;
        graphMLIdIsName = false;
    }
    if (labelIsName) {
        extraData().labelText = breakLabelLines(name);
        labelIsName = false;
    }
    name = value;
}

QString Node::getLabelText() const
{
    return labelIsName || !extra ? breakLabelLines(name) : extra->labelText;
}

Node::Extra &Node::extraData()
{
    if (!extra)
        extra = std::make_unique<Extra>();
    return *extra;
}

Node::Looks &Node::looksData() const
{
    if (!looks)
        looks = std::make_unique<Looks>();
    return *looks;
}

void Node::setGraphMLId(const QString &value)
{
    if (value == name && !value.isNull()) {
        graphMLIdIsName = true;
        if (extra)
            extra->graphMLId = QString();
        return;
    }
    graphMLIdIsName = false;
    if (extra || !value.isNull())
        extraData().graphMLId = value;
}

void Node::setData(QVector<Data::DataValue> value)
{
    if (extra || !value.isEmpty())
        extraData().data = std::move(value);
    const QVector<Data::DataValue> &data = getData();
    const QString chosen = graph ? graph->labelFor(data, true) : QString();
    // Labelled with the name, as most nodes are, the node keeps no text of its own.
    labelIsName = chosen.isNull();
    if (labelIsName) {
        if (extra)
            extra->labelText = QString();
    } else {
        extraData().labelText = breakLabelLines(chosen);
    }
    const QString labelText = getLabelText();
    // A label already built shows the new text at once.
    osgText::FadeText *label = getLabelPointer();
    if (label && !refreshLabel(label, type->getScale(), labelText)) {
        osg::ref_ptr<osgText::FadeText> newLabel = createLabel(type->getScale(), labelText);
        if (containsDrawable(label))
            setDrawable(getDrawableIndex(label), newLabel.get());
        looks->label = newLabel;
    }
}

osg::ref_ptr<osgText::FadeText> Node::getLabel() const
{
    Looks &own = looksData();
    if (!own.label.valid())
        own.label = createLabel(type->getScale(), getLabelText());
    return own.label;
}

void Node::setLabel(osg::ref_ptr<osgText::FadeText> value)
{
    if (value.valid() || looks)
        looksData().label = value;
}

osg::ref_ptr<osg::Geometry> Node::getSquare() const
{
    Looks &own = looksData();
    if (!own.square.valid())
        own.square = createSquare(type->getScale(), type->getOutlineStateSet());
    return own.square;
}

void Node::setSquare(osg::ref_ptr<osg::Geometry> value)
{
    if (value.valid() || looks)
        looksData().square = value;
}

void Node::showLabel(bool visible)
{
    if (visible) {
        osgText::FadeText *shown = getLabel().get();
        if (!containsDrawable(shown))
            addDrawable(shown);
    } else if (osgText::FadeText *label = getLabelPointer()) {
        removeDrawable(label);
    }
}

void Node::reloadConfig()
{
    const float scale = type->getScale();
    // The drawables are kept and set up again (see refreshLabel): only what was built is
    // set up; the rest is built from the new settings when asked for.
    // A node without a square of its own gets none here either (see buildSquareDrawable).
    osg::Geometry *geometry = squareGeometry();
    if (geometry) {
        refreshNodeGeometry(geometry, type->getStateSet().get(), type->getSquareCorners(),
                            type->getSquareTexCoords());
    } else if (squareDrawable) {
        osg::ref_ptr<osg::Geometry> fresh = createNodeGeometry(
            type->getStateSet(), type->getSquareCorners(), type->getSquareTexCoords());
        if (getNumDrawables() > 0)
            setDrawable(0, fresh.get());
        else
            addDrawable(fresh.get());
    }
    setSelected(selected);

    const QString labelText = getLabelText();
    osgText::FadeText *label = getLabelPointer();
    if (label && !refreshLabel(label, scale, labelText)) {
        osg::ref_ptr<osgText::FadeText> newLabel = createLabel(scale, labelText);
        if (containsDrawable(label))
            setDrawable(getDrawableIndex(label), newLabel.get());
        looks->label = newLabel;
    }
    if (osg::Geometry *square = getSquarePointer()) {
        refreshSquare(square, scale);
        square->setStateSet(type->getOutlineStateSet().get());
    }
}

void Node::addEdge(osg::ref_ptr<Data::Edge> edge)
{
    if (!edge.valid())
        return;
    edges.insert(edge);
}

void Node::removeEdge(osg::ref_ptr<Data::Edge> edge)
{
    // Only this very edge: another edge object under the same id stays.
    if (!edge.valid())
        return;
    edges.remove(edge.get());
}

void Node::removeAllEdges()
{
    // A copy, because every removal edits the map. An edge whose stored row could not be
    // deleted stays in the graph and therefore stays here too.
    const QList<osg::ref_ptr<Data::Edge>> incident = edges.values();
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
