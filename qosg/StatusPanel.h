#pragma once

#include <QLabel>
#include <QString>

class QStatusBar;

namespace Data {
class Graph;
} // namespace Data

namespace Layout {
class LayoutThread;
} // namespace Layout

namespace QOSG {

// The permanent right-hand part of the main window's status bar: the graph's size, the
// number of selected elements and what the layout is doing. Transient messages keep the
// left-hand part.
class StatusPanel : public QLabel
{
    Q_OBJECT

public:
    enum class LayoutState { None, Running, Paused, Settled };

    // Adds itself to bar as a permanent widget.
    explicit StatusPanel(QStatusBar *bar);

    // hasGraph false: the panel says that no graph is loaded.
    void display(bool hasGraph, int nodes, int edges, int selected, LayoutState state);

    // "82 nodes, 214 edges" (singular forms for one).
    static QString sizeText(int nodes, int edges);
    static QString stateText(LayoutState state);
    // "sample.graphml — 82 nodes, 214 edges — graph3d".
    static QString windowTitle(const QString &name, int nodes, int edges);
    // What the layout of graph does: none without a running thread; paused when the user
    // paused it or it stands still; settled once it converged; running otherwise.
    static LayoutState stateOf(const Layout::LayoutThread *thread, bool playing,
                               const Data::Graph *graph);
};

} // namespace QOSG
