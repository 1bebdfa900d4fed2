#include "qosg/DocumentActions.h"

#include "qosg/ExportImageDialog.h"
#include "qosg/ImageExporter.h"
#include "qosg/Notifier.h"
#include "qosg/ViewerQT.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QProgressDialog>

namespace QOSG {

DocumentActions::DocumentActions(QWidget *windowValue, ViewerQT *viewerValue)
    : QObject(windowValue)
    , window(windowValue)
    , viewer(viewerValue)
{
    exportImageAction = new QAction(tr("Export Image..."), this);
    exportImageAction->setObjectName(QStringLiteral("exportImage"));
    exportImageAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportImageAction->setToolTip(tr("Save a picture of the 3D view as PNG or JPEG"));
    connect(exportImageAction, &QAction::triggered, this, &DocumentActions::exportImage);
}

void DocumentActions::showFailure(const QString &title, const QString &text)
{
    Notifier notifier;
    notifier.showMessageBox(title, text, true);
}

void DocumentActions::exportImage()
{
    if (!viewer)
        return;
    const qreal ratio = viewer->getDevicePixelRatio();
    const QSize viewSize(qRound(viewer->width() * ratio), qRound(viewer->height() * ratio));
    ExportImageDialog dialog(viewSize, window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString fileName = QFileDialog::getSaveFileName(
        window, tr("Export Image"),
        lastImageFile.isEmpty() ? QStringLiteral("graph.png") : lastImageFile,
        tr("PNG image (*.png);;JPEG image (*.jpg *.jpeg)"));
    if (fileName.isEmpty())
        return;
    lastImageFile = fileName;
    exportImageTo(fileName, dialog.getImageSize(), dialog.withSky());
}

bool DocumentActions::exportImageTo(const QString &fileName, const QSize &size, bool sky)
{
    const int tiles = ImageExporter::tileCount(size);
    QProgressDialog progress(tr("Rendering the picture..."), tr("Cancel"), 0, tiles, window);
    progress.setWindowTitle(tr("Export Image"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    if (tiles > 1) {
        progress.setMinimumDuration(0);
        progress.setValue(0);
        progress.show();
        QCoreApplication::processEvents();
    }
    bool cancelled = false;
    const QImage image = ImageExporter::render(viewer, {size, sky}, [&](int done, int) {
        if (tiles > 1)
            progress.setValue(done);
        cancelled = progress.wasCanceled();
        return !cancelled;
    });
    progress.hide();
    if (cancelled)
        return false;
    if (image.isNull()) {
        showFailure(tr("Export Image"),
                    tr("The picture could not be rendered at %1 x %2 pixels. Try a smaller size.")
                        .arg(size.width())
                        .arg(size.height()));
        return false;
    }
    QString error;
    if (!ImageExporter::save(image, fileName, &error)) {
        showFailure(tr("Export Image"), tr("The picture could not be written to %1: %2\n"
                                           "Choose another folder or free some space.")
                                            .arg(fileName, error));
        return false;
    }
    return true;
}

} // namespace QOSG
