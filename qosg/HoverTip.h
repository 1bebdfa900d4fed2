#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <osg/ref_ptr>

namespace Data {
class Edge;
class Node;
} // namespace Data

namespace QOSG {

class ViewerQT;

// Watches the mouse over the 3D view: when it rests half a second over a node or an edge,
// shows that element's label as a tool tip and tells who listens (the attribute panel).
// Moving away tells them that nothing is hovered any more.
class HoverTip : public QObject
{
    Q_OBJECT

public:
    static constexpr int delayMs = 500;

    // The viewer is not owned; the tip watches it as long as both live.
    explicit HoverTip(ViewerQT *viewer, QObject *parent = nullptr);
    ~HoverTip() override;

    // Looks now at what lies under pos (widget coordinates), as the timer does.
    void probe(const QPoint &pos);
    // The element found by the last look (both null over empty space).
    Data::Node *getNode() const { return node.get(); }
    Data::Edge *getEdge() const { return edge.get(); }
    // The text shown for it.
    QString getText() const { return text; }

signals:
    // The element under the resting mouse; both null when it left the last one.
    void hovered(Data::Node *node, Data::Edge *edge);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void forget();

    ViewerQT *viewer;
    QTimer timer;
    QPoint lastPos;
    osg::ref_ptr<Data::Node> node;
    osg::ref_ptr<Data::Edge> edge;
    QString text;
};

} // namespace QOSG
