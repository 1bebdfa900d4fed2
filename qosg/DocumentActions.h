#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class QAction;
class QWidget;

namespace QOSG {

class ViewerQT;

// The commands that keep the user's work: saving the active graph as GraphML and exporting
// a picture of the view. Makes the actions (with their shortcuts) and carries them out; the
// main window only puts the actions into its menus. GUI thread only.
class DocumentActions : public QObject
{
    Q_OBJECT
public:
    // window: parent of the dialogs and message boxes; viewer: the view pictures are taken of.
    DocumentActions(QWidget *window, ViewerQT *viewer);

    QAction *getExportImageAction() const { return exportImageAction; }

    // Renders the view at size (with or without the sky) and writes it to fileName, PNG or
    // JPEG by suffix, with a progress window that can cancel when it takes several tiles.
    // A failure is reported in a message box; returns whether the file was written.
    bool exportImageTo(const QString &fileName, const QSize &size, bool sky);

public slots:
    // Asks for size, sky and file name, then exportImageTo.
    void exportImage();

private:
    void showFailure(const QString &title, const QString &text);

    QWidget *window;
    ViewerQT *viewer;
    QAction *exportImageAction = nullptr;
    QString lastImageFile;
};

} // namespace QOSG
