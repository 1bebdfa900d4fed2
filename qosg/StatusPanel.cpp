/*
 * Shows a graph's size, the selection count and the layout state as one line of text in the status
 * bar. The panel keeps no link to the graph or the thread: stateOf reduces them to a LayoutState,
 * which display takes along with the counts. The text helpers are static, so the window title
 * words its counts through the same sizeText as the panel.
 */
#include "qosg/StatusPanel.h"

#include "data/Graph.h"
#include "layout/LayoutThread.h"

#include <QStatusBar>

namespace QOSG {

StatusPanel::StatusPanel(QStatusBar *bar)
    : QLabel(bar)
{
    setObjectName(QStringLiteral("statusPanel"));
    setContentsMargins(6, 0, 6, 0);
    bar->addPermanentWidget(this);
    display(false, 0, 0, 0, LayoutState::None);
}

QString StatusPanel::sizeText(int nodes, int edges)
{
    const QString nodeText = nodes == 1 ? tr("1 node") : tr("%1 nodes").arg(nodes);
    const QString edgeText = edges == 1 ? tr("1 edge") : tr("%1 edges").arg(edges);
    return tr("%1, %2").arg(nodeText, edgeText);
}

QString StatusPanel::stateText(LayoutState state)
{
    switch (state) {
    case LayoutState::Running:
        return tr("layout running");
    case LayoutState::Paused:
        return tr("layout paused");
    case LayoutState::Settled:
        return tr("layout settled");
    // None gives an empty text, for which display leaves out the part and its separator.
    case LayoutState::None:
        break;
    }
    return QString();
}

QString StatusPanel::windowTitle(const QString &name, int nodes, int edges)
{
    // The two-argument arg fills both places in one pass, so a name that holds "%2" stays as it
    // is.
    return QStringLiteral("%1 \u2014 %2 \u2014 graph3d").arg(name, sizeText(nodes, edges));
}

StatusPanel::LayoutState StatusPanel::stateOf(const Layout::LayoutThread *thread, bool playing,
                                              const Data::Graph *graph)
{
    if (!graph || !thread || !thread->isRunning())
        return LayoutState::None;
    // Tested before isFrozen: with playing false, even a frozen graph is Paused, not Settled.
    if (!playing || !thread->isLayoutRunning())
        return LayoutState::Paused;
    return graph->isFrozen() ? LayoutState::Settled : LayoutState::Running;
}

void StatusPanel::display(bool hasGraph, int nodes, int edges, int selected, LayoutState state)
{
    if (!hasGraph) {
        setText(tr("No graph loaded"));
        return;
    }
    QStringList parts;
    parts << sizeText(nodes, edges) << tr("%1 selected").arg(selected);
    const QString stateShown = stateText(state);
    if (!stateShown.isEmpty())
        parts << stateShown;
    setText(parts.join(QStringLiteral("  |  ")));
}

} // namespace QOSG
