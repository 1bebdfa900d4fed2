#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QAction;
class QMainWindow;
class QTreeWidget;

namespace QOSG {

// Help > Keyboard and mouse: every key and mouse binding of the program in one list, the
// menu shortcuts (read from the actions, so the list cannot go stale) followed by the 3D
// view's camera and selection bindings.
class KeyboardHelpDialog : public QDialog
{
    Q_OBJECT

public:
    // actions: the window's commands; those with a shortcut are listed first.
    KeyboardHelpDialog(const QList<QAction *> &actions, QWidget *parent);

    // The window's own commands and every entry of its menus.
    static QList<QAction *> commandsOf(QMainWindow *window);

    // The fixed bindings of the 3D view: (keys or buttons, what they do), translated.
    static QList<QPair<QString, QString>> viewBindings();

    QTreeWidget *getList() const { return list; }

private:
    QTreeWidget *list = nullptr;
};

} // namespace QOSG
