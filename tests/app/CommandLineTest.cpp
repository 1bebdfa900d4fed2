/*
 * Checks how a command line is split into a graph file, a search text and a screenshot name. Each
 * LineCase row gives the arguments and the fields expected back, and one test body parses the row
 * and compares them. Rows marked as errors stop after the error check, so their empty fields are
 * not compared.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct LineCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char *name;
    QStringList arguments;
    const char *file;
    const char *find;
    const char *screenshot;
    // Whether the line is refused.
    bool error;
};
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommandLineParsing : public testing::TestWithParam<LineCase>
{};

TEST_P(CommandLineParsing, GivesTheFileTheSearchAndThePicture)
{
    const LineCase &c = GetParam();
    // The rows leave out the program's own name; it is put first here, as in argv, so "g.graphml"
    // arrives as the second entry.
    const App::CommandLine line = App::CommandLine::parse(QStringList{"graph3d"} + c.arguments);
    EXPECT_EQ(!line.error.isEmpty(), c.error) << line.error.toStdString();
    if (c.error)
        return;
    EXPECT_EQ(line.file, QString::fromUtf8(c.file));
    EXPECT_EQ(line.find, QString::fromUtf8(c.find));
    EXPECT_EQ(line.screenshot, QString::fromUtf8(c.screenshot));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineParsing,
    testing::Values(
        LineCase{"fileAlone", {"g.graphml"}, "g.graphml", "", "", false},
        LineCase{
            "findAfterTheFile", {"g.graphml", "--find", "Brno"}, "g.graphml", "Brno", "", false},
        LineCase{
            "findBeforeTheFile", {"--find", "Brno", "g.graphml"}, "g.graphml", "Brno", "", false},
        // The text is taken as written, blanks and a leading dash included.
        LineCase{"findWithBlanks",
                 {"g.graphml", "--find", " Karel Novak "},
                 "g.graphml",
                 " Karel Novak ",
                 "",
                 false},
        LineCase{"findADash", {"g.graphml", "--find", "-1"}, "g.graphml", "-1", "", false},
        LineCase{"findAndScreenshot",
                 {"g.graphml", "--find", "Praha", "--screenshot", "out.png"},
                 "g.graphml",
                 "Praha",
                 "out.png",
                 false},
        LineCase{"findWithoutText", {"g.graphml", "--find"}, "", "", "", true},
        LineCase{"findBlankText", {"g.graphml", "--find", "  "}, "", "", "", true}),
    [](const testing::TestParamInfo<LineCase> &c) { return std::string(c.param.name); });

} // namespace
