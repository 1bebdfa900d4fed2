/*
 * Builds a button whose popup menu holds a grid of colour swatches, and keeps one current colour
 * that the button shows as an icon and a name. Inserting a colour extends the swatch list and
 * rebuilds the grid from it. Swatch clicks and the colour dialog both end in pick(), which stores,
 * shows and reports the colour, while setCurrentColor() is the path for callers and stays silent
 * when nothing changes.
 */
#include "qosg/ColorPicker.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QWidgetAction>

#include <cmath>

namespace QOSG {

namespace {

QIcon swatchIcon(const QColor &color, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.setBrush(color);
    // With a one pixel pen the outline reaches one pixel beyond the given width and height, so a
    // 16 pixel icon needs 15 to keep its right and bottom edges.
    painter.drawRect(0, 0, size - 1, size - 1);
    return QIcon(pixmap);
}

} // namespace

ColorPicker::ColorPicker(QWidget *parent, int columns, bool enableColorDialog)
    : QPushButton(parent)
    , columnCount(columns)
    , menu(new QMenu(this))
    , grid(new QWidget(menu))
    , gridLayout(new QGridLayout(grid))
{
    gridLayout->setContentsMargins(4, 4, 4, 4);
    gridLayout->setSpacing(2);
    // A menu is made of actions, so the grid is wrapped in a widget action, which takes ownership
    // of it.
    auto *gridAction = new QWidgetAction(menu);
    gridAction->setDefaultWidget(grid);
    menu->addAction(gridAction);
    if (enableColorDialog) {
        menu->addSeparator();
        QAction *more = menu->addAction(tr("More..."));
        connect(more, &QAction::triggered, this, &ColorPicker::openColorDialog);
    }
    setMenu(menu);
    showColor();
}

QColor ColorPicker::color(int index) const
{
    if (index < 0 || index >= colors.size())
        return QColor();
    return colors.at(index).color;
}

void ColorPicker::insertColor(const QColor &color, const QString &text)
{
    colors.append({color, text});
    if (colors.size() == 1) {
        current = color;
        showColor();
    }
    rebuildGrid();
}

void ColorPicker::insertStandardColors()
{
    insertColor(Qt::black, tr("Black"));
    insertColor(Qt::white, tr("White"));
    insertColor(Qt::red, tr("Red"));
    insertColor(Qt::darkRed, tr("Dark red"));
    insertColor(Qt::green, tr("Green"));
    insertColor(Qt::darkGreen, tr("Dark green"));
    insertColor(Qt::blue, tr("Blue"));
    insertColor(Qt::darkBlue, tr("Dark blue"));
    insertColor(Qt::cyan, tr("Cyan"));
    insertColor(Qt::darkCyan, tr("Dark cyan"));
    insertColor(Qt::magenta, tr("Magenta"));
    insertColor(Qt::darkMagenta, tr("Dark magenta"));
    insertColor(Qt::yellow, tr("Yellow"));
    insertColor(Qt::darkYellow, tr("Dark yellow"));
    insertColor(Qt::gray, tr("Gray"));
    insertColor(Qt::darkGray, tr("Dark gray"));
    insertColor(Qt::lightGray, tr("Light gray"));
}

void ColorPicker::setCurrentColor(const QColor &color)
{
    if (color == current)
        return;
    current = color;
    showColor();
    emit colorChanged(current);
}

void ColorPicker::rebuildGrid()
{
    // takeAt() only detaches the layout item, so the button and the item are deleted separately;
    // otherwise old buttons would stay behind as children of the grid.
    while (QLayoutItem *item = gridLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int count = static_cast<int>(colors.size());
    // The seventeen standard colours give ceil(4.12) = 5 columns, hence four rows; index 16 lands
    // in row 3, column 1.
    const int columns =
        columnCount > 0 ? columnCount : std::max(1, static_cast<int>(std::ceil(std::sqrt(count))));
    for (int i = 0; i < count; ++i) {
        auto *button = new QToolButton(grid);
        button->setAutoRaise(true);
        button->setIcon(swatchIcon(colors.at(i).color, 16));
        button->setToolTip(colors.at(i).text);
        button->setObjectName(colors.at(i).text);
        const QColor chosen = colors.at(i).color;
        connect(button, &QToolButton::clicked, this, [this, chosen] { pick(chosen); });
        gridLayout->addWidget(button, i / columns, i % columns);
    }
}

void ColorPicker::pick(const QColor &color)
{
    // A click on a widget embedded in a menu does not close the menu the way a normal entry does.
    menu->hide();
    // A swatch click always reports the choice, also when it repeats the shown colour,
    // so that the window's remembered colour follows what the user last picked.
    current = color;
    showColor();
    emit colorChanged(current);
}

void ColorPicker::openColorDialog()
{
    const QColor chosen =
        QColorDialog::getColor(current, this, tr("Select color"), QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour: keep the old one.
    if (chosen.isValid())
        pick(chosen);
}

void ColorPicker::showColor()
{
    setIcon(swatchIcon(current.isValid() ? current : QColor(Qt::black), 16));
    QString name = current.name();
    // A colour that matches no swatch is shown by its #rrggbb name, which leaves out alpha; on
    // duplicates the first inserted swatch gives the text.
    for (const Swatch &swatch : colors) {
        if (swatch.color == current) {
            name = swatch.text;
            break;
        }
    }
    setText(name);
}

} // namespace QOSG
