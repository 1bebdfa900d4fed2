#pragma once

#include <QDialog>
#include <QSize>

class QCheckBox;
class QSpinBox;

namespace QOSG {

// Asks for the size of an exported picture (the view's size to start with, at most
// ImageExporter::MaxSide on each side) and whether the sky is drawn.
class ExportImageDialog : public QDialog
{
    Q_OBJECT
public:
    // viewSize: the view's size in device pixels, offered first and by "Window size".
    ExportImageDialog(const QSize &viewSize, QWidget *parent = nullptr);

    QSize getImageSize() const;
    bool withSky() const;

    void setImageSize(const QSize &size);
    void setWithSky(bool sky);

private:
    QSize viewSize;
    QSpinBox *widthBox = nullptr;
    QSpinBox *heightBox = nullptr;
    QCheckBox *skyBox = nullptr;
};

} // namespace QOSG
