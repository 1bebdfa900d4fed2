#pragma once

#include "app/SettingsCatalogue.h"
#include "qosg/PasswordDelegate.h"

#include <QColor>

class QAbstractItemModel;

namespace QOSG {

// Editors for the options dialog's value cells, chosen by what the settings catalogue says
// the key holds: a check box for a switch, spin boxes with the setting's range for numbers,
// a colour button for colour components (a sky component 0..255 or a type colour component
// 0..1: one button edits the whole colour, writing each component in its own stored form),
// a file chooser for files, a masked line for the password (PasswordDelegate). Unknown keys
// and texts are edited as plain text.
//
// The model keeps the stored text in Qt::EditRole and the full key in keyRole (typeRole
// marks a type's setting); a value the user does not touch keeps its exact text.
class SettingEditorDelegate : public PasswordDelegate
{
    Q_OBJECT

public:
    static constexpr int keyRole = Qt::UserRole + 2;
    static constexpr int typeRole = Qt::UserRole + 3;

    explicit SettingEditorDelegate(QObject *parent = nullptr);

    // The catalogue entry of the cell's key, or null for an unknown key.
    static const App::SettingsCatalogue::Setting *settingOf(const QModelIndex &index);

    // Whether the cell is shown with an editor that stays open (check box, spin box, colour
    // button, file chooser) rather than edited on a double click.
    static bool hasPersistentEditor(const QModelIndex &index);

    // The colour the component rows of the cell's colour group give together (alpha 255 for
    // the sky's, which has none); invalid for other cells.
    static QColor groupColour(const QModelIndex &index);
    // Writes colour into every component row of the cell's colour group, in each row's
    // stored form: whole numbers 0..255 for the sky, decimals 0..1 for types.
    static void setGroupColour(const QModelIndex &index, const QColor &colour);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Hands an editor's change to the model at once (persistent editors have no "done").
    void commitNow(QWidget *editor) const;
};

} // namespace QOSG
