/*
 * Carries out saving, opening and picture export for the active graph, which is fetched from the
 * graph manager at each command and not kept here. The slots behind the menu entries ask the user
 * for names and sizes, then hand over to methods that do the work without further questions and
 * return whether it succeeded. Those methods check the graph or connection themselves, since they
 * can also be called directly. Long work reports to a callback that moves a progress window and
 * returns false once the user cancels. Cancelling ends quietly, while failures go through
 * showFailure.
 */
#include "qosg/DocumentActions.h"

#include "app/ConfigStore.h"
#include "data/Graph.h"
#include "manager/GraphMLWriter.h"
#include "manager/GraphManager.h"
#include "model/DB.h"
#include "model/GraphStoreDAO.h"
#include "model/GraphStoreReader.h"
#include "qosg/ExportImageDialog.h"
#include "qosg/ImageExporter.h"
#include "qosg/Notifier.h"
#include "qosg/StoredGraphsDialog.h"
#include "qosg/ViewerQT.h"
#include "viewer/CameraManipulator.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>

namespace QOSG {

DocumentActions::DocumentActions(QWidget *windowValue, ViewerQT *viewerValue)
    : QObject(windowValue)
    , window(windowValue)
    , viewer(viewerValue)
{
    saveAction = new QAction(tr("&Save"), this);
    saveAction->setObjectName(QStringLiteral("save"));
    saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveAction->setToolTip(tr("Save the graph with its picture as GraphML"));
    connect(saveAction, &QAction::triggered, this, &DocumentActions::save);
    saveAsAction = new QAction(tr("Save &As..."), this);
    saveAsAction->setObjectName(QStringLiteral("saveAs"));
    saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    saveAsAction->setToolTip(tr("Save the graph with its picture as a new GraphML file"));
    connect(saveAsAction, &QAction::triggered, this, &DocumentActions::saveAs);

    exportImageAction = new QAction(tr("Export Image..."), this);
    exportImageAction->setObjectName(QStringLiteral("exportImage"));
    exportImageAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportImageAction->setToolTip(tr("Save a picture of the 3D view as PNG or JPEG"));
    connect(exportImageAction, &QAction::triggered, this, &DocumentActions::exportImage);

    saveToDatabaseAction = new QAction(tr("Save to Database..."), this);
    saveToDatabaseAction->setObjectName(QStringLiteral("saveToDatabase"));
    connect(saveToDatabaseAction, &QAction::triggered, this, &DocumentActions::saveToDatabaseAs);
    openFromDatabaseAction = new QAction(tr("Open from Database..."), this);
    openFromDatabaseAction->setObjectName(QStringLiteral("openFromDatabase"));
    connect(openFromDatabaseAction, &QAction::triggered, this,
            &DocumentActions::openFromDatabaseList);
    // Works on both database actions, so it has to come after they are created.
    updateDatabaseActions();
}

void DocumentActions::updateDatabaseActions()
{
    // Only the host name is looked at. An enabled entry therefore does not mean that the server
    // answers; openConnection finds that out when the command runs.
    const bool configured =
        !App::ConfigStore::getInstance()->getValue(QStringLiteral("Model.DB.HostName")).isEmpty();
    const QString unconfigured =
        tr("No database is configured: set Model.DB.HostName, Model.DB.DbName, "
           "Model.DB.UserName and Model.DB.Pass in Edit -> Options and start graph3d again.");
    saveToDatabaseAction->setEnabled(configured);
    openFromDatabaseAction->setEnabled(configured);
    saveToDatabaseAction->setToolTip(
        configured ? tr("Store the graph and its current layout on the database server")
                   : unconfigured);
    openFromDatabaseAction->setToolTip(configured ? tr("Open a graph stored on the database server")
                                                  : unconfigured);
}

QSqlDatabase *DocumentActions::openConnection(const QString &title)
{
    Model::DB *db = Manager::GraphManager::getInstance()->getDB();
    QSqlDatabase *conn = db ? db->getConnection() : nullptr;
    // A missing database object, a missing connection and a closed one all end in the same message
    // below, so callers need only test for null and return.
    if (conn && conn->isOpen())
        return conn;
    showFailure(title, tr("There is no connection to the database server (%1). Check the "
                          "Model.DB settings in Edit -> Options and that the server runs, then "
                          "start graph3d again.")
                           .arg(App::ConfigStore::getInstance()->getValue(
                               QStringLiteral("Model.DB.HostName"))));
    return nullptr;
}

void DocumentActions::saveToDatabaseAs()
{
    // Checked before the name is asked for, so the user does not type one in vain; saveToDatabase
    // repeats the check for its other callers.
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    if (!graph) {
        showFailure(tr("Save to Database"), tr("There is no graph to save: load one first."));
        return;
    }
    bool ok = false;
    const QString name = QInputDialog::getText(
        window, tr("Save to Database"), tr("Name of the layout:"), QLineEdit::Normal,
        tr("Layout of %1")
            .arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)),
        &ok);
    // ok tells Cancel apart from a name left empty, which is passed on as it is.
    if (!ok)
        return;
    saveToDatabase(name);
}

bool DocumentActions::saveToDatabase(const QString &layoutName)
{
    const QString title = tr("Save to Database");
    Manager::GraphManager *manager = Manager::GraphManager::getInstance();
    Data::Graph *graph = manager->getActiveGraph();
    if (!graph) {
        showFailure(title, tr("There is no graph to save: load one first."));
        return false;
    }
    QSqlDatabase *conn = openConnection(title);
    if (!conn)
        return false;
    QProgressDialog progress(tr("Storing the graph..."), tr("Cancel"), 0, 100, window);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::ApplicationModal);
    // Work expected to take less than half a second shows no window at all.
    progress.setMinimumDuration(500);
    // Keeps the window from closing itself at 100 percent; it goes when hide is called after the
    // store has returned.
    progress.setAutoClose(false);
    // Storing can change the graph's id, so the old one is noted first. If it goes from 3 to 17,
    // say, graphIdChanged is called with the graph and 3; if it stays the same, the manager is not
    // told.
    const qlonglong oldId = graph->getId();
    const Model::GraphStoreDAO::StoreResult result =
        Model::GraphStoreDAO::storeGraph(graph, layoutName, conn, [&progress](int percent) {
            // For a modal progress dialog setValue also processes pending events. That is how a
            // click on Cancel gets through while this thread is busy storing, so it must come
            // before wasCanceled is read.
            progress.setValue(percent);
            return !progress.wasCanceled();
        });
    progress.hide();
    switch (result.outcome) {
    case Model::GraphStoreDAO::Outcome::Stored:
        if (graph->getId() != oldId)
            manager->graphIdChanged(graph, oldId);
        return true;
    // The user's own choice, so no message box.
    case Model::GraphStoreDAO::Outcome::Cancelled:
        return false;
    case Model::GraphStoreDAO::Outcome::GraphDeleted:
        // The next save stores it as a new graph.
        graph->setIsInDB(false);
        showFailure(title, tr("The graph \"%1\" was deleted from the database by another user, "
                              "so its layout was not saved. The graph here is unchanged; save "
                              "again to store it as a new graph.")
                               .arg(graph->getName()));
        return false;
    case Model::GraphStoreDAO::Outcome::Failed:
        break;
    }
    showFailure(title, tr("The graph could not be stored; the database was left as it was and "
                          "the graph here is unchanged.\n%1")
                           .arg(result.error));
    return false;
}

void DocumentActions::openFromDatabaseList()
{
    QSqlDatabase *conn = openConnection(tr("Open from Database"));
    if (!conn)
        return;
    StoredGraphsDialog dialog(conn, window);
    // An accepted dialog whose layout id is 0 is treated like a cancelled one.
    if (dialog.exec() != QDialog::Accepted || dialog.getLayoutId() == 0)
        return;
    // Looks the connection up again, so one that closed while the list was open is reported there.
    openFromDatabase(dialog.getGraphId(), dialog.getLayoutId());
}

bool DocumentActions::openFromDatabase(qlonglong graphId, qlonglong layoutId)
{
    const QString title = tr("Open from Database");
    QSqlDatabase *conn = openConnection(title);
    if (!conn)
        return false;
    QProgressDialog progress(tr("Reading the graph..."), tr("Cancel"), 0, 100, window);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    // loadGraph gives null both for a failure and for a cancelled read; this flag tells them
    // apart, so that only a real failure is reported.
    bool cancelled = false;
    QString error;
    Data::Graph *graph = Model::GraphStoreReader::loadGraph(graphId, layoutId, conn, &error,
                                                            [&progress, &cancelled](int percent) {
                                                                progress.setValue(percent);
                                                                cancelled = progress.wasCanceled();
                                                                return !cancelled;
                                                            });
    progress.hide();
    if (!graph) {
        if (!cancelled)
            showFailure(title, tr("The graph could not be opened: %1").arg(error));
        return false;
    }
    // The active graph is replaced only once the new one has been read whole; after a failure or
    // Cancel the current graph stays.
    Manager::GraphManager::getInstance()->openGraph(graph);
    if (viewer)
        viewer->getCameraManipulator()->home(0.0);
    return true;
}

void DocumentActions::setGraphFile(const Data::Graph *graph, const QString &fileName)
{
    // Graph and file name are set as a pair: the name counts only while this very graph is the
    // active one.
    fileGraph = graph;
    graphFile = fileName;
}

QString DocumentActions::getGraphFile() const
{
    const Data::Graph *active = Manager::GraphManager::getInstance()->getActiveGraph();
    // The remembered pointer is only compared, never followed. If a.graphml was noted for one
    // graph and another is active now, the result is empty and Save asks for a name instead of
    // overwriting a.graphml.
    return active && active == fileGraph ? graphFile : QString();
}

void DocumentActions::save()
{
    // Without an active graph the name is empty too, so the complaint about a missing graph comes
    // from saveAs.
    const QString fileName = getGraphFile();
    if (fileName.isEmpty())
        saveAs();
    else
        saveGraphTo(fileName);
}

void DocumentActions::saveAs()
{
    if (!Manager::GraphManager::getInstance()->getActiveGraph()) {
        showFailure(tr("Save"), tr("There is no graph to save: load one first."));
        return;
    }
    const QString current = getGraphFile();
    QString fileName = QFileDialog::getSaveFileName(
        window, tr("Save GraphML"), current.isEmpty() ? QStringLiteral("graph.graphml") : current,
        tr("GraphML Files (*.graphml)"));
    if (fileName.isEmpty())
        return;
    // The suffix is what follows the last dot: "plan" becomes "plan.graphml", while "plan.xml"
    // keeps its name.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".graphml");
    saveGraphTo(fileName);
}

bool DocumentActions::saveGraphTo(const QString &fileName)
{
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    if (!graph) {
        showFailure(tr("Save"), tr("There is no graph to save: load one first."));
        return false;
    }
    // Starts from the configured options and overrides just two, so a saved file holds the drawn
    // positions and the view state whatever the settings say.
    Manager::GraphMLWriter writer = Manager::GraphMLWriter::fromConfig();
    Manager::GraphMLWriter::Options options = writer.getOptions();
    options.positions = Manager::GraphMLWriter::Positions::Drawn;
    options.viewState = true;
    writer.setOptions(options);
    QString error;
    if (!writer.writeFile(graph, fileName, &error)) {
        showFailure(tr("Save"), tr("The graph could not be saved to %1: %2\nThe file there (if "
                                   "any) is unchanged and so is the graph; choose another "
                                   "folder or free some space and save again.")
                                    .arg(fileName, error));
        return false;
    }
    // Noted only after a successful write, so a failed Save As leaves the target of the next Save
    // as it was.
    setGraphFile(graph, fileName);
    return true;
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
    // Widget sizes are in logical pixels, the picture's in device pixels: a view of 800 x 600 at a
    // ratio of 1.5 is offered as 1200 x 900.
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
    // Kept before rendering, so the next file dialog starts from this name even if the export is
    // cancelled or fails.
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
    // An automatic reset at the last tile would also clear the dialog's cancelled state, just
    // before the callback reads it.
    progress.setAutoReset(false);
    if (tiles > 1) {
        // With several tiles the window is shown at once, and the events are processed so that it
        // can appear before the first tile keeps this thread busy.
        progress.setMinimumDuration(0);
        progress.setValue(0);
        progress.show();
        QCoreApplication::processEvents();
    }
    bool cancelled = false;
    // The second argument is left unnamed because the window already has the tile count as its
    // maximum. With a single tile the bar is not moved, but Cancel is still looked at.
    const QImage image = ImageExporter::render(viewer, {size, sky}, [&](int done, int) {
        if (tiles > 1)
            progress.setValue(done);
        cancelled = progress.wasCanceled();
        return !cancelled;
    });
    progress.hide();
    // Tested before the image, so a cancelled export is not reported as a picture that could not
    // be rendered.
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
