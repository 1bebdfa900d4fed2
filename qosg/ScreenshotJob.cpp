#include "qosg/ScreenshotJob.h"

#include "qosg/CoreWindow.h"
#include "qosg/ImageExporter.h"
#include "qosg/Notifier.h"
#include "qosg/SearchBar.h"
#include "qosg/ViewerQT.h"
#include "viewer/NodeFraming.h"

#include <QDebug>
#include <QImage>
#include <QImageWriter>
#include <QTimer>

#include <cmath>
#include <iostream>

namespace QOSG {

namespace {

void tellUser(const QString &text)
{
    std::cerr << "graph3d: " << text.toStdString() << std::endl;
}

} // namespace

ScreenshotJob::ScreenshotJob(CoreWindow *mainWindow, const QString &graph, const QString &image,
                             double seconds, QObject *parent)
    : QObject(parent)
    , window(mainWindow)
    , graphFile(graph)
    , imageFile(image)
    , afterSeconds(seconds)
{}

void ScreenshotJob::start()
{
    // Nobody is there to close a message box: each closes as soon as it shows, and its text
    // is passed on.
    Notifier::setAutoCloseMessageBoxes(true);
    const int boxesBefore = Notifier::messageBoxCount();
    if (!window->loadGraphFile(graphFile)) {
        const QString reason = Notifier::messageBoxCount() > boxesBefore
                                   ? Notifier::lastMessageBox().text
                                   : tr("The file %1 could not be read.").arg(graphFile);
        tellUser(reason);
        emit finished(1);
        return;
    }
    framesAtLoad = window->getViewerWidget()->getFramesDrawn();
    const int waitMs = static_cast<int>(std::lround(afterSeconds * 1000.0));
    QTimer::singleShot(waitMs, this, &ScreenshotJob::shootWhenDrawn);
}

void ScreenshotJob::shootWhenDrawn()
{
    // Two frames: the first applies the camera's framing, the second draws with it.
    constexpr unsigned long long framesNeeded = 2;
    constexpr int pollMs = 20;
    constexpr int longestWaitMs = 20000;
    ViewerQT *viewer = window->getViewerWidget();
    if (viewer->getFramesDrawn() - framesAtLoad < framesNeeded
        && waitsForFrames * pollMs < longestWaitMs) {
        ++waitsForFrames;
        viewer->requestFrame();
        QTimer::singleShot(pollMs, this, &ScreenshotJob::shootWhenDrawn);
        return;
    }
    shoot();
}

void ScreenshotJob::setPicture(const QSize &size, bool sky)
{
    pictureSize = size;
    withSky = sky;
}

void ScreenshotJob::shoot()
{
    if (findText.isEmpty() || !window->getSearchBar() || !window->getNodeFraming()) {
        capture();
        return;
    }
    window->getNodeFraming()->setGlideTime(0);
    window->getSearchBar()->search(findText);
    // Searched once: the view draws frames from the new place, then the picture is taken.
    findText.clear();
    framesAtLoad = window->getViewerWidget()->getFramesDrawn();
    waitsForFrames = 0;
    shootWhenDrawn();
}

void ScreenshotJob::capture()
{
    QString error;
    if (pictureSize.isValid() || !withSky) {
        // Rendered off screen, at the size asked for or the view's own.
        ViewerQT *viewer = window->getViewerWidget();
        const qreal ratio = viewer->getDevicePixelRatio();
        const QSize size = pictureSize.isValid() ? pictureSize
                                                 : QSize(qRound(viewer->width() * ratio),
                                                         qRound(viewer->height() * ratio));
        const QImage image = ImageExporter::render(viewer, {size, withSky});
        if (image.isNull()) {
            tellUser(tr("The picture could not be rendered at %1 x %2 pixels.")
                         .arg(size.width())
                         .arg(size.height()));
            emit finished(1);
            return;
        }
        if (!ImageExporter::save(image, imageFile, &error)) {
            tellUser(tr("The picture could not be written to %1: %2").arg(imageFile, error));
            emit finished(1);
            return;
        }
        emit finished(0);
        return;
    }
    if (!saveView(window->getViewerWidget(), imageFile, &error)) {
        tellUser(error);
        emit finished(1);
        return;
    }
    emit finished(0);
}

bool ScreenshotJob::saveView(ViewerQT *viewer, const QString &fileName, QString *error)
{
    // Drawn anew into the widget's own framebuffer: exactly the picture the screen shows,
    // in device pixels.
    const QImage image = viewer ? viewer->grabFramebuffer() : QImage();
    if (image.isNull()) {
        if (error)
            *error = tr("The view could not be read back.");
        qDebug() << "[QOSG::ScreenshotJob::saveView] No picture of the view.";
        return false;
    }
    QImageWriter writer(fileName, "png");
    if (!writer.write(image)) {
        if (error)
            *error = tr("The picture could not be written to %1: %2")
                         .arg(fileName, writer.errorString());
        qDebug() << "[QOSG::ScreenshotJob::saveView] Could not write" << fileName << ":"
                 << writer.errorString();
        return false;
    }
    return true;
}

} // namespace QOSG
