/*
 * Checks that a failed save leaves the disk as it was and gives a reason, that unusable settings
 * files are refused with a reason, and that leftovers of interrupted saves are cleared away.
 * Failures are tables: each row sets up one bad situation, and a shared test body compares the
 * reason and snapshots of the folder from before and after. Saves go through the ConfigStore
 * singleton into the working directory, so those tests first enter a small file system through
 * WorkingDirectory. Values set there stay in the singleton for later tests of the same run. Loads
 * fill a map of the test's own.
 */
#include "app/ConfigFile.h"

#include "app/ConfigStore.h"
#include "tests/common/SmallFileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// G3D_SOURCE_DIR must be a string literal set by the build, since it is joined to the path at
// compile time. A file that cannot be opened gives an empty array, not a failure of its own.
QByteArray shippedConfig()
{
    QFile file(QStringLiteral(G3D_SOURCE_DIR "/config/config"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed write returns -1 and a short one fewer bytes than asked; neither equals the size, so
// both count as failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Every file below root with its bytes, so a test can tell that nothing changed, appeared
// or vanished.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // The map sorts by path, so two snapshots can be compared by their key lists whatever order
    // the folder is read in.
    QMap<QString, QByteArray> files;
    // Hidden and System matter here: without them a dot-named temporary file, a pipe or a device
    // would be missing from the snapshot.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray content = "<dir>";
        // Only regular files are opened. Reading a pipe without a writer would block and /dev/zero
        // has no end, so these keep the "<dir>" mark, as folders do.
        if (info.isFile()) {
            QFile file(path);
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        files.insert(QDir(root).relativeFilePath(path), content);
    }
    return files;
}

// Runs in the given folder for as long as it lives.
class WorkingDirectory
{
public:
    // The old folder is stored by the initialiser, before the body changes it. The working
    // directory belongs to the whole process, so objects of this type must be nested, not
    // overlapped, and no other thread should rely on relative paths meanwhile.
    explicit WorkingDirectory(const QString &dir)
        : previous(QDir::currentPath())
    {
        QDir::setCurrent(dir);
    }
    ~WorkingDirectory() { QDir::setCurrent(previous); }

private:
    QString previous;
};

// ---------------------------------------------------------------------------------------
// Saving where the save cannot succeed.

struct SaveFailureCase
{
    const char *name;
    // Prepares the small file system (root given) so that the save must fail.
    std::function<bool(TestUtil::SmallFileSystem &, const QString &root)> prepare;
    // A piece of the reason the user is given.
    const char *reason;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const SaveFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

bool withShippedConfig(const QString &root)
{
    return QDir(root).mkpath(QStringLiteral("config"))
           && writeFile(root + QStringLiteral("/config/config"), shippedConfig());
}

// A file outside the small file system, bind-mounted over config/config.
QTemporaryDir &outsideDir()
{
    // Created on first use and removed at program exit, so the folder outlives the test whose file
    // system has a file from it mounted.
    static QTemporaryDir dir;
    return dir;
}

const SaveFailureCase saveFailureCases[] = {
    {"fullDisk",
     [](TestUtil::SmallFileSystem &fs, const QString &root) {
         // The order counts: the settings file goes in while there is still room, and only then is
         // the rest of the disk filled.
         return withShippedConfig(root) && fs.fill();
     },
     "the disk is full"},
    {"readOnlyFolder",
     [](TestUtil::SmallFileSystem &fs, const QString &root) {
         return withShippedConfig(root) && fs.setReadOnly(true);
     },
     "read-only"},
    {"noConfigFolder", [](TestUtil::SmallFileSystem &, const QString &) { return true; },
     "does not exist"},
    {"configIsAFolder",
     [](TestUtil::SmallFileSystem &, const QString &root) {
         // The target is itself a folder, which a rename cannot replace with a file. The file
         // inside lets the snapshot show that the folder's content survived too.
         return QDir(root).mkpath(QStringLiteral("config/config"))
                && writeFile(root + QStringLiteral("/config/config/inside"), "x=1\n");
     },
     "is a folder"},
    {"renameFails",
     [](TestUtil::SmallFileSystem &fs, const QString &root) {
         // The config folder still takes new files here, so writing a temporary one can succeed.
         // It is the last step that fails: Linux refuses to rename a file over a mount point.
         const QString outside = outsideDir().path() + QStringLiteral("/mounted");
         return withShippedConfig(root) && writeFile(outside, "mounted=1\n")
                && fs.bindFile(outside, root + QStringLiteral("/config/config"));
     },
     "cannot be replaced"},
};

class ConfigSaveFailure : public testing::TestWithParam<SaveFailureCase>
{};

TEST_P(ConfigSaveFailure, KeepsTheOldFileByteForByteAndSaysWhy)
{
    const SaveFailureCase &c = GetParam();
    App::ConfigStore *store = App::ConfigStore::getInstance();
    // The double blank and the tab also make the check at the end notice a value that was
    // simplified on the way.
    store->setValue(QStringLiteral("Test.Unsaved"), QStringLiteral("a  b\tc"));

    TestUtil::SmallFileSystem fs(64);
    // Mounting needs rights that not every machine grants; the case is then skipped, not failed.
    if (!fs.isMounted())
        GTEST_SKIP() << fs.problem().toStdString();
    ASSERT_TRUE(c.prepare(fs, fs.path())) << c.name;
    // Taken after the preparation, so that only what the save does can make a difference.
    const QMap<QString, QByteArray> before = snapshot(fs.path());

    bool saved = true;
    {
        // The block puts the old working directory back as soon as the save is done. A process
        // standing inside a mounted file system keeps it busy, so it has to leave before fs is
        // destroyed.
        WorkingDirectory here(fs.path());
        saved = store->saveConfig();
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(store->saveError().contains(QLatin1String(c.reason)))
        << store->saveError().toStdString();
    // Old file whole, no temporary file left, nothing else touched.
    const QMap<QString, QByteArray> after = snapshot(fs.path());
    // Equal key lists rule out added and vanished entries; the loop then needs to compare only the
    // contents of the old ones.
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString() << " changed";
    // What the user set stays in use.
    EXPECT_EQ(store->getValue(QStringLiteral("Test.Unsaved")), QStringLiteral("a  b\tc"));
}

std::string saveCaseName(const testing::TestParamInfo<SaveFailureCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Saves, ConfigSaveFailure, testing::ValuesIn(saveFailureCases),
                         saveCaseName);

TEST(ConfigSaveTest, SucceedsOnASmallFileSystemWithRoomAndLeavesOnlyTheFile)
{
    TestUtil::SmallFileSystem fs(64);
    if (!fs.isMounted())
        GTEST_SKIP() << fs.problem().toStdString();
    ASSERT_TRUE(withShippedConfig(fs.path()));
    App::ConfigStore *store = App::ConfigStore::getInstance();
    store->setValue(QStringLiteral("Test.Saved"), QStringLiteral("x\u00a0y  z"));
    {
        WorkingDirectory here(fs.path());
        ASSERT_TRUE(store->saveConfig()) << store->saveError().toStdString();
    }
    EXPECT_TRUE(store->saveError().isEmpty());
    // Hidden entries are listed as well, so a leftover temporary file with a leading dot would
    // fail this.
    EXPECT_EQ(QDir(fs.path() + QStringLiteral("/config"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("config")});
    QMap<QString, QString> reread;
    // load returns the reason for a refusal, so an empty string means success.
    ASSERT_TRUE(
        App::ConfigStore::load(fs.path() + QStringLiteral("/config/config"), &reread).isEmpty());
    EXPECT_EQ(reread.value(QStringLiteral("Test.Saved")), QStringLiteral("x\u00a0y  z"));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(fs.path() + QStringLiteral("/config/config")), &info), 0);
    // The mask drops the file type bits of st_mode; what remains must be read and write for the
    // owner and nothing for anybody else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// ---------------------------------------------------------------------------------------
// Settings files that cannot be used at start.

struct BadFileCase
{
    const char *name;
    // Makes the file at path (its folder exists).
    std::function<bool(const QString &path)> make;
    // Searched for as a part of the text that load returns, so a reworded message must keep this
    // piece.
    const char *reason;
};

void PrintTo(const BadFileCase &c, std::ostream *os)
{
    *os << c.name;
}

bool makeLink(const char *target, const QString &path)
{
    return ::symlink(target, QFile::encodeName(path).constData()) == 0;
}

const BadFileCase badFileCases[] = {
    {"missing", [](const QString &) { return true; }, "does not exist"},
    {"empty", [](const QString &path) { return writeFile(path, QByteArray()); }, "empty"},
    {"onlyBlankLines", [](const QString &path) { return writeFile(path, " \n\t\r\n\n"); }, "empty"},
    {"utf16",
     [](const QString &path) {
         // The length is given because the text holds zero bytes: without it the array would end
         // after "\xff\xfe" and "a", three bytes instead of ten. The literal is split because "a"
         // is a hex digit and would be read as part of the "\xfe" escape.
         return writeFile(path, QByteArray("\xff\xfe"
                                           "a\0=\0b\0\n\0",
                                           10));
     },
     "not a text file"},
    {"binary",
     [](const QString &path) {
         QByteArray garbage;
         // The low byte of 7919 is 239, an odd number, so each run of 256 steps yields every byte
         // value once: 0, 239, 222 and so on. The content is thus the same on each run and holds
         // zero and control bytes.
         for (int i = 0; i < 4096; ++i)
             garbage += static_cast<char>((i * 7919) & 0xff);
         return writeFile(path, garbage);
     },
     "not a text file"},
    {"noSettingLine", [](const QString &path) { return writeFile(path, "just some words\n"); },
     "key=value"},
    {"farTooLarge",
     [](const QString &path) {
         // One byte past the limit, the smallest size that exceeds it.
         QFile file(path);
         // Sparse: costs no disk space.
         return file.open(QIODevice::WriteOnly) && file.resize(App::ConfigFile::maxSize + 1);
     },
     "larger than"},
    {"folder", [](const QString &path) { return QDir().mkpath(path); }, "folder"},
    {"fifo",
     [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
     "not a regular file"},
    {"devZero", [](const QString &path) { return makeLink("/dev/zero", path); },
     "not a regular file"},
    {"device", [](const QString &path) { return makeLink("/dev/null", path); },
     "not a regular file"},
};

class ConfigBadFile : public testing::TestWithParam<BadFileCase>
{};

TEST_P(ConfigBadFile, IsRefusedAtOnceWithTheReasonAndLeftAlone)
{
    const BadFileCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/config");
    ASSERT_TRUE(c.make(path));
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    // Run aside, so that a read that blocks fails the case instead of hanging the program.
    QMap<QString, QString> map;
    // An entry from before the call; the map must come back empty, so a refused load has to clear
    // what the caller passed in.
    map.insert(QStringLiteral("stale"), QStringLiteral("value"));
    // The async policy forces a thread of its own. A deferred call would not start until get or
    // wait, and wait_for would never report it ready.
    auto loading =
        std::async(std::launch::async, [&] { return App::ConfigStore::load(path, &map); });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Releases a reader stuck on the pipe so that the program can go on.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        // Opening the pipe for writing frees a reader waiting in open, and closing it gives that
        // reader the end of the file. With no reader the non-blocking open fails at once, leaving
        // nothing to close.
        if (fd >= 0)
            ::close(fd);
        // The thread holds references to path and map, so it must end before FAIL leaves the
        // function.
        loading.wait();
        FAIL() << "reading blocked";
    }
    const QString reason = loading.get();
    EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ(snapshot(dir.path()).keys(), before.keys());
}

std::string badCaseName(const testing::TestParamInfo<BadFileCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Starts, ConfigBadFile, testing::ValuesIn(badFileCases), badCaseName);

TEST(ConfigLoadTest, UnreadableFileIsRefusedWithTheReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: file permissions do not stop reading";
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/config");
    ASSERT_TRUE(writeFile(path, "a=1\n"));
    // With write permission alone even the owner is denied reading.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QMap<QString, QString> map;
    EXPECT_TRUE(App::ConfigStore::load(path, &map).contains(QLatin1String("permission")));
    EXPECT_TRUE(map.isEmpty());
}

TEST(ConfigLoadTest, AGoodFileLoadsWithoutAReason)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/config");
    ASSERT_TRUE(writeFile(path, shippedConfig()));
    QMap<QString, QString> map;
    EXPECT_TRUE(App::ConfigStore::load(path, &map).isEmpty());
    // Tied to the shipped config/config: changing EdgeScale there means changing it here.
    EXPECT_EQ(map.value(QStringLiteral("Viewer.Textures.EdgeScale")), QStringLiteral("1.5"));
}

// ---------------------------------------------------------------------------------------
// Temporary files of interrupted saves.

qint64 endedProcessId()
{
    // The child leaves through _exit, which skips the exit handlers and buffers copied from the
    // test program. The parent has to wait for it: until then the ended child remains as a zombie
    // and its id still counts as existing.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(ConfigTemporariesTest, OnlyOursOfEndedProcessesAreRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/config");
    const QString ended = App::ConfigFile::temporaryName(path, endedProcessId());
    // The parent of the test program stands for another running process whose save may still be
    // under way.
    const QString running = App::ConfigFile::temporaryName(path, ::getppid());
    // The settings file itself and names that merely resemble a temporary one; a clean-up that
    // matched on the "config" prefix alone would delete them.
    const QStringList others = {path, path + QStringLiteral(".saving.old"),
                                path + QStringLiteral(".bak"),
                                dir.path() + QStringLiteral("/config.yVrXMj")};
    for (const QString &file : QStringList{ended, running} + others)
        ASSERT_TRUE(writeFile(file, "x=1\n"));

    App::ConfigFile::removeStaleTemporaries(path);
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(running));
    for (const QString &file : others)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
}

} // namespace
