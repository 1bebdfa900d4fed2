/*
 * Static helpers that find a GraphML file to open, either through Qt's open dialog or among
 * dropped URLs. The dialog starts in a folder kept in the configuration. choose() only reads that
 * setting, so the caller has to pass the file to rememberFolder() for the next dialog to start
 * there.
 */
#include "qosg/GraphFileChooser.h"

#include "app/ConfigStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace QOSG {

namespace {

const char *const folderKey = "App.LastFolder";

QString tr(const char *text)
{
    return QCoreApplication::translate("QOSG::GraphFileChooser", text);
}

} // namespace

QStringList GraphFileChooser::filters()
{
    return {tr("GraphML files (*.graphml *.xml *.graphml.gz)"), tr("All files (*)")};
}

QString GraphFileChooser::startFolder()
{
    const QString folder =
        App::ConfigStore::getInstance()->getValue(QLatin1String(folderKey)).trimmed();
    // A stored folder that has since been deleted fails isDir(), so the dialog falls back to the
    // home folder.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

void GraphFileChooser::rememberFolder(const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    App::ConfigStore *config = App::ConfigStore::getInstance();
    // An unchanged folder returns here, which spares writing the configuration again.
    if (folder.isEmpty() || config->getValue(QLatin1String(folderKey)) == folder)
        return;
    config->setValue(QLatin1String(folderKey), folder);
    config->saveConfig();
}

QString GraphFileChooser::choose(QWidget *parent)
{
    const QStringList all = filters();
    return QFileDialog::getOpenFileName(parent, tr("Open GraphML"), startFolder(),
                                        all.join(QStringLiteral(";;")));
}

bool GraphFileChooser::isGraphFileName(const QString &fileName)
{
    // Case is ignored: "A.GraphML.GZ" passes, while "a.gz" does not.
    const QString lower = fileName.toLower();
    return lower.endsWith(QLatin1String(".graphml")) || lower.endsWith(QLatin1String(".xml"))
           || lower.endsWith(QLatin1String(".graphml.gz"));
}

QString GraphFileChooser::graphFileFrom(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // A folder can carry a matching name too, such as "old.xml"; isFile() skips it.
        if (isGraphFileName(path) && QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

} // namespace QOSG
