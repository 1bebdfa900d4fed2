/*
 * Shortens or masks what a cell paints, while its editor still gets the full value. Painting
 * passes through initStyleOption, which takes its text from shownText for secret and long cells;
 * editing passes through createEditor, which lifts the length limit before the view fills the
 * editor.
 */
#include "qosg/PasswordDelegate.h"

#include <QLineEdit>

#include <limits>

namespace QOSG {

PasswordDelegate::PasswordDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

QString PasswordDelegate::shownText(const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // Tested before the length, so a long secret gives the eight mask characters too.
    if (index.data(secretRole).toBool())
        return text.isEmpty() ? QString() : QString(8, maskCharacter);
    if (text.size() > shownLength)
        return text.left(shownLength) + QChar(0x2026);
    return text;
}

void PasswordDelegate::takeWholeValues(QWidget *editor)
{
    if (!editor)
        return;
    // A line edit cuts what it is given at 32767 characters by default: an editor opened on
    // a longer value would write it back cut.
    QList<QLineEdit *> lines = editor->findChildren<QLineEdit *>();
    // findChildren looks only below editor, so an editor that is itself a line edit is added here.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        lines << line;
    for (QLineEdit *line : lines)
        line->setMaxLength(std::numeric_limits<int>::max());
}

QWidget *PasswordDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    takeWholeValues(editor);
    if (index.data(secretRole).toBool()) {
        if (auto *lineEdit = qobject_cast<QLineEdit *>(editor))
            lineEdit->setEchoMode(QLineEdit::Password);
    }
    return editor;
}

void PasswordDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The base class has already set option->text; a short value that is not secret keeps it.
    if (index.data(secretRole).toBool() || option->text.size() > shownLength)
        option->text = shownText(index);
}

} // namespace QOSG
