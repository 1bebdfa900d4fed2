/*
 * Finds text in the shown graph and turns the matches into a selection and a framing. Typing only
 * updates the count through textEdited, while Enter, search and step go through refreshMatches,
 * which searches again when the text, the graph or its structure version has changed, and then
 * through selectAndFrame. The matches, the position in them and the text and graph they were found
 * for belong together and must be changed together. searchOnceShown can leave one listener with
 * the scene until a graph with nodes arrives.
 */
#include "qosg/SearchBar.h"

#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeFraming.h"
#include "viewer/PickHandler.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace QOSG {

SearchBar::SearchBar(Vwr::GraphScene *graphScene, Vwr::PickHandler *picker,
                     Vwr::NodeFraming *nodeFraming, QWidget *parent)
    : QWidget(parent)
    , scene(graphScene)
    , pickHandler(picker)
    , framing(nodeFraming)
{
    setObjectName(QStringLiteral("searchBar"));
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("searchField"));
    field->setPlaceholderText(tr("Find"));
    field->setClearButtonEnabled(true);
    field->setFixedWidth(160);
    field->setToolTip(
        tr("Nodes and edges whose label, name or any attribute value holds the text (Ctrl+F)"));
    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("searchCount"));
    countLabel->setMinimumWidth(90);
    countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(countLabel);
    layout->addWidget(field);

    // Escape belongs to the field only: elsewhere it is free for the view and dialogs.
    clearAction = new QAction(tr("Clear search"), field);
    clearAction->setShortcut(QKeySequence(Qt::Key_Escape));
    clearAction->setShortcutContext(Qt::WidgetShortcut);
    connect(clearAction, &QAction::triggered, this, &SearchBar::clear);
    // A shortcut works only through a widget that holds its action; without this line Escape would
    // not reach clear.
    field->addAction(clearAction);

    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, &SearchBar::textEdited);
    connect(field, &QLineEdit::returnPressed, this, &SearchBar::selectAllMatches);
    showCount(0, false);
}

SearchBar::~SearchBar()
{
    // The waiting listener captures this, so it must not stay with the scene once the bar is gone.
    if (scene && waitingListener != 0)
        scene->removeReloadListener(waitingListener);
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field && event->type() == QEvent::FocusIn) {
        graphSearch.setGraph(scene ? scene->getGraph() : nullptr);
        graphSearch.prepare();
    }
    return QWidget::eventFilter(watched, event);
}

void SearchBar::focusField()
{
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void SearchBar::refreshMatches()
{
    const Data::Graph *graph = scene ? scene->getGraph() : nullptr;
    const qulonglong version = graph ? graph->getStructureVersion() : 0;
    const QString text = field->text();
    // All three must agree: the version catches a change inside the same graph, the address a
    // switch to another one.
    if (text == matchedText && graph == matchedGraph && version == matchedVersion)
        return;
    graphSearch.setGraph(graph);
    matches = graphSearch.find(text);
    matchedText = text;
    matchedGraph = graph;
    matchedVersion = version;
    // The old position belonged to the old list, so the next step starts from an end again.
    current = -1;
}

void SearchBar::textEdited(const QString &text)
{
    // Only counted while typing: finding the nodes themselves waits for Enter or F3.
    const Data::Graph *graph = scene ? scene->getGraph() : nullptr;
    graphSearch.setGraph(graph);
    const bool searched = !text.trimmed().isEmpty();
    showCount(searched ? graphSearch.count(text) : 0, searched);
}

void SearchBar::showCount(int count, bool searched)
{
    if (!searched)
        countLabel->clear();
    else if (count == 0)
        countLabel->setText(tr("no match"));
    else
        countLabel->setText(count == 1 ? tr("1 match") : tr("%1 matches").arg(count));
}

int SearchBar::search(const QString &text)
{
    field->setText(text);
    selectAllMatches();
    return static_cast<int>(matches.size());
}

void SearchBar::searchOnceShown(const QString &text)
{
    if (!scene)
        return;
    // Only one search waits at a time: a later request takes the place of the earlier one.
    if (waitingListener != 0) {
        scene->removeReloadListener(waitingListener);
        waitingListener = 0;
    }
    const Data::Graph *graph = scene->getGraph();
    if (graph && !graph->getNodes()->isEmpty()) {
        search(text);
        return;
    }
    field->setText(text);
    // Run from the event loop: the scene is still in the middle of its reload when told.
    waitingListener = scene->addReloadListener([this, text](Data::Graph *shown) {
        // A reload that shows no nodes leaves the listener in place for the next one.
        if (!shown || shown->getNodes()->isEmpty())
            return;
        scene->removeReloadListener(waitingListener);
        waitingListener = 0;
        QTimer::singleShot(0, this, [this, text] { search(text); });
    });
}

void SearchBar::selectAllMatches()
{
    refreshMatches();
    showCount(static_cast<int>(matches.size()), !field->text().trimmed().isEmpty());
    // Without a match the count is still updated, but the selection and the framing stay as they
    // were.
    if (matches.isEmpty())
        return;
    selectAndFrame(matches.nodes, matches.edges);
}

void SearchBar::selectAndFrame(const Vwr::GraphSearch::NodeList &nodes,
                               const Vwr::GraphSearch::EdgeList &edges)
{
    if (pickHandler)
        pickHandler->selectElements(nodes, edges);
    if (!framing)
        return;
    // A copy, since the ends are wanted for framing only; a node can be in it twice when edges
    // share it.
    Vwr::GraphSearch::NodeList framed = nodes;
    for (const osg::ref_ptr<Data::Edge> &edge : edges)
        for (const osg::ref_ptr<Data::Node> &end : {edge->getSrcNode(), edge->getDstNode()})
            if (end.valid())
                framed.append(end);
    framing->frame(framed);
}

void SearchBar::step(int direction)
{
    refreshMatches();
    if (matches.isEmpty())
        return;
    // Positions run through the nodes, then the edges: with 3 nodes and 2 edges, position 4 is
    // edges[1], and a step on wraps to (4 + 1 + 5) % 5 = 0. Adding n keeps a step back from 0 out
    // of the negative: (0 - 1 + 5) % 5 = 4.
    const int n = static_cast<int>(matches.size());
    if (current < 0)
        current = direction > 0 ? 0 : n - 1;
    else
        current = (current + direction + n) % n;
    const int nodeCount = static_cast<int>(matches.nodes.size());
    if (current < nodeCount)
        selectAndFrame({matches.nodes[current]}, {});
    else
        selectAndFrame({}, {matches.edges[current - nodeCount]});
}

void SearchBar::findNext()
{
    step(1);
}

void SearchBar::findPrevious()
{
    step(-1);
}

void SearchBar::clear()
{
    // The field emits textChanged only if it held text, hence the explicit showCount below.
    // matchedText is emptied along with matches, so a later refreshMatches finds the two in
    // agreement.
    field->clear();
    matches = Vwr::GraphSearch::Matches();
    matchedText.clear();
    current = -1;
    showCount(0, false);
}

} // namespace QOSG
