#pragma once

#include <QStyledItemDelegate>

namespace QOSG {

// Draws cells marked with secretRole as a mask of fixed length (nothing for an empty secret)
// and edits them in a password line edit, so neither a secret nor its length is shown on
// screen. Other cells show at most shownLength characters: laying out a value of megabytes
// to elide it would hold the event loop for seconds. The model keeps the whole value, and
// the editor, opened on demand, holds all of it.
class PasswordDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Data role that marks a cell as secret (any true value).
    static constexpr int secretRole = Qt::UserRole + 1;
    static constexpr QChar maskCharacter = QChar(u'*');
    // Longer values are shown as their first shownLength characters and an ellipsis.
    static constexpr int shownLength = 300;

    explicit PasswordDelegate(QObject *parent = nullptr);

    // The text shown for a cell: the mask for a secret cell, the value otherwise, cut to
    // shownLength characters and "…".
    static QString shownText(const QModelIndex &index);

    // Lets every line edit of editor hold a value of any length.
    static void takeWholeValues(QWidget *editor);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace QOSG
