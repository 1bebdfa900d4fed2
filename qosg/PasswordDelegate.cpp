#include "qosg/PasswordDelegate.h"

#include <QLineEdit>

namespace QOSG {

PasswordDelegate::PasswordDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

QString PasswordDelegate::shownText(const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.data(secretRole).toBool())
        return QString(text.size(), maskCharacter);
    return text;
}

QWidget *PasswordDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (index.data(secretRole).toBool()) {
        if (auto *lineEdit = qobject_cast<QLineEdit *>(editor))
            lineEdit->setEchoMode(QLineEdit::Password);
    }
    return editor;
}

void PasswordDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(secretRole).toBool())
        option->text = shownText(index);
}

} // namespace QOSG
