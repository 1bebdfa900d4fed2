/*
 * Gives a setting's cell an editor that suits its kind and carries values between editor and model
 * as text. settingOf looks up the setting; createEditor builds a check box, spin box, colour
 * button or path line from it and leaves the rest to PasswordDelegate. setEditorData fills the
 * editor, and a change made in it goes through commitNow to the view, which calls setModelData.
 * Colours take another way: the button's dialog calls setGroupColour, which writes the rows of the
 * whole group. Editors are told apart by their class, so createEditor, setEditorData and
 * setModelData must be changed together.
 */
#include "qosg/SettingEditorDelegate.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace QOSG {

namespace {

using Kind = App::SettingsCatalogue::Kind;

// A line for the file name and a button that opens a file dialog starting at it.
class PathEditor : public QWidget
{
public:
    // The class has no Q_OBJECT macro, so the delegate recognises it by dynamic_cast and not by
    // qobject_cast.
    explicit PathEditor(QWidget *parent)
        : QWidget(parent)
        , line(new QLineEdit)
        , browse(new QToolButton)
    {
        setObjectName(QStringLiteral("pathEditor"));
        setAutoFillBackground(true);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        line->setObjectName(QStringLiteral("pathLine"));
        browse->setObjectName(QStringLiteral("pathBrowse"));
        browse->setText(QStringLiteral("\u2026"));
        browse->setToolTip(SettingEditorDelegate::tr("Choose a file"));
        // The layout makes line and browse, created without a parent, children of this widget: it
        // deletes them, and takeWholeValues finds line among its children.
        layout->addWidget(line, 1);
        layout->addWidget(browse);
        setFocusProxy(line);
    }

    QLineEdit *line;
    QToolButton *browse;
};

QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(colour.isValid() ? colour : QColor(Qt::transparent));
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

QString keyOf(const QModelIndex &index)
{
    return index.data(SettingEditorDelegate::keyRole).toString();
}

// Decimal places a number editor shows: fractions need more than lengths do.
int decimalsFor(const App::SettingsCatalogue::Setting &setting)
{
    return setting.maximum <= 1.0 ? 4 : 2;
}

} // namespace

SettingEditorDelegate::SettingEditorDelegate(QObject *parent)
    : PasswordDelegate(parent)
{}

// The key alone does not name a setting: typeRole tells which of the two lookups it is meant for.
// Callers take null as "no setting" and fall back to the plain behaviour.
const App::SettingsCatalogue::Setting *SettingEditorDelegate::settingOf(const QModelIndex &index)
{
    const QString key = keyOf(index);
    if (key.isEmpty())
        return nullptr;
    return index.data(typeRole).toBool() ? App::SettingsCatalogue::findTypeSetting(key)
                                         : App::SettingsCatalogue::find(key);
}

// Rules out unknown and read-only cells first, then answers by kind. Text and passwords stay
// painted, so PasswordDelegate can shorten or mask them until an editor is asked for.
bool SettingEditorDelegate::hasPersistentEditor(const QModelIndex &index)
{
    const App::SettingsCatalogue::Setting *setting = settingOf(index);
    if (!setting || !(index.flags() & Qt::ItemIsEditable))
        return false;
    // An open editor lays out the whole value: a long one is shown shortened instead and
    // gets its editor only when asked for.
    if (index.data(Qt::EditRole).toString().size() > shownLength)
        return false;
    switch (setting->kind) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::Float:
    case Kind::ColourByte:
    case Kind::ColourFloat:
    case Kind::Path:
        return true;
    case Kind::Text:
    case Kind::Password:
        break;
    }
    return false;
}

// Gathers the colour from the rows beside index that share its group, each holding the component
// named by the last letter of its key. It starts from opaque black, so a component without a row
// counts as 0 and a missing alpha as 255. The result is invalid when the setting is not a colour.
QColor SettingEditorDelegate::groupColour(const QModelIndex &index)
{
    const App::SettingsCatalogue::Setting *setting = settingOf(index);
    if (!setting || (setting->kind != Kind::ColourByte && setting->kind != Kind::ColourFloat))
        return QColor();
    const QString group = App::SettingsCatalogue::colourGroup(keyOf(index));
    const QAbstractItemModel *model = index.model();
    QColor colour(0, 0, 0, 255);
    for (int row = 0; row < model->rowCount(index.parent()); ++row) {
        const QModelIndex other = model->index(row, index.column(), index.parent());
        const QString key = keyOf(other);
        if (App::SettingsCatalogue::colourGroup(key) != group)
            continue;
        const QString text = other.data(Qt::EditRole).toString();
        // Byte text keeps its low eight bits, so 300 gives 44. A fraction is scaled, rounded and
        // then held in range: 0.5 gives 128 and 1.2 gives 255. Text that is no number counts as 0.
        const int byte = setting->kind == Kind::ColourByte
                             ? text.toInt(nullptr, 10) & 0xff
                             : qBound(0, int(std::lround(text.toDouble() * 255.0)), 255);
        switch (key.back().toLatin1()) {
        case 'R':
            colour.setRed(byte);
            break;
        case 'G':
            colour.setGreen(byte);
            break;
        case 'B':
            colour.setBlue(byte);
            break;
        case 'A':
            colour.setAlpha(byte);
            break;
        default:
            break;
        }
    }
    return colour;
}

// The reverse of groupColour: the kind of index's own setting decides how all rows of the group
// are written.
void SettingEditorDelegate::setGroupColour(const QModelIndex &index, const QColor &colour)
{
    const App::SettingsCatalogue::Setting *setting = settingOf(index);
    if (!setting || !colour.isValid())
        return;
    const QString group = App::SettingsCatalogue::colourGroup(keyOf(index));
    // An empty group would match every other row whose key has none.
    if (group.isEmpty())
        return;
    QAbstractItemModel *model = const_cast<QAbstractItemModel *>(index.model());
    for (int row = 0; row < model->rowCount(index.parent()); ++row) {
        const QModelIndex other = model->index(row, index.column(), index.parent());
        const QString key = keyOf(other);
        if (App::SettingsCatalogue::colourGroup(key) != group)
            continue;
        int byte = 0;
        switch (key.back().toLatin1()) {
        case 'R':
            byte = colour.red();
            break;
        case 'G':
            byte = colour.green();
            break;
        case 'B':
            byte = colour.blue();
            break;
        case 'A':
            byte = colour.alpha();
            break;
        default:
            // Goes on with the next row of the loop: a key with another last letter is left as it
            // is.
            continue;
        }
        // Three digits are enough to get each byte back: 128 / 255 is written as 0.502, and 0.502
        // * 255 rounds to 128.
        const QString text = setting->kind == Kind::ColourByte
                                 ? QString::number(byte)
                                 : QString::number(byte / 255.0, 'g', 3);
        if (other.data(Qt::EditRole).toString() != text)
            model->setData(other, text, Qt::EditRole);
    }
}

// The view answers commitData by calling setModelData and leaves the editor open, so a change
// reaches the model at once. The cast is needed because the editor methods are const and the
// signal is not.
void SettingEditorDelegate::commitNow(QWidget *editor) const
{
    emit const_cast<SettingEditorDelegate *>(this)->commitData(editor);
}

QWidget *SettingEditorDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    const App::SettingsCatalogue::Setting *setting = settingOf(index);
    if (!setting)
        return PasswordDelegate::createEditor(parent, option, index);
    const QString tip = App::SettingsCatalogue::describe(*setting);
    switch (setting->kind) {
    case Kind::Bool: {
        auto *box = new QCheckBox(parent);
        box->setObjectName(QStringLiteral("switchEditor"));
        box->setToolTip(tip);
        connect(box, &QCheckBox::toggled, this, [this, box] { commitNow(box); });
        return box;
    }
    case Kind::Int: {
        auto *spin = new QSpinBox(parent);
        spin->setObjectName(QStringLiteral("wholeNumberEditor"));
        // Set before valueChanged is connected: a minimum of 1 moves the new box from 0 to 1,
        // which must not be committed as a user's change.
        spin->setRange(int(setting->minimum), int(setting->maximum));
        // unit must not be null; when it is empty there is no suffix. value() leaves the suffix
        // out.
        if (*setting->unit)
            spin->setSuffix(QLatin1Char(' ') + QString::fromUtf8(setting->unit));
        spin->setToolTip(tip);
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { commitNow(spin); });
        return spin;
    }
    case Kind::Float: {
        auto *spin = new QDoubleSpinBox(parent);
        spin->setObjectName(QStringLiteral("numberEditor"));
        spin->setDecimals(decimalsFor(*setting));
        spin->setRange(setting->minimum, setting->maximum);
        spin->setSingleStep(setting->maximum <= 1.0 ? 0.01 : 1.0);
        spin->setToolTip(tip);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, spin] { commitNow(spin); });
        return spin;
    }
    case Kind::ColourByte:
    case Kind::ColourFloat: {
        auto *button = new QPushButton(parent);
        button->setObjectName(QStringLiteral("colourEditor"));
        button->setToolTip(tr("Choose the colour (all of its components)"));
        // The dialog stays open after the click, and rows may move or go meanwhile: a persistent
        // index follows its row and turns invalid with it, hence the test before each use.
        const QPersistentModelIndex cell(index);
        const bool withAlpha = setting->kind == Kind::ColourFloat;
        connect(button, &QPushButton::clicked, button, [button, cell, withAlpha] {
            if (!cell.isValid())
                return;
            // Opened, not executed: the dialog is modal to the options window but leaves its
            // caller running, and goes when closed.
            auto *dialog = new QColorDialog(groupColour(cell), button);
            dialog->setObjectName(QStringLiteral("colourDialog"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setOption(QColorDialog::ShowAlphaChannel, withAlpha);
            connect(dialog, &QColorDialog::colorSelected, button, [cell](const QColor &colour) {
                if (cell.isValid())
                    setGroupColour(cell, colour);
            });
            dialog->open();
        });
        return button;
    }
    case Kind::Path: {
        auto *path = new PathEditor(parent);
        takeWholeValues(path);
        path->setToolTip(tip);
        // Comes at Enter or when the focus leaves, so a half-typed path is not committed at each
        // key.
        connect(path->line, &QLineEdit::editingFinished, this, [this, path] { commitNow(path); });
        connect(path->browse, &QToolButton::clicked, path, [this, path] {
            auto *dialog = new QFileDialog(path, tr("Choose a file"), path->line->text());
            dialog->setObjectName(QStringLiteral("pathDialog"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setFileMode(QFileDialog::ExistingFile);
            connect(dialog, &QFileDialog::fileSelected, path, [this, path](const QString &name) {
                // Files below the working directory stay relative, as the shipped ones are.
                const QString relative = QDir::current().relativeFilePath(name);
                // With /a/b as working directory, /a/b/c.png becomes c.png, while /a/d.png would
                // be ../d.png and keeps its full name.
                path->line->setText(relative.startsWith(QLatin1String("..")) ? name : relative);
                // Setting the text by code does not emit editingFinished, so the commit is made
                // here.
                commitNow(path);
            });
            dialog->open();
        });
        return path;
    }
    // Both get the base editor, which hides the input by the cell's secretRole, not by this kind.
    case Kind::Text:
    case Kind::Password:
        break;
    }
    return PasswordDelegate::createEditor(parent, option, index);
}

void SettingEditorDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const App::SettingsCatalogue::Setting *setting = settingOf(index);
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *box = qobject_cast<QCheckBox *>(editor)) {
        // Without the blocker, filling the box would emit toggled and commit the value just read;
        // the spin boxes below need theirs for the same reason.
        const QSignalBlocker quiet(box);
        box->setChecked(text.toInt(nullptr, 10) != 0);
    } else if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        const QSignalBlocker quiet(spin);
        spin->setValue(text.toInt(nullptr, 10));
    } else if (auto *real = qobject_cast<QDoubleSpinBox *>(editor)) {
        const QSignalBlocker quiet(real);
        real->setValue(text.toDouble());
    } else if (auto *button = qobject_cast<QPushButton *>(editor);
               button && button->objectName() == QLatin1String("colourEditor")) {
        button->setIcon(swatch(groupColour(index)));
        button->setText(text);
    } else if (auto *path = dynamic_cast<PathEditor *>(editor)) {
        // setText moves the cursor to the end, so a refresh with an equal text, as after the
        // editor's own commit, leaves the line alone.
        if (path->line->text() != text)
            path->line->setText(text);
    } else {
        PasswordDelegate::setEditorData(editor, index);
    }
    Q_UNUSED(setting);
}

// Compares switches and numbers by value, not by text, so a commit without a change keeps the
// spelling in the model: "007" stays while the box shows 7.
void SettingEditorDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                         const QModelIndex &index) const
{
    const QString before = index.data(Qt::EditRole).toString();
    QString after = before;
    if (auto *box = qobject_cast<QCheckBox *>(editor)) {
        // A switch written as "2" still reads as on: only a real change rewrites it.
        if (box->isChecked() != (before.toInt(nullptr, 10) != 0))
            after = box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    } else if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        if (spin->value() != before.toInt(nullptr, 10))
            after = QString::number(spin->value());
    } else if (auto *real = qobject_cast<QDoubleSpinBox *>(editor)) {
        // The spin box rounds to its decimals: an untouched value keeps all of its digits.
        const double shown = QString::number(before.toDouble(), 'f', real->decimals()).toDouble();
        // With four decimals 0.12346 is displayed as 0.1235, and shown is 0.1235 too, so the
        // stored digits stay. A changed value is written with at most ten significant digits.
        if (real->value() != shown)
            after = QString::number(real->value(), 'g', 10);
    } else if (qobject_cast<QPushButton *>(editor)) {
        return; // the colour button writes its rows itself
    } else if (auto *path = dynamic_cast<PathEditor *>(editor)) {
        after = path->line->text();
    } else {
        PasswordDelegate::setModelData(editor, model, index);
        return;
    }
    if (after != before)
        model->setData(index, after, Qt::EditRole);
}

// The 26 pixels are a floor: a row that is already taller, through a larger font for instance,
// keeps its height.
QSize SettingEditorDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QSize size = PasswordDelegate::sizeHint(option, index);
    // Rows with an open editor are as tall as a spin box.
    if (hasPersistentEditor(index))
        size.setHeight(qMax(size.height(), 26));
    return size;
}

} // namespace QOSG
