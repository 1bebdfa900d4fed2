/*
 * A dock panel that lists the graph's node and edge types with their counts and lets the user
 * hide, select, colour and size elements. Clicks and choices go to the view state and the pick
 * handler; the view state's signals come back to rebuild the rows, renew the swatches or show the
 * mapping. Rows carry raw Type pointers, which refresh() renews. The flag filling and the item
 * toggled keep the panel's own edits and check box clicks from being taken for user commands.
 */
#include "qosg/LegendPanel.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "qosg/Actions.h"
#include "viewer/GraphScene.h"
#include "viewer/PickHandler.h"
#include "viewer/ViewState.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace QOSG {

namespace {

QColor toQColor(const osg::Vec4f &color)
{
    // QColor::fromRgbF() expects components within 0 .. 1, so a value of 1.5 is cut to 1.0. Alpha
    // is fixed at 1, so a see-through type still gets a visible swatch.
    return QColor::fromRgbF(std::clamp(color.r(), 0.0f, 1.0f), std::clamp(color.g(), 0.0f, 1.0f),
                            std::clamp(color.b(), 0.0f, 1.0f), 1.0f);
}

QIcon swatch(const osg::Vec4f &color)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(toQColor(color));
    return QIcon(pixmap);
}

} // namespace

LegendPanel::LegendPanel(Vwr::GraphScene *graphScene, Vwr::ViewState *state,
                         Vwr::PickHandler *picker, QWidget *parent)
    : QDockWidget(tr("Legend"), parent)
    , scene(graphScene)
    , viewState(state)
    , pickHandler(picker)
{
    // QMainWindow::saveState() identifies docks by object name, so renaming this one would lose a
    // stored position.
    setObjectName(QStringLiteral("legendDock"));
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);

    typeTree = new QTreeWidget(content);
    typeTree->setObjectName(QStringLiteral("legendTypes"));
    typeTree->setColumnCount(2);
    typeTree->setHeaderLabels({tr("Type"), tr("Count")});
    typeTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    typeTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    typeTree->header()->setStretchLastSection(false);
    typeTree->setRootIsDecorated(false);
    typeTree->setToolTip(tr("Click a type to select its elements; clear its box to hide them"));
    // Spare height is shared 2 to 1 between this list and the mapping list below.
    layout->addWidget(typeTree, 2);

    auto *colorLabel = new QLabel(tr("Colour"), content);
    colorChoice = new QComboBox(content);
    colorChoice->setObjectName(QStringLiteral("legendColorBy"));
    colorLabel->setBuddy(colorChoice);
    layout->addWidget(colorLabel);
    layout->addWidget(colorChoice);
    // The apply button goes here (setApplyAction).
    contentLayout = layout;
    auto *sizeLabel = new QLabel(tr("Node size"), content);
    sizeChoice = new QComboBox(content);
    sizeChoice->setObjectName(QStringLiteral("legendSizeBy"));
    sizeLabel->setBuddy(sizeChoice);
    layout->addWidget(sizeLabel);
    layout->addWidget(sizeChoice);

    mappingTree = new QTreeWidget(content);
    mappingTree->setObjectName(QStringLiteral("legendMapping"));
    mappingTree->setColumnCount(2);
    mappingTree->setHeaderLabels({tr("Value"), tr("Count")});
    mappingTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    mappingTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    mappingTree->header()->setStretchLastSection(false);
    mappingTree->setRootIsDecorated(false);
    layout->addWidget(mappingTree, 1);
    setWidget(content);

    connect(typeTree, &QTreeWidget::itemChanged, this, &LegendPanel::itemChanged);
    connect(typeTree, &QTreeWidget::itemClicked, this, &LegendPanel::itemClicked);
    // activated() is emitted only when the user picks an entry, so the setCurrentIndex(0) calls in
    // this class do not run these handlers.
    connect(colorChoice, &QComboBox::activated, this, &LegendPanel::colorChosen);
    connect(sizeChoice, &QComboBox::activated, this, &LegendPanel::sizeChosen);
    // Without a view state the types are still listed, but the check boxes and choices have no
    // effect.
    if (viewState) {
        connect(viewState, &Vwr::ViewState::changed, this, &LegendPanel::showMapping);
        connect(viewState, &Vwr::ViewState::graphChanged, this, &LegendPanel::refresh);
        connect(viewState, &Vwr::ViewState::colorsApplied, this, &LegendPanel::colorsApplied);
    }
    refresh();
}

LegendPanel::~LegendPanel() = default;

void LegendPanel::refresh()
{
    // Setting up the rows below emits itemChanged(); the flag keeps that slot from taking it for
    // the user's click.
    filling = true;
    // Dropped before clear() deletes the row it may point to.
    toggled = nullptr;
    typeTree->clear();
    nodeTypes = new QTreeWidgetItem(typeTree, {tr("Nodes")});
    edgeTypes = new QTreeWidgetItem(typeTree, {tr("Edges")});
    for (QTreeWidgetItem *heading : {nodeTypes, edgeTypes}) {
        // Headings can be neither selected nor checked. They carry no TypeRole either, so the
        // slots read a null type from them and do nothing.
        heading->setFlags(Qt::ItemIsEnabled);
        QFont font = heading->font(0);
        font.setBold(true);
        heading->setFont(0, font);
    }
    const Data::Graph *graph = scene ? scene->getGraph() : nullptr;
    if (graph) {
        // Elements are counted once per kind, keyed by type id. value() gives 0 for an id that is
        // missing, and such a type gets no row below.
        const QHash<qlonglong, qsizetype> nodeCounts = graph->getNodes()->countsByType();
        const QHash<qlonglong, qsizetype> edgeCounts = graph->getEdges()->countsByType();
        for (Data::Type *type : *graph->getTypes()) {
            if (!type || type->isMeta())
                continue;
            const int nodeCount = static_cast<int>(nodeCounts.value(type->getId()));
            const int edgeCount = static_cast<int>(edgeCounts.value(type->getId()));
            // A type used by nodes and edges alike gets two rows, one under each heading, with
            // separate check boxes. With 5 nodes and 0 edges it gets only the first.
            for (const bool forNodes : {true, false}) {
                const int count = forNodes ? nodeCount : edgeCount;
                if (count == 0)
                    continue;
                auto *row = new QTreeWidgetItem(forNodes ? nodeTypes : edgeTypes);
                row->setText(0, type->getName());
                row->setIcon(0, swatch(type->getSettingsColor()));
                row->setText(1, QString::number(count));
                row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
                row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                // Whether a type is hidden is kept in the view state, not in the row, so the boxes
                // survive a rebuild of the list.
                const bool hidden = viewState && viewState->isTypeHidden(type, forNodes);
                row->setCheckState(0, hidden ? Qt::Unchecked : Qt::Checked);
                // Stored as void *, so it has to be read back with value<void *>(). The row does
                // not own the type, and the pointer is good only as long as the type exists.
                row->setData(0, TypeRole, QVariant::fromValue(static_cast<void *>(type)));
                row->setData(0, ForNodesRole, forNodes);
            }
        }
    }
    typeTree->expandAll();
    fillChoices();
    // The flag can be cleared before showMapping(), which fills the other tree; no slot listens to
    // that one's changes.
    filling = false;
    showMapping();
}

// Rows are matched by the type's address, not its name. A type without elements of the asked kind
// has no row, and the result is null.
QTreeWidgetItem *LegendPanel::rowOf(const Data::Type *type, bool forNodes) const
{
    QTreeWidgetItem *heading = forNodes ? nodeTypes : edgeTypes;
    for (int i = 0; heading && i < heading->childCount(); ++i)
        if (heading->child(i)->data(0, TypeRole).value<void *>() == type)
            return heading->child(i);
    return nullptr;
}

void LegendPanel::itemChanged(QTreeWidgetItem *item, int column)
{
    if (filling || column != 0 || !viewState)
        return;
    const auto *type = static_cast<const Data::Type *>(item->data(0, TypeRole).value<void *>());
    if (!type)
        return;
    const bool forNodes = item->data(0, ForNodesRole).toBool();
    const bool hidden = item->checkState(0) == Qt::Unchecked;
    // itemChanged() also comes when only an icon is replaced, as colorsApplied() does. The box
    // then agrees with the view state and nothing more happens.
    if (viewState->isTypeHidden(type, forNodes) == hidden)
        return;
    // Qt changes the check state before it emits itemClicked() for the same click, so that slot
    // can recognise the row by this mark.
    toggled = item;
    viewState->setTypeHidden(type, forNodes, hidden);
    // What can no longer be seen is no longer selected either.
    if (hidden && pickHandler) {
        Vwr::PickHandler::NodeList nodes;
        Vwr::PickHandler::EdgeList edges;
        // The rest of the selection is kept: the lists take those picked elements that are still
        // visible. Nodes show this by their node mask, edges by a flag of their own.
        for (const osg::ref_ptr<Data::Node> &node : pickHandler->getPickedNodes())
            if (node->getNodeMask() != 0)
                nodes.append(node);
        for (const osg::ref_ptr<Data::Edge> &edge : pickHandler->getPickedEdges())
            if (!edge->isViewHidden())
                edges.append(edge);
        pickHandler->selectElements(nodes, edges);
    }
}

void LegendPanel::itemClicked(QTreeWidgetItem *item, int)
{
    // The click that toggled the check box only shows or hides.
    if (item == toggled) {
        toggled = nullptr;
        return;
    }
    // A click on another row drops the mark, and this click selects as usual.
    toggled = nullptr;
    const auto *type = static_cast<const Data::Type *>(item->data(0, TypeRole).value<void *>());
    if (type)
        selectType(type, item->data(0, ForNodesRole).toBool());
}

// Only one of the two lists is filled, so a node type hands over no edges and the other way round.
// Hidden elements are left out; for a type hidden entirely both lists are empty.
void LegendPanel::selectType(const Data::Type *type, bool forNodes)
{
    const Data::Graph *graph = scene ? scene->getGraph() : nullptr;
    if (!graph || !type || !pickHandler)
        return;
    Vwr::PickHandler::NodeList nodes;
    Vwr::PickHandler::EdgeList edges;
    if (forNodes) {
        for (const osg::ref_ptr<Data::Node> &node : *graph->getNodes())
            if (node->getType() == type && node->getNodeMask() != 0)
                nodes.append(node);
    } else {
        for (const osg::ref_ptr<Data::Edge> &edge : *graph->getEdges())
            if (edge->getType() == type && !edge->isViewHidden())
                edges.append(edge);
    }
    pickHandler->selectElements(nodes, edges);
}

void LegendPanel::setApplyAction(QAction *action)
{
    // Only the first action gets a button; later calls change nothing.
    if (applyButton || !action)
        return;
    applyButton = Actions::makeButton(action, QStringLiteral("legendApplyColors"), true);
    applyButton->setParent(widget());
    // Right below the colour choice.
    contentLayout->insertWidget(contentLayout->indexOf(colorChoice) + 1, applyButton);
}

// Recolours the existing rows in place. Going through refresh() instead would delete them, and
// with them the tree's current row and selection.
void LegendPanel::colorsApplied()
{
    for (QTreeWidgetItem *heading : {nodeTypes, edgeTypes})
        for (int i = 0; heading && i < heading->childCount(); ++i) {
            QTreeWidgetItem *row = heading->child(i);
            const auto *type =
                static_cast<const Data::Type *>(row->data(0, TypeRole).value<void *>());
            if (type)
                row->setIcon(0, swatch(type->getSettingsColor()));
        }
    colorChoice->setCurrentIndex(0);
}

void LegendPanel::fillChoices()
{
    colorChoice->clear();
    // "By type" has to stay entry 0 without data: colorChosen() treats index 0 as that choice, and
    // the resets elsewhere select it by number.
    colorChoice->addItem(tr("By type"));
    sizeChoice->clear();
    // The built-in sources are stored as int and attributes further down as a string; sizeChosen()
    // tells them apart by the variant's type.
    sizeChoice->addItem(tr("By type"), static_cast<int>(Vwr::ViewState::SizeSource::Uniform));
    sizeChoice->addItem(tr("By degree"), static_cast<int>(Vwr::ViewState::SizeSource::Degree));
    const Data::Graph *graph = scene ? scene->getGraph() : nullptr;
    if (!graph)
        return;
    // Position 0 holds the node setting and position 1 the edge setting, as the lookup in the loop
    // expects. They are compared with the key's id, while the entries show and store its name.
    const QStringList typeKeys = {App::ConfigStore::getInstance()->getValue(
                                      QStringLiteral("GraphMLParser.nodeTypeAttribute")),
                                  App::ConfigStore::getInstance()->getValue(
                                      QStringLiteral("GraphMLParser.edgeTypeAttribute"))};
    for (const bool forNodes : {true, false}) {
        for (const Data::AttributeKey &key : graph->getAttributeKeys()) {
            // The type attribute is what "By type" shows already.
            if (!key.appliesTo(forNodes) || typeKeys.at(forNodes ? 0 : 1) == key.id)
                continue;
            // The data is a pair of kind and name: a node attribute "age" is stored as {"node",
            // "age"}, which colorChosen() takes apart again. The visible text is translated and
            // could not serve for that.
            colorChoice->addItem(
                forNodes ? tr("Nodes by %1").arg(key.name) : tr("Edges by %1").arg(key.name),
                QStringList{forNodes ? QStringLiteral("node") : QStringLiteral("edge"), key.name});
            const QString type = key.type.toLower();
            // A size needs a number, so a string or boolean attribute is offered for colours only.
            // Sizes apply to nodes, so edge attributes are passed over.
            if (forNodes
                && (type == QLatin1String("int") || type == QLatin1String("long")
                    || type == QLatin1String("float") || type == QLatin1String("double")))
                sizeChoice->addItem(tr("By %1").arg(key.name), key.name);
        }
    }
}

void LegendPanel::colorChosen(int index)
{
    if (!viewState)
        return;
    const QStringList choice = colorChoice->itemData(index).toStringList();
    // Entry 0 has no data, so its list is empty; an index of -1 ends here as well.
    if (index <= 0 || choice.size() != 2) {
        viewState->colorByType();
        return;
    }
    const bool forNodes = choice.at(0) == QLatin1String("node");
    // One attribute at a time: the other kind goes back to its types' colours.
    viewState->colorByType();
    // On failure the box returns to "By type", which matches the colours restored by the call just
    // before.
    if (!viewState->colorBy(choice.at(1), forNodes)) {
        colorChoice->setCurrentIndex(0);
        colorChoice->setToolTip(tr("No element has a value for %1").arg(choice.at(1)));
    }
}

void LegendPanel::sizeChosen(int index)
{
    if (!viewState || index < 0)
        return;
    const QVariant choice = sizeChoice->itemData(index);
    bool done = false;
    // The string is an attribute name and needs the two-argument form; any other entry holds the
    // enum value itself.
    if (choice.typeId() == QMetaType::QString)
        done = viewState->sizeBy(Vwr::ViewState::SizeSource::Attribute, choice.toString());
    else
        done = viewState->sizeBy(static_cast<Vwr::ViewState::SizeSource>(choice.toInt()));
    // A source that cannot be applied puts the box back on its first entry.
    if (!done)
        sizeChoice->setCurrentIndex(0);
}

void LegendPanel::showMapping()
{
    // The list is rebuilt from nothing each time, so no row of an earlier mapping stays behind.
    mappingTree->clear();
    if (!viewState)
        return;
    for (const bool forNodes : {true, false}) {
        const QString attribute = viewState->getColorAttribute(forNodes);
        // An empty name means no attribute colours this kind, and it gets no heading. With neither
        // kind mapped the list stays empty.
        if (attribute.isEmpty())
            continue;
        const Vwr::ColorMapping &mapping = viewState->getColorMapping(forNodes);
        auto *heading =
            new QTreeWidgetItem(mappingTree, {forNodes ? tr("Nodes by %1").arg(attribute)
                                                       : tr("Edges by %1").arg(attribute)});
        heading->setFlags(Qt::ItemIsEnabled);
        for (const Vwr::LegendEntry &entry : mapping.legend) {
            auto *row = new QTreeWidgetItem(heading, {entry.text});
            row->setIcon(0, swatch(entry.color));
            // An entry with a count of 0 gets a blank cell, not the figure 0.
            if (entry.count > 0)
                row->setText(1, QString::number(entry.count));
        }
    }
    mappingTree->expandAll();
}

} // namespace QOSG
