/*
 * Keeps a short list of file paths as one text in the settings and mirrors it in a menu. The
 * object holds no copy of the list: files() decodes the setting at each call, while add, remove
 * and clear hand the new list to store, which encodes it, saves it and rebuilds the menu from the
 * setting. A chosen entry goes through open.
 */
#include "qosg/RecentFiles.h"

#include "app/ConfigStore.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

namespace QOSG {

namespace {

const char *const settingKey = "App.RecentFiles";

} // namespace

RecentFiles::RecentFiles(QMenu *recentMenu, QObject *parent)
    : QObject(parent)
    , menu(recentMenu)
{
    setObjectName(QStringLiteral("recentFiles"));
    rebuildMenu();
}

QString RecentFiles::encode(const QStringList &paths)
{
    QStringList parts;
    // The blank separates the paths, so it must stay out of the characters left unencoded: "/a b"
    // becomes "/a%20b".
    for (const QString &path : paths)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(path, "/:~+@()[]!$'*"));
    return parts.join(QLatin1Char(' '));
}

QStringList RecentFiles::decode(const QString &text)
{
    QStringList paths;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Decoded only after the split, so an encoded blank stays inside its path.
        const QString path = QUrl::fromPercentEncoding(part.toLatin1());
        if (!path.isEmpty() && !paths.contains(path))
            paths << path;
    }
    return paths.mid(0, maxFiles);
}

QStringList RecentFiles::files() const
{
    return decode(App::ConfigStore::getInstance()->getValue(QLatin1String(settingKey)));
}

void RecentFiles::add(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    const QString path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    QStringList paths = files();
    // Removed before it is prepended, so a listed file moves to the front: adding B to A, B gives
    // B, A.
    paths.removeAll(path);
    paths.prepend(path);
    store(paths.mid(0, maxFiles));
}

void RecentFiles::remove(const QString &fileName)
{
    QStringList paths = files();
    if (paths.removeAll(fileName) > 0)
        store(paths);
}

void RecentFiles::clear()
{
    store(QStringList());
}

void RecentFiles::open(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile()) {
        // fileName may refer to the path held by the triggered entry; rebuildMenu only defers that
        // entry's deletion, so the name can still be emitted afterwards.
        remove(fileName);
        emit missing(fileName);
        return;
    }
    emit openRequested(fileName);
}

void RecentFiles::store(const QStringList &paths)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    const QString text = encode(paths);
    if (config->getValue(QLatin1String(settingKey)) != text || paths.isEmpty()) {
        config->setValue(QLatin1String(settingKey), text);
        // The list outlives the run: written at once, as the options dialog writes.
        config->saveConfig();
    }
    rebuildMenu();
}

void RecentFiles::rebuildMenu()
{
    if (!menu)
        return;
    // The old entries go later: this may run inside the triggered signal of one of them.
    for (QAction *old : menu->actions()) {
        menu->removeAction(old);
        old->deleteLater();
    }
    const QStringList paths = files();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths.at(i);
        // "&1" … "&9", then "1&0": a mnemonic for every entry.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QString shown = QFileInfo(path).fileName();
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Both texts go in with one arg call, so a "%1" inside a file name is not taken for a
        // place marker.
        QAction *action = menu->addAction(QStringLiteral("%1 %2").arg(number, shown));
        action->setToolTip(path);
        action->setStatusTip(path);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { open(path); });
    }
    if (!paths.isEmpty()) {
        menu->addSeparator();
        QAction *clearAction = menu->addAction(tr("&Clear list"));
        connect(clearAction, &QAction::triggered, this, &RecentFiles::clear);
    }
    menu->setEnabled(!paths.isEmpty());
}

} // namespace QOSG
