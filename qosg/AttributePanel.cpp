/*
 * Fills a dock with what is known about one node or edge, or with counts per type when several
 * elements are selected. Two sources decide what is shown: the hovered element, set through
 * setHovered, and the picker's selection, which showSelection reads afresh and which counts only
 * while nothing is hovered. Each show method rewrites every part of the panel, so nothing of the
 * previous element remains. Clicking a neighbour closes the circle: it changes the selection and
 * moves the view to that node.
 */
#include "qosg/AttributePanel.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeFraming.h"
#include "viewer/PickHandler.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace QOSG {

namespace {

// QColor::fromRgbF accepts only 0 to 1, so the parts are clamped first: (1.2, 0, 0) gives
// "#ff0000". Alpha is dropped.
QString colorName(const osg::Vec4f &color)
{
    return QColor::fromRgbF(std::clamp(color.r(), 0.0f, 1.0f), std::clamp(color.g(), 0.0f, 1.0f),
                            std::clamp(color.b(), 0.0f, 1.0f))
        .name();
}

// "type" with a square of the type's colour before it.
QString typeHtml(const Data::Type *type)
{
    if (!type)
        return QString();
    // The name is escaped because the details label renders rich text. Passing both values in one
    // arg() call keeps a "%1" inside a type name from being replaced.
    return QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2")
        .arg(colorName(type->getSettingsColor()), type->getName().toHtmlEscaped());
}

// Takes a copy, so the element's own label keeps its line breaks.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

// The picker and the framing may be null; without a picker the panel shows hovered elements only.
// The widgets built here belong to the dock through their parents.
AttributePanel::AttributePanel(Vwr::GraphScene *graphScene, Vwr::PickHandler *picker,
                               Vwr::NodeFraming *nodeFraming, QWidget *parent)
    : QDockWidget(tr("Attributes"), parent)
    , scene(graphScene)
    , pickHandler(picker)
    , framing(nodeFraming)
{
    setObjectName(QStringLiteral("attributeDock"));
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    title = new QLabel(content);
    title->setObjectName(QStringLiteral("attributeTitle"));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    details = new QLabel(content);
    details->setObjectName(QStringLiteral("attributeDetails"));
    details->setWordWrap(true);
    details->setTextFormat(Qt::RichText);
    table = new QTableWidget(0, 2, content);
    table->setObjectName(QStringLiteral("attributeTable"));
    table->setHorizontalHeaderLabels({tr("Attribute"), tr("Value")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // The table only displays values; edits would not reach the element.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    neighboursLabel = new QLabel(tr("Neighbours"), content);
    neighbours = new QListWidget(content);
    neighbours->setObjectName(QStringLiteral("attributeNeighbours"));
    neighbours->setToolTip(tr("Click a neighbour to select it and bring it into view"));
    layout->addWidget(title);
    layout->addWidget(details);
    layout->addWidget(table, 2);
    layout->addWidget(neighboursLabel);
    layout->addWidget(neighbours, 1);
    setWidget(content);

    connect(neighbours, &QListWidget::itemClicked, this, &AttributePanel::neighbourClicked);
    if (pickHandler)
        connect(pickHandler, &Vwr::PickHandler::selectionChanged, this,
                &AttributePanel::showSelection);
    // Fills the panel once at the start, since no signal has arrived yet.
    showSelection();
}

AttributePanel::~AttributePanel() = default;

// A node takes precedence when both are given. Passing null for both ends the hover and returns to
// the current selection, including changes made in the meantime.
void AttributePanel::setHovered(Data::Node *node, Data::Edge *edge)
{
    hoveredNode = node;
    hoveredEdge = edge;
    if (node)
        showNode(node);
    else if (edge)
        showEdge(edge);
    else
        showSelection();
}

void AttributePanel::showSelection()
{
    // A selection change during a hover is not shown at once; setHovered calls this method again
    // when the hover ends.
    if (hoveredNode.valid() || hoveredEdge.valid())
        return;
    if (!pickHandler) {
        clearAll();
        return;
    }
    const Vwr::PickHandler::NodeList &nodes = pickHandler->getPickedNodes();
    const Vwr::PickHandler::EdgeList &edges = pickHandler->getPickedEdges();
    // Details need exactly one element in all; one node together with one edge already falls
    // through to the counts.
    if (nodes.size() == 1 && edges.isEmpty())
        showNode(nodes.first().get());
    else if (edges.size() == 1 && nodes.isEmpty())
        showEdge(edges.first().get());
    else if (nodes.isEmpty() && edges.isEmpty())
        clearAll();
    else
        showCounts(static_cast<int>(nodes.size()), static_cast<int>(edges.size()));
}

// Hides the neighbour list as well as emptying it; only showNode brings it back.
void AttributePanel::clearAll()
{
    title->setText(tr("Nothing selected"));
    details->clear();
    table->setRowCount(0);
    neighbours->clear();
    neighboursLabel->hide();
    neighbours->hide();
}

// Expects a non-null node; its graph and type may be null.
void AttributePanel::showNode(Data::Node *node)
{
    const Data::Graph *graph = node->getGraph();
    title->setText(oneLine(node->getLabelText()));
    int in = 0;
    int out = 0;
    int oriented = 0;
    // Counts directions for oriented edges only. With one oriented edge in, two out and one that
    // is not oriented, the text reads 1 in, 2 out, 4 in all. An oriented loop adds to both in and
    // out, so the two need not sum to the total.
    for (const osg::ref_ptr<Data::Edge> &edge : *node->getEdges()) {
        if (!edge->isOriented())
            continue;
        ++oriented;
        if (edge->getDstNode().get() == node)
            ++in;
        if (edge->getSrcNode().get() == node)
            ++out;
    }
    const int total = static_cast<int>(node->getEdges()->size());
    QString degree = oriented > 0
                         ? tr("Degree: %1 in, %2 out, %3 in all").arg(in).arg(out).arg(total)
                         : tr("Degree: %1").arg(total);
    details->setText(tr("Node of type %1").arg(typeHtml(node->getType())) + QStringLiteral("<br>")
                     + degree.toHtmlEscaped());

    const QVector<Data::DataValue> &values = node->getData();
    table->setRowCount(static_cast<int>(values.size()));
    for (int row = 0; row < values.size(); ++row) {
        const int key = values[row].key;
        // A value's key is an index into the graph's attribute keys. With no graph or an index out
        // of range the name stays empty, but the value still gets its row, and at() is never
        // called with a bad index.
        const bool known = graph && key >= 0 && key < graph->getAttributeKeys().size();
        const QString name = known ? graph->getAttributeKeys().at(key).name : QString();
        table->setItem(row, 0, new QTableWidgetItem(name));
        table->setItem(row, 1, new QTableWidgetItem(values[row].value));
    }
    table->resizeColumnToContents(0);

    neighbours->clear();
    // Keyed by id, so parallel edges list a neighbour once and the order is by id: edges leading
    // to 7, 3 and 7 give 3, then 7.
    QMap<qlonglong, Data::Node *> seen;
    for (const osg::ref_ptr<Data::Edge> &edge : *node->getEdges())
        if (Data::Node *other = edge->getOtherNode(node))
            seen.insert(other->getId(), other);
    for (Data::Node *other : seen) {
        // Constructing the item with the list as parent appends it and gives the list ownership.
        // It keeps the node's id rather than a pointer, so a click on an entry whose node has
        // since gone finds nothing instead of a stale address.
        auto *item = new QListWidgetItem(oneLine(other->getLabelText()), neighbours);
        item->setData(Qt::UserRole, other->getId());
    }
    neighboursLabel->show();
    neighbours->show();
}

// Expects a non-null edge. The ends line stays empty unless both end nodes exist.
void AttributePanel::showEdge(Data::Edge *edge)
{
    const Data::Graph *graph = edge->getGraph();
    title->setText(oneLine(edge->getLabelText()));
    const Data::Node *src = edge->getSrcNode().get();
    const Data::Node *dst = edge->getDstNode().get();
    // The labels are escaped one by one while the arrow stays an HTML entity: an arrow for an
    // oriented edge, a dash otherwise.
    const QString ends = (src && dst) ? QStringLiteral("%1 %2 %3")
                                            .arg(oneLine(src->getLabelText()).toHtmlEscaped(),
                                                 edge->isOriented() ? QStringLiteral("&rarr;")
                                                                    : QStringLiteral("&mdash;"),
                                                 oneLine(dst->getLabelText()).toHtmlEscaped())
                                      : QString();
    // The ends are appended after arg() has run, so a "%1" in a node's label is left as it is.
    details->setText(tr("Edge of type %1").arg(typeHtml(edge->getType())) + QStringLiteral("<br>")
                     + ends);
    const QVector<Data::DataValue> &values = edge->getData();
    table->setRowCount(static_cast<int>(values.size()));
    for (int row = 0; row < values.size(); ++row) {
        const int key = values[row].key;
        const bool known = graph && key >= 0 && key < graph->getAttributeKeys().size();
        table->setItem(
            row, 0,
            new QTableWidgetItem(known ? graph->getAttributeKeys().at(key).name : QString()));
        table->setItem(row, 1, new QTableWidgetItem(values[row].value));
    }
    table->resizeColumnToContents(0);
    // Clears entries left by an earlier node before hiding the list.
    neighbours->clear();
    neighboursLabel->hide();
    neighbours->hide();
}

// Reads the picker without a null check, so it may only be called once showSelection has made sure
// there is one.
void AttributePanel::showCounts(int nodeCount, int edgeCount)
{
    title->setText(tr("%1 nodes and %2 edges selected").arg(nodeCount).arg(edgeCount));
    // Count per type, nodes and edges apart, in order of the types' names.
    QMap<QString, int> nodeTypes;
    // The maps are keyed by type name, so different types with the same name share a row, and
    // elements without a type are counted under an empty name, which sorts first.
    QMap<QString, int> edgeTypes;
    for (const osg::ref_ptr<Data::Node> &node : pickHandler->getPickedNodes())
        ++nodeTypes[node->getType() ? node->getType()->getName() : QString()];
    for (const osg::ref_ptr<Data::Edge> &edge : pickHandler->getPickedEdges())
        ++edgeTypes[edge->getType() ? edge->getType()->getName() : QString()];
    details->clear();
    // The rows must exist before setItem can fill them. Two nodes of type A, one of type B and one
    // edge of type A need three rows: "nodes: A" 2, "nodes: B" 1, "edges: A" 1.
    table->setRowCount(static_cast<int>(nodeTypes.size() + edgeTypes.size()));
    int row = 0;
    for (auto it = nodeTypes.constBegin(); it != nodeTypes.constEnd(); ++it, ++row) {
        table->setItem(row, 0, new QTableWidgetItem(tr("nodes: %1").arg(it.key())));
        table->setItem(row, 1, new QTableWidgetItem(QString::number(it.value())));
    }
    // The row number carries on from the node loop, so edge types follow directly below.
    for (auto it = edgeTypes.constBegin(); it != edgeTypes.constEnd(); ++it, ++row) {
        table->setItem(row, 0, new QTableWidgetItem(tr("edges: %1").arg(it.key())));
        table->setItem(row, 1, new QTableWidgetItem(QString::number(it.value())));
    }
    table->resizeColumnToContents(0);
    neighbours->clear();
    neighboursLabel->hide();
    neighbours->hide();
}

void AttributePanel::neighbourClicked(QListWidgetItem *item)
{
    const Data::Graph *graph = scene ? scene->getGraph() : nullptr;
    if (!graph || !item)
        return;
    // Looks the id up in the scene's current graph; value() gives a null reference when the id is
    // absent. The id is read before the selection changes, because refilling the list deletes the
    // item. The reference keeps the node alive through the calls below.
    const osg::ref_ptr<Data::Node> node =
        graph->getNodes()->value(item->data(Qt::UserRole).toLongLong());
    if (!node.valid())
        return;
    // The hover has to be cleared before selecting, as showSelection returns early while either is
    // set and the panel would stay on the old element.
    hoveredNode = nullptr;
    hoveredEdge = nullptr;
    if (pickHandler)
        pickHandler->selectElements({node}, {});
    if (framing)
        framing->frame({node});
}

} // namespace QOSG
