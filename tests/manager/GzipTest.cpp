// Gzip-compressed GraphML: read as its uncompressed document, with the reader's checks
// applying to what it inflates to.
#include "data/Graph.h"
#include "data/Node.h"
#include "manager/GraphMLReader.h"
#include "manager/GraphManager.h"
#include "manager/GzipDevice.h"
#include "qosg/Notifier.h"
#include "tests/manager/ReaderTestUtil.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Compresses in a single deflate() call. The output buffer is sized for the worst case beforehand,
// so Z_FINISH has to reach Z_STREAM_END at once and no refill loop is needed.
QByteArray gzip(const QByteArray &plain)
{
    z_stream z{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own zlib
    // wrapper.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&z, uLong(plain.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Reads through a GzipDevice until nothing more comes and returns the bytes gathered so far, which
// may be only part of the document when the stream is broken. The failure pointer is written on
// every call, so it must not be null.
QByteArray inflateAll(const QByteArray &compressed, qint64 limit, QString *failure)
{
    // QBuffer takes a non-const pointer and keeps it, so it works on a local copy that outlives
    // both devices.
    QByteArray source = compressed;
    QBuffer buffer(&source);
    buffer.open(QIODevice::ReadOnly);
    Manager::GzipDevice device(&buffer, limit);
    EXPECT_TRUE(Manager::GzipDevice::isGzip(&buffer));
    EXPECT_TRUE(device.open(QIODevice::ReadOnly));
    QByteArray out;
    while (true) {
        // read() gives an empty array at the end and on an error alike. Only the failure text,
        // fetched after the loop, tells the two apart.
        const QByteArray chunk = device.read(1000);
        if (chunk.isEmpty())
            break;
        out += chunk;
    }
    *failure = device.failure();
    return out;
}

TEST(GzipDevice, InflatesOneAndSeveralMembers)
{
    const QByteArray plain = ReaderTestUtil::fixture(QStringLiteral("basic.graphml"));
    QString failure;
    EXPECT_EQ(inflateAll(gzip(plain), 1 << 20, &failure), plain);
    EXPECT_TRUE(failure.isEmpty());
    // Files joined with cat are one stream of several members.
    EXPECT_EQ(inflateAll(gzip("abc") + gzip("def"), 1 << 20, &failure), "abcdef");
    EXPECT_TRUE(failure.isEmpty());
}

struct BrokenCase
{
    const char *name;
    int cut;      // bytes cut off the end
    int flipAt;   // byte made invalid (-1: none)
    qint64 limit; // uncompressed bytes allowed
    const char *failure;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenCase. Without it a failing case is printed as raw bytes.
void PrintTo(const BrokenCase &c, std::ostream *os)
{
    *os << c.name;
}

class GzipBroken : public testing::TestWithParam<BrokenCase>
{};

TEST_P(GzipBroken, StopsWithTheReason)
{
    const BrokenCase &c = GetParam();
    // 9 bytes repeated 2000 times make 18000, well above the limit of 1000 in overTheLimit and
    // below the 1048576 of the other cases.
    QByteArray data = gzip(QByteArray("<graphml>").repeated(2000));
    // A gzip trailer takes 8 bytes, so cutting 20 also removes the end of the deflate data.
    data.chop(c.cut);
    if (c.flipAt >= 0)
        data[c.flipAt] = char(0xff);
    QString failure;
    inflateAll(data, c.limit, &failure);
    EXPECT_TRUE(failure.startsWith(QString::fromLatin1(c.failure))) << failure.toStdString();
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores. The limit of 1000 is repeated in its expected message; change both together.
INSTANTIATE_TEST_SUITE_P(
    Streams, GzipBroken,
    testing::Values(BrokenCase{"cutShort", 20, -1, 1 << 20, "The compressed file ends before"},
                    BrokenCase{"damaged", 0, 12, 1 << 20, "The compressed data is damaged"},
                    BrokenCase{"overTheLimit", 0, -1, 1000,
                               "The uncompressed document is larger than the limit of 1000"}),
    [](const testing::TestParamInfo<BrokenCase> &param) { return std::string(param.param.name); });

class GzipDocuments : public testing::Test
{
protected:
    void SetUp() override { ReaderTestUtil::useReaderSettings(); }
};

TEST_F(GzipDocuments, ReadLikeTheirUncompressedForm)
{
    const QByteArray plain = ReaderTestUtil::fixture(QStringLiteral("name-joining.graphml"));
    const ReaderTestUtil::Loaded expected = ReaderTestUtil::loadBytes(plain);
    const ReaderTestUtil::Loaded loaded = ReaderTestUtil::loadBytes(gzip(plain));
    ASSERT_TRUE(loaded.accepted);
    ASSERT_NE(loaded.graph, nullptr);
    ASSERT_EQ(loaded.graph->getNodes()->size(), expected.graph->getNodes()->size());
    QStringList names;
    QStringList expectedNames;
    for (const auto &node : *loaded.graph->getNodes())
        names << node->getName();
    for (const auto &node : *expected.graph->getNodes())
        expectedNames << node->getName();
    // Comparing the lists checks the order of the nodes as well as their names.
    EXPECT_EQ(names, expectedNames);
}

// The reader's checks see the inflated document: compression hides nothing from them.
TEST_F(GzipDocuments, TheReadersLimitsApplyToTheUncompressedDocument)
{
    struct Case
    {
        QByteArray plain;
        const char *reason;
    };
    // The nested elements are never closed, so the depth check has to fire before the reader meets
    // the unfinished end of the document.
    const Case cases[] = {
        {"<graphml><graph id=\"g\">"
             + QByteArray("<a>").repeated(Manager::GraphMLReader::MaxDepth + 10),
         "elements are nested more than"},
        {ReaderTestUtil::fixture(QStringLiteral("internal-entity.graphml")),
         "the document declares entities"},
        {ReaderTestUtil::fixture(QStringLiteral("root-svg.graphml")),
         "the root element is not named graphml"},
    };
    for (const Case &c : cases) {
        QByteArray compressed = gzip(c.plain);
        QBuffer buffer(&compressed);
        Manager::GraphMLReader reader(QStringLiteral("type"), QStringLiteral("type"));
        EXPECT_FALSE(reader.read(&buffer));
        EXPECT_TRUE(reader.getError().startsWith(QString::fromLatin1(c.reason)))
            << reader.getError().toStdString();
    }
}

TEST_F(GzipDocuments, AGzipFileOpensThroughTheManager)
{
    QOSG::Notifier::setAutoCloseMessageBoxes(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("basic.graphml.gz"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gzip(ReaderTestUtil::fixture(QStringLiteral("basic.graphml"))));
    // Closing flushes the buffered bytes to disk before the manager opens the same path.
    file.close();
    Manager::GraphManager *manager = Manager::GraphManager::getInstance();
    // Taken before loading, so boxes counted earlier in the process don't affect the comparison.
    const int boxes = QOSG::Notifier::messageBoxCount();
    manager->loadGraph(path);
    ASSERT_NE(manager->getActiveGraph(), nullptr);
    EXPECT_EQ(manager->getActiveGraph()->getNodes()->size(), 3);
    EXPECT_EQ(QOSG::Notifier::messageBoxCount(), boxes);
}

} // namespace
