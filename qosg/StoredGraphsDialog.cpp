/*
 * Lists the stored layouts, one row for each, and lets the user open or delete the selected one.
 * refresh fills layouts and the tree widget in the same order, and selected turns the selected row
 * back into an entry of layouts by its index. Opening and both deletions start from that entry,
 * and a successful deletion ends in another refresh. An opened layout is only remembered as a pair
 * of ids, to be read once the dialog is accepted.
 */
#include "qosg/StoredGraphsDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace QOSG {

StoredGraphsDialog::StoredGraphsDialog(QSqlDatabase *connValue, QWidget *parent)
    : QDialog(parent)
    , conn(connValue)
{
    setWindowTitle(tr("Open from Database"));
    // An answer other than Yes, closing the box included, counts as no.
    confirm = [this](const QString &question) {
        return QMessageBox::question(this, tr("Open from Database"), question) == QMessageBox::Yes;
    };
    list = new QTreeWidget;
    list->setObjectName(QStringLiteral("list"));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels({tr("Graph"), tr("Layout"), tr("Nodes"), tr("Edges"), tr("Stored")});
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &StoredGraphsDialog::updateButtons);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &StoredGraphsDialog::openSelected);
    status = new QLabel;
    status->setObjectName(QStringLiteral("status"));

    // Close works through the box's rejected signal; the other buttons are wired by their own
    // clicked signals, so Refresh and the delete buttons leave the dialog open.
    auto *buttons = new QDialogButtonBox;
    openButton = buttons->addButton(tr("Open"), QDialogButtonBox::AcceptRole);
    openButton->setObjectName(QStringLiteral("open"));
    deleteLayoutButton = buttons->addButton(tr("Delete Layout..."), QDialogButtonBox::ActionRole);
    deleteLayoutButton->setObjectName(QStringLiteral("deleteLayout"));
    deleteGraphButton = buttons->addButton(tr("Delete Graph..."), QDialogButtonBox::ActionRole);
    deleteGraphButton->setObjectName(QStringLiteral("deleteGraph"));
    QPushButton *refreshButton = buttons->addButton(tr("Refresh"), QDialogButtonBox::ActionRole);
    refreshButton->setObjectName(QStringLiteral("refresh"));
    buttons->addButton(QDialogButtonBox::Close);
    connect(openButton, &QPushButton::clicked, this, &StoredGraphsDialog::openSelected);
    connect(deleteLayoutButton, &QPushButton::clicked, this,
            &StoredGraphsDialog::deleteSelectedLayout);
    connect(deleteGraphButton, &QPushButton::clicked, this,
            &StoredGraphsDialog::deleteSelectedGraph);
    connect(refreshButton, &QPushButton::clicked, this, &StoredGraphsDialog::refresh);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(status);
    layout->addWidget(buttons);
    resize(720, 400);
    // Comes last because refresh writes to the list, the status label and the buttons, which must
    // exist by then.
    refresh();
}

void StoredGraphsDialog::refresh()
{
    bool error = false;
    // The entries and the rows are rebuilt together: row i must stay layouts[i], so sorting the
    // widget alone would pair rows with the wrong ids.
    layouts = Model::GraphStoreDAO::listLayouts(conn, &error);
    list->clear();
    const QLocale locale;
    for (const Model::StoredLayout &entry : std::as_const(layouts)) {
        auto *item = new QTreeWidgetItem(
            {entry.graphName, entry.layoutName, locale.toString(entry.nodeCount),
             locale.toString(entry.edgeCount),
             locale.toString(entry.storedAt.toLocalTime(), QLocale::ShortFormat)});
        item->setTextAlignment(2, Qt::AlignRight);
        item->setTextAlignment(3, Qt::AlignRight);
        list->addTopLevelItem(item);
    }
    // The error is tested first, so a failed read that yields no entries is not shown as an empty
    // store.
    if (error)
        status->setText(tr("The list could not be read from the database server."));
    else if (layouts.isEmpty())
        status->setText(tr("No graph is stored yet: File -> Save to Database stores one."));
    else
        status->setText(tr("%n stored layout(s)", nullptr, int(layouts.size())));
    if (!layouts.isEmpty())
        selectRow(0);
    // Needed for an empty list, where selectRow is not called: it turns off Open and both delete
    // buttons.
    updateButtons();
}

void StoredGraphsDialog::selectRow(int i)
{
    list->clearSelection();
    if (i >= 0 && i < list->topLevelItemCount())
        list->topLevelItem(i)->setSelected(true);
    updateButtons();
}

// The pointer leads into layouts, so it holds only until refresh replaces that vector. Null when
// no row is selected.
const Model::StoredLayout *StoredGraphsDialog::selected() const
{
    const QList<QTreeWidgetItem *> items = list->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = list->indexOfTopLevelItem(items.first());
    return row >= 0 && row < layouts.size() ? &layouts[row] : nullptr;
}

void StoredGraphsDialog::updateButtons()
{
    const bool any = selected() != nullptr;
    openButton->setEnabled(any);
    deleteLayoutButton->setEnabled(any);
    deleteGraphButton->setEnabled(any);
}

void StoredGraphsDialog::openSelected()
{
    const Model::StoredLayout *entry = selected();
    if (!entry)
        return;
    // The ids are set before accept, because accept ends the dialog and signals the result.
    chosenGraph = entry->graphId;
    chosenLayout = entry->layoutId;
    accept();
}

void StoredGraphsDialog::deleteSelectedLayout()
{
    const Model::StoredLayout *entry = selected();
    if (!entry)
        return;
    if (!confirm(tr("Delete the layout \"%1\" of the graph \"%2\" from the database? Other "
                    "viewers lose it too.")
                     .arg(entry->layoutName, entry->graphName)))
        return;
    // A failed removal keeps the rows and reports in the status label. refresh comes after the
    // last use of entry, whose vector it replaces.
    if (!Model::GraphStoreDAO::removeLayout(entry->layoutId, conn)) {
        status->setText(tr("The layout could not be deleted."));
        return;
    }
    refresh();
}

void StoredGraphsDialog::deleteSelectedGraph()
{
    // The selected row only supplies the graph: if a graph is listed with three layouts, any of
    // its three rows leads to the same removal by graph id.
    const Model::StoredLayout *entry = selected();
    if (!entry)
        return;
    if (!confirm(tr("Delete the graph \"%1\" with all its layouts from the database? Other "
                    "viewers lose it too.")
                     .arg(entry->graphName)))
        return;
    if (!Model::GraphStoreDAO::removeGraph(entry->graphId, conn)) {
        status->setText(tr("The graph could not be deleted."));
        return;
    }
    refresh();
}

} // namespace QOSG
