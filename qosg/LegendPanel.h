#pragma once

#include <QDockWidget>

class QAction;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class QTreeWidget;
class QTreeWidgetItem;

namespace Data {
class Graph;
class Type;
} // namespace Data

namespace Vwr {
class GraphScene;
class PickHandler;
class ViewState;
} // namespace Vwr

namespace QOSG {

// The legend dock: the shown graph's node types and edge types, each with its colour, the
// number of its elements and a check box that shows or hides them; a click on a type selects
// all its elements. Below, the choice of what colours the nodes and edges (their types or an
// attribute) and what sizes the nodes, with the legend of the current colouring.
class LegendPanel : public QDockWidget
{
    Q_OBJECT

public:
    // Roles of a type row: the type (a pointer) and whether it is a node row.
    static constexpr int TypeRole = Qt::UserRole + 1;
    static constexpr int ForNodesRole = Qt::UserRole + 2;

    // None is owned; all must outlive the panel.
    LegendPanel(Vwr::GraphScene *scene, Vwr::ViewState *viewState, Vwr::PickHandler *pickHandler,
                QWidget *parent = nullptr);
    ~LegendPanel() override;

    // Rows for the shown graph's types (and choices of its attributes), built anew.
    void refresh();

    QTreeWidget *getTypeTree() const { return typeTree; }
    QTreeWidget *getMappingTree() const { return mappingTree; }
    QComboBox *getColorChoice() const { return colorChoice; }
    QComboBox *getSizeChoice() const { return sizeChoice; }
    // The row of a type among the node (edge) types; null when it has none.
    QTreeWidgetItem *rowOf(const Data::Type *type, bool forNodes) const;

    // Selects every shown element of a type: its nodes (forNodes) or its edges.
    void selectType(const Data::Type *type, bool forNodes);
    // Puts a button for the command that keeps the colouring below the colour choice.
    void setApplyAction(QAction *action);
    QPushButton *getApplyButton() const { return applyButton; }

private:
    void itemChanged(QTreeWidgetItem *item, int column);
    void itemClicked(QTreeWidgetItem *item, int column);
    void colorChosen(int index);
    void sizeChosen(int index);
    void fillChoices();
    void showMapping();
    // The type rows' swatches and the colour choice after the colours were applied.
    void colorsApplied();

    Vwr::GraphScene *scene;
    Vwr::ViewState *viewState;
    Vwr::PickHandler *pickHandler;
    QTreeWidget *typeTree = nullptr;
    QTreeWidget *mappingTree = nullptr;
    QComboBox *colorChoice = nullptr;
    QComboBox *sizeChoice = nullptr;
    QPushButton *applyButton = nullptr;
    QVBoxLayout *contentLayout = nullptr;
    QTreeWidgetItem *nodeTypes = nullptr;
    QTreeWidgetItem *edgeTypes = nullptr;
    // The row whose check box the current click toggled: that click does not select.
    QTreeWidgetItem *toggled = nullptr;
    bool filling = false;
};

} // namespace QOSG
