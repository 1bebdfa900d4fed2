#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;

namespace QOSG {

// The last files opened, newest first, kept in the setting "App.RecentFiles" (saved to
// config/config at every change) and shown in the File > Open Recent menu. Choosing an entry
// asks for the file to be opened; an entry whose file has gone is removed from the list, and
// the caller is told so. GUI thread only.
class RecentFiles : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxFiles = 10;

    // menu may be null (no menu is kept up to date then).
    RecentFiles(QMenu *menu, QObject *parent);

    QStringList files() const;

    // Puts the file first (as an absolute path), dropping an older entry of it and the
    // entries beyond the tenth; saves the setting.
    void add(const QString &fileName);
    // Drops the file from the list and saves the setting.
    void remove(const QString &fileName);
    void clear();

    // The setting's text for a list and back: each path percent-encoded (so blanks, "=",
    // "," and ";" survive the store's format), the paths separated by blanks.
    static QString encode(const QStringList &paths);
    static QStringList decode(const QString &text);

    // Called when an entry is chosen: opens it when the file exists; otherwise removes it and
    // emits missing.
    void open(const QString &fileName);

signals:
    void openRequested(const QString &fileName);
    void missing(const QString &fileName);

private:
    void store(const QStringList &paths);
    void rebuildMenu();

    QMenu *menu;
};

} // namespace QOSG
