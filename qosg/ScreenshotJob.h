#pragma once

#include <QObject>
#include <QSize>
#include <QString>

namespace QOSG {

class CoreWindow;
class ViewerQT;

// A picture of the view from the command line: opens a GraphML file in the main window as
// File -> Load does, lets the layout run for a while with the view as the user sees it,
// then writes the 3D view as PNG. Message boxes close by themselves meanwhile; what they
// said goes to standard error. GUI thread only.
class ScreenshotJob : public QObject
{
    Q_OBJECT

public:
    // window must outlive the job.
    ScreenshotJob(CoreWindow *window, const QString &graphFile, const QString &imageFile,
                  double afterSeconds, QObject *parent = nullptr);

    // Loads the file; on failure writes the reason to standard error and emits finished(1)
    // at once, otherwise emits finished after the wait (0 when the image was written).
    void start();

    // A picture of size (invalid: the view's own size, as on screen) rendered off screen,
    // with or without the sky, instead of the view as shown; set before start().
    void setPicture(const QSize &size, bool sky);
    // A search (as the search field's Enter) whose matches the picture shows framed: the
    // layout moves them while the job waits, so they are found and framed again at once
    // just before the picture is taken. Set before start().
    void setFind(const QString &text) { findText = text; }

    // The 3D area of viewer at its size on screen, written as PNG to fileName. False, with
    // the reason in error, when it cannot be written.
    static bool saveView(ViewerQT *viewer, const QString &fileName, QString *error);

signals:
    void finished(int status);

private:
    void shoot();
    // Shoots once the view has drawn framesNeeded frames since the load (or the search), so
    // the camera has framed the graph and the nodes have glided to where the layout has
    // them even when the machine is too busy to draw many frames within the wait.
    void shootWhenDrawn();
    // Writes the picture.
    void capture();

    CoreWindow *window;
    QString graphFile;
    QString imageFile;
    double afterSeconds;
    QSize pictureSize;
    bool withSky = true;
    unsigned long long framesAtLoad = 0;
    // Two at least: the first applies the camera's framing, the second draws with it.
    unsigned long long framesNeeded = 2;
    int waitsForFrames = 0;
    QString findText;
};

} // namespace QOSG
