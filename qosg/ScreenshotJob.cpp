#include "qosg/ScreenshotJob.h"

#include "app/ConfigStore.h"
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

#include <algorithm>
#include <cmath>
#include <iostream>

namespace QOSG {

namespace {

// Frames for the drawn nodes to close all but a twentieth of their way to where the layout
// has them: each frame moves a node by "Viewer.Display.InterpolationSpeed" of the rest of
// its way. A busy machine draws fewer frames within the wait; the picture should not show
// the graph still gliding in because of that.
unsigned long long glideFrames()
{
    const double speed = App::toFiniteFloat(App::ConfigStore::getInstance()->getValue(
        QStringLiteral("Viewer.Display.InterpolationSpeed")));
    if (!(speed > 0.0) || speed >= 1.0)
        return 1;
    constexpr double LeftOfTheWay = 0.05;
    constexpr double MostFrames = 200.0;
    return static_cast<unsigned long long>(
        std::ceil(std::min(MostFrames, std::log(LeftOfTheWay) / std::log(1.0 - speed))));
}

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
    framesNeeded = std::max<unsigned long long>(2, glideFrames());
    const int waitMs = static_cast<int>(std::lround(afterSeconds * 1000.0));
    QTimer::singleShot(waitMs, this, &ScreenshotJob::shootWhenDrawn);
}

void ScreenshotJob::shootWhenDrawn()
{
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
    framesNeeded = 2;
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
