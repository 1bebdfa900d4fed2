#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class QAction;
class QSqlDatabase;

namespace Data {
class Graph;
}
class QWidget;

namespace QOSG {

class ViewerQT;

// The commands that keep the user's work: saving the active graph as GraphML or on the
// database server, opening a stored graph, and exporting a picture of the view. Makes the actions
// (with their shortcuts) and carries them out; the main window only puts the actions into its
// menus. GUI thread only.
class DocumentActions : public QObject
{
    Q_OBJECT
public:
    // window: parent of the dialogs and message boxes; viewer: the view pictures are taken of.
    DocumentActions(QWidget *window, ViewerQT *viewer);

    QAction *getSaveAction() const { return saveAction; }
    QAction *getSaveAsAction() const { return saveAsAction; }
    QAction *getExportImageAction() const { return exportImageAction; }
    QAction *getSaveToDatabaseAction() const { return saveToDatabaseAction; }
    QAction *getOpenFromDatabaseAction() const { return openFromDatabaseAction; }

    // Enables the database entries when a database is configured ("Model.DB.HostName" not
    // empty); otherwise disables them with a tool tip saying how to configure one.
    void updateDatabaseActions();

    // Stores the active graph's current state as a new layout named layoutName (the graph
    // whole first when it is not stored yet), with a progress window that can cancel. Every
    // failure is reported in a message box and changes nothing in memory. Returns whether it
    // was stored.
    bool saveToDatabase(const QString &layoutName);
    // Opens a stored graph with one of its layouts as the active graph, with a progress
    // window. A failure is reported in a message box. Returns whether it opened.
    bool openFromDatabase(qlonglong graphId, qlonglong layoutId);

    // The file graph was loaded from or last saved to: where Save writes it.
    void setGraphFile(const Data::Graph *graph, const QString &fileName);
    QString getGraphFile() const;

    // Writes the active graph as GraphML to fileName, whole or not at all (the old file
    // stays on any failure): its data, types, drawn positions, fixed nodes, colours, meta
    // nodes and meta edges. A failure is reported in a message box and changes nothing in
    // memory. Returns whether the file was written.
    bool saveGraphTo(const QString &fileName);

    // Renders the view at size (with or without the sky) and writes it to fileName, PNG or
    // JPEG by suffix, with a progress window that can cancel when it takes several tiles.
    // A failure is reported in a message box; returns whether the file was written.
    bool exportImageTo(const QString &fileName, const QSize &size, bool sky);

public slots:
    // To the graph's file; asks for one first (as saveAs) when it has none.
    void save();
    // Asks for a file name, then saveGraphTo.
    void saveAs();
    // Asks for size, sky and file name, then exportImageTo.
    void exportImage();
    // Asks for the layout's name, then saveToDatabase.
    void saveToDatabaseAs();
    // Lists the stored graphs and layouts, then openFromDatabase with the chosen one.
    void openFromDatabaseList();

private:
    void showFailure(const QString &title, const QString &text);
    // The open database connection; null (after saying so in a message box titled title)
    // when there is none.
    QSqlDatabase *openConnection(const QString &title);

    QWidget *window;
    ViewerQT *viewer;
    QAction *saveAction = nullptr;
    QAction *saveAsAction = nullptr;
    QAction *exportImageAction = nullptr;
    QAction *saveToDatabaseAction = nullptr;
    QAction *openFromDatabaseAction = nullptr;
    QString lastImageFile;
    const Data::Graph *fileGraph = nullptr;
    QString graphFile;
};

} // namespace QOSG
