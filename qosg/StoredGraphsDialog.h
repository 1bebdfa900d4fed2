#pragma once

#include "model/GraphStoreDAO.h"

#include <QDialog>
#include <QVector>

#include <functional>

class QLabel;
class QPushButton;
class QSqlDatabase;
class QTreeWidget;

namespace QOSG {

// File -> Open from Database: the graphs stored on the server with their layouts (graph and
// layout name, node and edge counts, when stored), newest first. Open picks a layout;
// Delete Layout and Delete Graph remove what is selected after asking. Refresh reads the
// list again, so layouts other viewers stored since show up.
class StoredGraphsDialog : public QDialog
{
    Q_OBJECT
public:
    // Asks the user a yes/no question; true for yes.
    using Confirm = std::function<bool(const QString &question)>;

    StoredGraphsDialog(QSqlDatabase *conn, QWidget *parent = nullptr);

    // Replaces the question box (tests answer without one).
    void setConfirm(Confirm value) { confirm = std::move(value); }

    // The layout chosen with Open; zero ids before.
    qlonglong getGraphId() const { return chosenGraph; }
    qlonglong getLayoutId() const { return chosenLayout; }

    // What the list shows.
    const QVector<Model::StoredLayout> &getLayouts() const { return layouts; }
    // Selects row i of the list (-1: none).
    void selectRow(int i);

public slots:
    void refresh();
    void openSelected();
    void deleteSelectedLayout();
    void deleteSelectedGraph();

private:
    const Model::StoredLayout *selected() const;
    void updateButtons();

    QSqlDatabase *conn;
    Confirm confirm;
    QVector<Model::StoredLayout> layouts;
    QTreeWidget *list = nullptr;
    QLabel *status = nullptr;
    QPushButton *openButton = nullptr;
    QPushButton *deleteLayoutButton = nullptr;
    QPushButton *deleteGraphButton = nullptr;
    qlonglong chosenGraph = 0;
    qlonglong chosenLayout = 0;
};

} // namespace QOSG
