#pragma once

#include <QString>
#include <QStringList>

class QMimeData;
class QWidget;

namespace QOSG {

// Choosing a GraphML file: the open dialog (opening in the folder of the last file opened,
// the home folder at first, remembered in the setting "App.LastFolder"), and the GraphML
// file among files dropped on the window.
class GraphFileChooser
{
public:
    // The file dialog's filters: GraphML files (also *.xml and gzip-compressed ones), then
    // all files.
    static QStringList filters();

    // The folder the dialog opens in: "App.LastFolder" when it names an existing folder,
    // otherwise the home folder.
    static QString startFolder();
    // Remembers the folder of fileName for the next dialog (saved to config/config).
    static void rememberFolder(const QString &fileName);

    // Asks for a file to open; empty when the dialog was cancelled.
    static QString choose(QWidget *parent);

    // The first local file among the dropped data that looks like GraphML by its name (see
    // filters), or empty.
    static QString graphFileFrom(const QMimeData *data);
    static bool isGraphFileName(const QString &fileName);
};

} // namespace QOSG
