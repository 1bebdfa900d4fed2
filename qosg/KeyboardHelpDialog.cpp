/*
 * Builds a dialog with one two-column list of keys and their effects. commandsOf() collects a
 * window's actions by walking its menus; the constructor lists those that have a shortcut and
 * appends the fixed table from viewBindings(). Texts and shortcuts are copied at construction, so
 * a later change shows only in a new dialog.
 */
#include "qosg/KeyboardHelpDialog.h"

#include "qosg/Actions.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace QOSG {

QList<QAction *> KeyboardHelpDialog::commandsOf(QMainWindow *window)
{
    QList<QAction *> all = window->actions();
    // A std::function, because a lambda held in auto could not call itself by name. It captures
    // itself by reference, so it must not outlive this call.
    std::function<void(const QList<QAction *> &)> gather = [&](const QList<QAction *> &list) {
        for (QAction *action : list) {
            // The entry that opens a submenu is added as well, ahead of the submenu's own entries.
            all << action;
            if (action->menu())
                gather(action->menu()->actions());
        }
    };
    gather(window->menuBar()->actions());
    return all;
}

QList<QPair<QString, QString>> KeyboardHelpDialog::viewBindings()
{
    // This table is written by hand, not read from the event handlers: a binding changed in the
    // view has to be changed here too.
    return {
        {tr("Right button drag"), tr("Orbit the camera around the centre")},
        {tr("Left and right buttons drag"), tr("Pan the camera")},
        {tr("Wheel"), tr("Zoom in and out")},
        {tr("Middle button"), tr("Switch between orbiting and looking around from the camera")},
        {tr("Arrow keys"), tr("Fly forward, back, left and right")},
        {tr("Page Up / Page Down"), tr("Fly up and down")},
        {tr("Space"), tr("Return the camera home")},
        {tr("S"), tr("Cycle the frame statistics")},
        {tr("~"), tr("Show or hide the query field")},
        {tr("Click"), tr("Select (in a selection mode)")},
        {tr("Shift+click"), tr("Add to the selection")},
        {tr("Ctrl+click"), tr("Remove from the selection")},
        {tr("Left button drag"), tr("Rubber band selection (multi-select mode); moves and fixes "
                                    "the selected nodes (no-select mode)")},
        {tr("Alt+click"), tr("Centre the view on a node or an edge (no-select mode)")},
    };
}

KeyboardHelpDialog::KeyboardHelpDialog(const QList<QAction *> &actions, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("keyboardHelp"));
    setWindowTitle(tr("Keyboard and mouse"));
    resize(560, 520);

    list = new QTreeWidget;
    list->setColumnCount(2);
    list->setHeaderLabels({tr("Keys"), tr("Action")});
    list->setRootIsDecorated(false);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    QList<QAction *> listed;
    for (QAction *action : actions) {
        // An action found both on the window and in a menu arrives twice; only its first
        // occurrence gets a row. Separators and submenu titles drop out for want of a shortcut.
        if (action->shortcut().isEmpty() || listed.contains(action))
            continue;
        listed << action;
        auto *row = new QTreeWidgetItem(list);
        row->setText(0, action->shortcut().toString(QKeySequence::NativeText));
        row->setText(1, Actions::toolTipFor(action->text()));
    }
    for (const QPair<QString, QString> &binding : viewBindings()) {
        auto *row = new QTreeWidgetItem(list);
        row->setText(0, binding.first);
        row->setText(1, binding.second);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(buttons);
}

} // namespace QOSG
