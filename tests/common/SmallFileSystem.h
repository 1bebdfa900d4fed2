#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestUtil {

// A real file system of a few kilobytes (tmpfs) mounted on a fresh temporary folder, for
// tests of what happens when the disk fills up or turns read-only. Mounting needs root;
// where it is refused, isMounted() is false and the test skips.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(int kilobytes);
    ~SmallFileSystem();

    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return mounted; }
    // Why mounting failed, for the skip message.
    QString problem() const { return why; }
    QString path() const { return dir.path(); }

    // Writes a filler file until the file system is full; true when it is.
    bool fill();
    // Remounts read-only (or writable again); true on success.
    bool setReadOnly(bool readOnly);

    // Bind-mounts file over target (both inside or outside), so that renaming onto target
    // fails as long as the mount is there. Undone by the destructor.
    bool bindFile(const QString &file, const QString &target);

private:
    QTemporaryDir dir;
    QString bound;
    QString why;
    int size = 0;
    bool mounted = false;
};

} // namespace TestUtil
