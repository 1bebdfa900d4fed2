#include "app/ConfigStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    const char *name;
    const char *content;
    const char *key;
    const char *value;
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConfigParse : public testing::TestWithParam<ParseCase>
{};

TEST_P(ConfigParse, YieldsKeyAndValue)
{
    const ParseCase &c = GetParam();
    const QMap<QString, QString> map = App::ConfigStore::parse(QByteArray(c.content));
    // Keys and values in the table are written as UTF-8 source text.
    ASSERT_TRUE(map.contains(QString::fromUtf8(c.key))) << c.content;
    EXPECT_EQ(map.value(QString::fromUtf8(c.key)).toStdString(), std::string(c.value));
}

const ParseCase parseCases[] = {
    {"plain", "a=b\n", "a", "b"},
    {"crlf", "a=b\r\nc=d\r\n", "c", "d"},
    // Keys are simplified; a value loses only the blanks around it: inner runs are part of
    // passwords and file names.
    {"blanksAroundAndInside", "  my   key  =   some   value  \n", "my key", "some   value"},
    {"innerTabsKept", "k\t=\tv1\t\tv2\n", "k", "v1\t\tv2"},
    // Latin-1's no-break space and next-line are characters of a value, not blanks.
    {"noBreakSpaceKept", "Viewer.Textures.Node=na\xefve\xa0node.png\n", "Viewer.Textures.Node",
     "na\u00efve\u00a0node.png"},
    {"nextLineKept",
     "k=a\x85"
     "b\n",
     "k", "a\u0085b"},
    {"outerNoBreakSpacesKept", "k= \xa0x\xa0 \n", "k", "\u00a0x\u00a0"},
    // A value keeps its own "=" signs: base64 passwords and URL queries survive a reload.
    {"valueWithEquals", "a=b=c\n", "a", "b=c"},
    {"base64Password", "Model.DB.Pass=c2VjcmV0==\n", "Model.DB.Pass", "c2VjcmV0=="},
    {"urlQuery", "GraphMLParser.serverUrl=http://h/g?id=5&fmt=graphml\n", "GraphMLParser.serverUrl",
     "http://h/g?id=5&fmt=graphml"},
    {"leadingEquals", "=value\n", "", "value"},
    {"trailingEquals", "key=\n", "key", ""},
    {"lastWins", "k=1\nk=2\n", "k", "2"},
    {"noFinalNewline", "x=1\ny=2", "y", "2"},
    {"latin1", "n\xe1zov=\xfa\xe8\n", "n\u00e1zov", "\u00fa\u00e8"},
};

std::string caseName(const testing::TestParamInfo<ParseCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfigParse, testing::ValuesIn(parseCases), caseName);

TEST(ConfigParseTest, BlankLinesAreIgnored)
{
    const auto map = App::ConfigStore::parse("\n   \n\t\r\na=1\n\n");
    EXPECT_EQ(map.size(), 1);
}

// A line without "=" holds no setting: kept as "word=word" it would be written back as one.
TEST(ConfigParseTest, LinesWithoutEqualsHoldNoSetting)
{
    const char *lines[] = {"lonely\n", "two  words\n", "a=1\nlonely\n"};
    for (const char *content : lines) {
        const auto map = App::ConfigStore::parse(content);
        EXPECT_FALSE(map.contains("lonely")) << content;
        EXPECT_FALSE(map.contains("two words")) << content;
        EXPECT_EQ(App::ConfigStore::serialise(map).count('\n'), map.size()) << content;
    }
    EXPECT_EQ(App::ConfigStore::parse("a=1\nlonely\n").value("a"), "1");
}

TEST(ConfigParseTest, ValuesWithInnerWhitespaceSurviveSaveAndReload)
{
    QMap<QString, QString> map;
    map.insert("Model.DB.Pass", "a  b\tc");
    map.insert("Viewer.Textures.Node", QString::fromUtf8("na\u00efve\u00a0node.png"));
    map.insert("k", QString::fromUtf8("x\u0085y"));
    EXPECT_EQ(App::ConfigStore::parse(App::ConfigStore::serialise(map)), map);
}

TEST(ConfigParseTest, EmptyContentGivesEmptyMap)
{
    EXPECT_TRUE(App::ConfigStore::parse(QByteArray()).isEmpty());
}

TEST(ConfigNumbersTest, NonFiniteAndMalformedReadAsZero)
{
    const char *zero[] = {"", "abc", "inf", "-inf", "nan", "1e39", "-1e39", "1,5"};
    for (const char *text : zero)
        EXPECT_EQ(App::toFiniteFloat(QString::fromLatin1(text)), 0.0f) << text;
    EXPECT_FLOAT_EQ(App::toFiniteFloat(QStringLiteral("2.5")), 2.5f);
    EXPECT_FLOAT_EQ(App::toFiniteFloat(QStringLiteral(" -3 ")), -3.0f);
}

// The store is a singleton reading config/config of the working directory; each test
// program runs in its own directory, so this test may rewrite that file.
class ConfigStoreFile : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(oldDir.isValid());
        ASSERT_TRUE(QDir().mkpath(oldDir.path() + "/config"));
        QFile f(oldDir.path() + "/config/config");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("b = 2\r\na=1\nurl=http://x/?q=1\n");
        f.close();
        previous = QDir::currentPath();
        QDir::setCurrent(oldDir.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }

    QTemporaryDir oldDir;
    QString previous;
};

TEST_F(ConfigStoreFile, LoadsSavesAndReloadsTheSameMap)
{
    App::ConfigStore *store = App::ConfigStore::getInstance();
    ASSERT_EQ(store, App::ConfigStore::getInstance());
    EXPECT_EQ(store->getValue("a"), "1");
    EXPECT_EQ(store->getValue("b"), "2");
    EXPECT_EQ(store->getValue("url"), "http://x/?q=1");
    EXPECT_TRUE(store->getValue("absent").isNull());
    EXPECT_EQ(App::toFiniteFloat(store->getValue("absent")), 0.0f);

    store->setValue("Model.DB.Pass", "pa ss==");
    store->setValue("c", "\u00e9\u4e2d");
    ASSERT_TRUE(store->saveConfig());

    QFile f("config/config");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_EQ(saved.toStdString(), "Model.DB.Pass=pa ss==\na=1\nb=2\nc=\xe9?\nurl=http://x/?q=1\n");
    // The password lives in this file: nobody but its owner may read it.
    EXPECT_EQ(QFileInfo(f).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    const auto reread = App::ConfigStore::parse(saved);
    EXPECT_EQ(reread.value("Model.DB.Pass"), "pa ss==");
    EXPECT_EQ(reread.value("url"), "http://x/?q=1");
    EXPECT_EQ(reread.size(), 5);

    const QStringList lines = store->getConfigLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.first(), "Model.DB.Pass\tpa ss==");
    EXPECT_EQ(lines.last(), "url\thttp://x/?q=1");
}

// A save writes a new file and renames it over the old one: a reader holding the old file
// sees it whole, never a truncated or half-written one.
TEST_F(ConfigStoreFile, SaveReplacesTheFileInsteadOfTruncatingIt)
{
    App::ConfigStore *store = App::ConfigStore::getInstance();
    QFile old("config/config");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.peek(4096);
    ASSERT_FALSE(before.isEmpty());
    store->setValue("replaced", "yes");
    ASSERT_TRUE(store->saveConfig());
    EXPECT_EQ(old.readAll(), before);
    QFile now("config/config");
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_TRUE(now.readAll().contains("replaced=yes\n"));
    EXPECT_FALSE(QFileInfo::exists("config/config.tmp"));
    EXPECT_EQ(QDir("config").entryList(QDir::Files).size(), 1);
}

TEST_F(ConfigStoreFile, FailedSaveLeavesTheOldFileWhole)
{
    App::ConfigStore *store = App::ConfigStore::getInstance();
    QFile before("config/config");
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();

    // A directory that cannot take the temporary file: the save must fail cleanly.
    QFile::setPermissions("config", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool asRoot = QFileInfo("config").isWritable(); // root ignores permissions
    store->setValue("new", "value");
    const bool saved = store->saveConfig();
    QFile::setPermissions("config",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (asRoot)
        GTEST_SKIP() << "running as root: directory permissions do not stop writes";
    EXPECT_FALSE(saved);
    QFile after("config/config");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    EXPECT_EQ(store->getValue("new"), "value");
}

} // namespace
