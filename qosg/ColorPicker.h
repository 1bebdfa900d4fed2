#pragma once

#include <QColor>
#include <QList>
#include <QPushButton>
#include <QString>

class QGridLayout;
class QMenu;
class QToolButton;

namespace QOSG {

// A push button that shows the current colour and opens a popup of colour swatches, with an
// optional "More..." entry that opens the colour dialog. Picking a colour emits colorChanged.
class ColorPicker : public QPushButton
{
    Q_OBJECT

public:
    // columns -1 chooses a roughly square grid for the number of inserted colours.
    explicit ColorPicker(QWidget *parent = nullptr, int columns = -1,
                         bool enableColorDialog = true);

    // Adds a swatch. The first colour inserted becomes the shown colour without a signal.
    void insertColor(const QColor &color, const QString &text);

    // The seventeen standard colours, Black first.
    void insertStandardColors();

    QColor currentColor() const { return current; }
    int colorCount() const { return static_cast<int>(colors.size()); }
    QColor color(int index) const;

    // Shows the colour (a swatch colour or any other); emits colorChanged when it differs.
    void setCurrentColor(const QColor &color);

    // The popup opened by a click; its swatches are tool buttons named after their colour.
    QMenu *popupMenu() const { return menu; }

signals:
    void colorChanged(const QColor &color);

private slots:
    void openColorDialog();

private:
    struct Swatch
    {
        QColor color;
        QString text;
    };

    void rebuildGrid();
    void pick(const QColor &color);
    void showColor();

    QList<Swatch> colors;
    QColor current;
    int columnCount;
    QMenu *menu;
    QWidget *grid;
    QGridLayout *gridLayout;
};

} // namespace QOSG
