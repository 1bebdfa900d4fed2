#pragma once

#include <QDockWidget>

#include <osg/ref_ptr>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QTableWidget;

namespace Data {
class Edge;
class Node;
} // namespace Data

namespace Vwr {
class GraphScene;
class NodeFraming;
class PickHandler;
} // namespace Vwr

namespace QOSG {

// The attribute dock: for the hovered, else the one selected node or edge, its label, its
// type with the type's colour, its degree (in, out and total when directed edges meet it)
// and every data value under its attribute's declared name; for a node also its neighbours,
// a click on one selecting and framing it. With several elements selected, how many there
// are of each type.
class AttributePanel : public QDockWidget
{
    Q_OBJECT

public:
    // None is owned; all must outlive the panel.
    AttributePanel(Vwr::GraphScene *scene, Vwr::PickHandler *pickHandler, Vwr::NodeFraming *framing,
                   QWidget *parent = nullptr);
    ~AttributePanel() override;

    // Shows what is hovered (both null: the selection again).
    void setHovered(Data::Node *node, Data::Edge *edge);
    // Shows the selection (after it changed).
    void showSelection();

    QLabel *getTitle() const { return title; }
    QLabel *getDetails() const { return details; }
    QTableWidget *getTable() const { return table; }
    QListWidget *getNeighbours() const { return neighbours; }

private:
    void showNode(Data::Node *node);
    void showEdge(Data::Edge *edge);
    void showCounts(int nodes, int edges);
    void clearAll();
    void neighbourClicked(QListWidgetItem *item);

    Vwr::GraphScene *scene;
    Vwr::PickHandler *pickHandler;
    Vwr::NodeFraming *framing;
    QLabel *title = nullptr;
    QLabel *details = nullptr;
    QTableWidget *table = nullptr;
    QLabel *neighboursLabel = nullptr;
    QListWidget *neighbours = nullptr;
    osg::ref_ptr<Data::Node> hoveredNode;
    osg::ref_ptr<Data::Edge> hoveredEdge;
};

} // namespace QOSG
