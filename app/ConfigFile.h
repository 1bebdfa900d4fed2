#pragma once

#include <QByteArray>
#include <QString>

namespace App {

// Reading and writing the settings file as a whole. Both operations return an empty text on
// success and otherwise a short reason fit for a message to the user ("the disk is full").
class ConfigFile
{
public:
    // Files above this size are refused: settings are a few kilobytes, and reading an
    // endless file (a pipe, /dev/zero) must end. Large enough for a long pasted value.
    static constexpr qint64 maxSize = 16 * 1024 * 1024;

    // Reads the whole file into content. Refuses, leaving content empty, anything that is not
    // a regular file (a folder, a pipe, a device: opened without blocking) and files above
    // maxSize.
    static QString read(const QString &path, QByteArray *content);

    // Replaces the file by one holding exactly content, readable by its owner only. The bytes
    // go to a temporary file beside it; every write, the sync to disk and the close are
    // checked before the temporary file is renamed over the old one. On failure the
    // temporary file is removed and the old file is left byte for byte as it was.
    static QString write(const QString &path, const QByteArray &content);

    // Removes temporary files that an interrupted write() of another, ended process left
    // beside path. Only names that write() itself makes are touched.
    static void removeStaleTemporaries(const QString &path);

    // True when content reads as Latin-1 text: no NUL bytes and no control characters other
    // than tab, line and page breaks (UTF-16 and binary data fail).
    static bool looksLikeText(const QByteArray &content);

    // The temporary name write() uses for path in the process with the given id.
    static QString temporaryName(const QString &path, qint64 pid);
};

} // namespace App
