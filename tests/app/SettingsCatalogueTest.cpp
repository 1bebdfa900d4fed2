/*
 * Checks the table of settings against what surrounds it: the shipped config file, the README
 * table, the keys that the sources read, and the table's own order and texts. The file-based tests
 * resolve their paths from the source tree, so they read the checked-out files rather than
 * installed copies. Two parameterised suites take rows of expected values, one for the range shown
 * to a reader and one for the conversion of stored text to bool, int, float and string. The
 * conversion suite writes to the process-wide ConfigStore, under a key of its own.
 */
#include "app/SettingsCatalogue.h"

#include "app/ConfigStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using App::SettingsCatalogue;

// G3D_SOURCE_DIR has to be a macro for a string literal, since the compiler joins it with "/"
// here.
QString sourcePath(const QString &relative)
{
    return QStringLiteral(G3D_SOURCE_DIR "/") + relative;
}

QByteArray readSource(const QString &relative)
{
    QFile file(sourcePath(relative));
    // A function that returns a value can't use ASSERT_TRUE. After a failed open the test is
    // marked failed and goes on with an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return file.readAll();
}

// Builds the whole Markdown table anew and searches it line by line; a key without a row gives a
// null string.
QString rowFor(const QString &key)
{
    for (const QString &line : SettingsCatalogue::markdownTable().split(QLatin1Char('\n'))) {
        // The closing backtick and bar belong to the prefix, so that a key doesn't match the row
        // of a longer key that starts with it.
        if (line.startsWith(QStringLiteral("| `%1` |").arg(key)))
            return line;
    }
    return QString();
}

TEST(SettingsCatalogueTest, KeysAreSortedAndUnique)
{
    for (const QVector<SettingsCatalogue::Setting> *table :
         {&SettingsCatalogue::settings(), &SettingsCatalogue::typeSettings()}) {
        // Comparing neighbours with a strict "less than" proves order and uniqueness at once: A,
        // B, B fails at i = 2 because B < B is false. The order is that of QString, where capitals
        // come before small letters.
        for (int i = 1; i < table->size(); ++i) {
            EXPECT_LT(QString::fromLatin1(table->at(i - 1).key),
                      QString::fromLatin1(table->at(i).key))
                << table->at(i).key;
        }
    }
}

// The shipped file and the catalogue name the same keys with the same values, so the
// catalogue's "shipped" column never lies and no key of the file goes undescribed.
TEST(SettingsCatalogueTest, ShippedConfigurationMatchesTheCatalogue)
{
    const QMap<QString, QString> shipped =
        App::ConfigStore::parse(readSource(QStringLiteral("config/config")));
    // This loop goes from the catalogue to the file, the next one from the file to the catalogue;
    // either alone would miss keys that only one side has.
    for (const SettingsCatalogue::Setting &setting : SettingsCatalogue::settings()) {
        const QString key = QString::fromLatin1(setting.key);
        // Stops here because value() gives an empty text for an absent key, which would pass for a
        // setting shipped empty.
        ASSERT_TRUE(shipped.contains(key)) << "config/config lacks " << setting.key;
        EXPECT_EQ(shipped.value(key).toStdString(), std::string(setting.shipped)) << setting.key;
    }
    for (auto it = shipped.constBegin(); it != shipped.constEnd(); ++it)
        EXPECT_NE(SettingsCatalogue::find(it.key()), nullptr)
            << "the catalogue lacks " << it.key().toStdString();
}

// Every key a source file reads by name is in the catalogue.
TEST(SettingsCatalogueTest, EveryKeyTheProgramReadsIsKnown)
{
    // Matches a literal key with a dot in it, bare or in one of the two Qt wrappers, even when the
    // call is broken over lines. getValue("Mouse.DoubleClickTime") is captured; getValue(key) and
    // a key with a digit are passed over. The raw string needs its "re" delimiter because the
    // pattern itself contains a bracket followed by a quote.
    const QRegularExpression read(QStringLiteral(
        R"re(getValue\(\s*(?:QStringLiteral\(|QLatin1String\()?\s*"([A-Za-z]+\.[A-Za-z.]+)")re"));
    int found = 0;
    for (const char *folder : {"app", "data", "layout", "manager", "model", "viewer", "qosg"}) {
        QDirIterator files(sourcePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = read.globalMatch(text); match.hasNext();) {
                const QString key = match.next().captured(1);
                ++found;
                EXPECT_NE(SettingsCatalogue::find(key), nullptr)
                    << key.toStdString() << " read in " << path.toStdString();
            }
        }
    }
    // Counts reads, not distinct keys. Without this floor the test would pass with nothing checked
    // if the pattern stopped matching or the folders moved.
    EXPECT_GT(found, 10);
}

TEST(SettingsCatalogueTest, ReadmeTableListsEveryKey)
{
    const QString readme = QString::fromUtf8(readSource(QStringLiteral("README.md")));
    for (const SettingsCatalogue::Setting &setting : SettingsCatalogue::settings()) {
        const QString key = QString::fromLatin1(setting.key);
        // Compares only the key cell, so a row with an outdated description still passes. On
        // failure the message holds the complete row, ready to paste.
        EXPECT_TRUE(readme.contains(QStringLiteral("| `%1` |").arg(key)))
            << "README.md lacks the row\n"
            << rowFor(key).toStdString();
    }
}

TEST(SettingsCatalogueTest, EverySettingIsDescribed)
{
    for (const QVector<SettingsCatalogue::Setting> *table :
         {&SettingsCatalogue::settings(), &SettingsCatalogue::typeSettings()}) {
        for (const SettingsCatalogue::Setting &setting : *table) {
            const QString description = QString::fromUtf8(setting.description);
            EXPECT_FALSE(description.isEmpty()) << setting.key;
            EXPECT_FALSE(description.contains(QLatin1Char('\n'))) << setting.key;
            // Equal bounds pass; only a reversed pair fails.
            EXPECT_LE(setting.minimum, setting.maximum) << setting.key;
        }
    }
}

struct DescribeCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    const char *key;
    // Expected text in UTF-8, with an en dash between the bounds; empty for a setting that shows
    // no range.
    const char *range;
};

// GoogleTest finds this by argument type; without it a failure would print the struct as raw
// bytes.
void PrintTo(const DescribeCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string describeCaseName(const testing::TestParamInfo<DescribeCase> &param)
{
    return param.param.name;
}

class SettingsRange : public testing::TestWithParam<DescribeCase>
{};

TEST_P(SettingsRange, ShowsRangeAndUnit)
{
    const DescribeCase &c = GetParam();
    const SettingsCatalogue::Setting *setting = SettingsCatalogue::find(QString::fromLatin1(c.key));
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(SettingsCatalogue::rangeText(*setting), QString::fromUtf8(c.range));
    // With no range there is no bracketed ending to look for, so only the empty rangeText() above
    // is checked.
    if (*c.range) {
        EXPECT_TRUE(SettingsCatalogue::describe(*setting).endsWith(
            QStringLiteral("(%1)").arg(QString::fromUtf8(c.range))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsRange,
    testing::Values(DescribeCase{"colourByte", "Viewer.Display.BackGround.R", "0\u2013255"},
                    DescribeCase{"seconds", "Layout.Thread.StartSleepTime", "0\u20133600 s"},
                    DescribeCase{"milliseconds", "Mouse.DoubleClickTime", "0\u20135000 ms"},
                    DescribeCase{"fraction", "Viewer.Display.InterpolationSpeed", "0\u20131"},
                    DescribeCase{"switch", "Viewer.Display.Stereoscopic", ""},
                    DescribeCase{"text", "GraphMLParser.serverUrl", ""}),
    describeCaseName);

TEST(SettingsCatalogueTest, ColourComponentsNameTheirGroupAndChannel)
{
    // The group keeps its final dot, so group plus channel gives the key back: "color." and 'A'
    // make "color.A".
    EXPECT_EQ(SettingsCatalogue::colourGroup(QStringLiteral("Viewer.Display.BackGround.G")),
              QStringLiteral("Viewer.Display.BackGround."));
    EXPECT_EQ(SettingsCatalogue::colourChannel(QStringLiteral("Viewer.Display.BackGround.G")),
              QLatin1Char('G'));
    EXPECT_EQ(SettingsCatalogue::colourGroup(QStringLiteral("color.A")), QStringLiteral("color."));
    EXPECT_EQ(SettingsCatalogue::colourChannel(QStringLiteral("color.A")), QLatin1Char('A'));
    EXPECT_TRUE(
        SettingsCatalogue::colourGroup(QStringLiteral("Viewer.Display.ViewDistance")).isEmpty());
    // Ending in a channel letter isn't enough: this key has the right form, yet no group is
    // expected for it.
    EXPECT_TRUE(SettingsCatalogue::colourGroup(QStringLiteral("No.Such.R")).isEmpty());
    EXPECT_TRUE(SettingsCatalogue::colourChannel(QStringLiteral("scale")).isNull());
}

struct ReadCase
{
    const char *name;
    const char *value;
    bool asBool;
    int asInt;
    float asFloat;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string readCaseName(const testing::TestParamInfo<ReadCase> &param)
{
    return param.param.name;
}

class SettingsRead : public testing::TestWithParam<ReadCase>
{};

TEST_P(SettingsRead, ConvertsAsTheReadersDo)
{
    const ReadCase &c = GetParam();
    const QString key = QStringLiteral("Test.Catalogue.Value");
    // The store outlives the test, so each case overwrites the value that the one before it left.
    App::ConfigStore::getInstance()->setValue(key, QString::fromLatin1(c.value));
    EXPECT_EQ(SettingsCatalogue::readBool(key), c.asBool);
    EXPECT_EQ(SettingsCatalogue::readInt(key), c.asInt);
    EXPECT_FLOAT_EQ(SettingsCatalogue::readFloat(key), c.asFloat);
    EXPECT_EQ(SettingsCatalogue::readText(key), QString::fromLatin1(c.value));
}

// The bool follows the int reading: "2.5" is no whole number, so it reads as 0 and false although
// the float is 2.5, while "-3" is true. 1e39 lies beyond the largest float, about 3.4e38, and
// reads as 0 instead of infinity.
INSTANTIATE_TEST_SUITE_P(Values, SettingsRead,
                         testing::Values(ReadCase{"empty", "", false, 0, 0.0f},
                                         ReadCase{"zero", "0", false, 0, 0.0f},
                                         ReadCase{"one", "1", true, 1, 1.0f},
                                         ReadCase{"fraction", "2.5", false, 0, 2.5f},
                                         ReadCase{"negative", "-3", true, -3, -3.0f},
                                         ReadCase{"word", "yes", false, 0, 0.0f},
                                         ReadCase{"infinite", "1e39", false, 0, 0.0f}),
                         readCaseName);

TEST(SettingsCatalogueTest, UnknownKeysAreNotFound)
{
    // The beginning of longer keys is not a key itself; find() wants the full name.
    EXPECT_EQ(SettingsCatalogue::find(QStringLiteral("Viewer.Display")), nullptr);
    EXPECT_EQ(SettingsCatalogue::find(QString()), nullptr);
    EXPECT_NE(SettingsCatalogue::findTypeSetting(QStringLiteral("textureFile")), nullptr);
    EXPECT_EQ(SettingsCatalogue::findTypeSetting(QStringLiteral("Viewer.Textures.Node")), nullptr);
}

} // namespace
