#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace App {

// The program's settings: text values by key, read once from "config/config" (relative to
// the working directory) on first use and written back whole by saveConfig().
class ConfigStore
{
public:
    // Creates and loads the store on first use; safe to call first from any thread.
    static ConfigStore *getInstance();

    // The stored value, or a null string when the key is absent.
    QString getValue(const QString &key) const;

    // Inserts or replaces in memory only.
    void setValue(const QString &key, const QString &value);

    // One "key\tvalue" line per entry, sorted.
    QStringList getConfigLines() const;

    // Rewrites the file from the map. Writes a temporary file beside it and renames it over
    // the old one, so a failure part-way leaves the old file whole; on failure nothing
    // changes on disk or in memory, false is returned and saveError() says why.
    bool saveConfig();

    // Why the last saveConfig() failed ("the disk is full"); empty after a successful save.
    QString saveError() const { return lastSaveError; }

    // Why the file could not be used when the store was loaded ("the file does not exist",
    // "it is not a regular file ..."); empty when it was read. The store then starts empty.
    QString loadError() const { return lastLoadError; }

    // Reads a settings file into map. On failure map is left empty and the reason is
    // returned: the file is missing, unreadable, not a regular file, too large, empty, not
    // text, or holds no setting.
    static QString load(const QString &path, QMap<QString, QString> *map);

    // Parses file content in the store's format into key/value pairs, later keys winning.
    // Keys are whitespace-simplified; values lose only outer blanks and tabs, so inner runs
    // and non-breaking spaces stay as written. Lines without "=" hold no setting and are
    // skipped.
    static QMap<QString, QString> parse(const QByteArray &latin1);

    // The file content saveConfig() writes for the given map.
    static QByteArray serialise(const QMap<QString, QString> &map);

    // The file's path, relative to the working directory.
    static QString fileName();

private:
    ConfigStore();

    QMap<QString, QString> values;
    QString lastLoadError;
    QString lastSaveError;
};

// Numeric readers for settings. Unlike QString::toFloat these give 0 for values that
// convert to infinity or NaN, so no setting can poison positions with NaN.
float toFiniteFloat(const QString &text);

} // namespace App
