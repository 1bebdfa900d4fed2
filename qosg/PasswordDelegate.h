#pragma once

#include <QStyledItemDelegate>

namespace QOSG {

// Draws cells marked with secretRole as one mask character per character and edits them in a
// password line edit, so a secret is never shown on screen. Other cells are drawn as usual.
class PasswordDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Data role that marks a cell as secret (any true value).
    static constexpr int secretRole = Qt::UserRole + 1;
    static constexpr QChar maskCharacter = QChar(u'*');

    explicit PasswordDelegate(QObject *parent = nullptr);

    // The text shown for a cell: the mask for a secret cell, the value otherwise.
    static QString shownText(const QModelIndex &index);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace QOSG
