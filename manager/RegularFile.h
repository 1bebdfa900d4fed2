#pragma once

#include <QString>

class QFile;

namespace Manager {

// Opening input files that must be ordinary files on disk.
class RegularFile
{
public:
    // Opens the not yet opened file read-only when its name names a regular file. A pipe,
    // a device, a socket or a folder is refused without blocking (a pipe nobody writes to
    // would hold open() for ever, /dev/zero would never end); false and why are returned then,
    // and the file stays closed.
    static bool openForReading(QFile *file, QString *why);
};

} // namespace Manager
