/*
 * Checks how columns of text values turn into node colours, legend rows and size factors. The
 * parameterised test at the top settles which kind of mapping a list of texts yields and how long
 * its legend is. The tests after it pin down the colours, the legend order and the sizes. The
 * mapping functions are called statically and the cases share no state, so they can run in any
 * order. Colours are compared through a small tolerance, because they are float vectors.
 */
#include "viewer/AttributeMapping.h"

#include <QStringList>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using Vwr::AttributeMapping;
using Vwr::ColorMapping;

bool near(const osg::Vec4f &a, const osg::Vec4f &b)
{
    // The distance runs over all four channels, so a difference in alpha counts as much as one in
    // red.
    return (a - b).length() < 1e-4f;
}

QVector<QString> texts(const std::vector<const char *> &values)
{
    QVector<QString> out;
    for (const char *v : values)
        out.append(QString::fromUtf8(v));
    return out;
}

// One list of values with the mapping kind and the number of legend rows expected from it.
struct KindCase
{
    const char *name;
    std::vector<const char *> values;
    ColorMapping::Kind kind;
    int legendRows;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

class MappingKind : public testing::TestWithParam<KindCase>
{};

TEST_P(MappingKind, KindAndLegend)
{
    const KindCase &c = GetParam();
    const ColorMapping mapping = AttributeMapping::colors(texts(c.values));
    EXPECT_EQ(mapping.kind, c.kind);
    // There is one colour per value, missing ones included, so callers can index colours by the
    // position of the value.
    EXPECT_EQ(mapping.colors.size(), static_cast<qsizetype>(c.values.size()));
    EXPECT_EQ(mapping.legend.size(), c.legendRows);
}

// The lambda at the end turns each name into part of the test's name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, MappingKind,
    testing::Values(
        // Five gradient stops.
        KindCase{"numbers", {"1", "2.5", "-3", "1e2"}, ColorMapping::Kind::Numeric, 5},
        // Five stops and the missing ones.
        KindCase{"numbersWithMissing", {"1", "", "3"}, ColorMapping::Kind::Numeric, 6},
        // One stop when all numbers are equal.
        KindCase{"oneNumber", {"7", "7"}, ColorMapping::Kind::Numeric, 1},
        KindCase{"blanksAroundNumbers", {" 1 ", "2\t"}, ColorMapping::Kind::Numeric, 5},
        KindCase{"words", {"Brno", "Praha", "Brno"}, ColorMapping::Kind::Categorical, 2},
        KindCase{"numbersAndAWord", {"1", "2", "x"}, ColorMapping::Kind::Categorical, 3},
        KindCase{"nanIsNoNumber", {"1", "nan"}, ColorMapping::Kind::Categorical, 2},
        KindCase{"wordsWithMissing", {"a", "", ""}, ColorMapping::Kind::Categorical, 2},
        KindCase{"allMissing", {"", ""}, ColorMapping::Kind::None, 0},
        KindCase{"nothing", {}, ColorMapping::Kind::None, 0}),
    [](const testing::TestParamInfo<KindCase> &c) { return std::string(c.param.name); });

TEST(AttributeMapping, NumbersSpanTheGradientFromMinimumToMaximum)
{
    // The empty text takes no part in the range: minimum and maximum come from 10, 20 and 15
    // alone. Then 15 lies at (15 - 10) / (20 - 10) = 0.5 of the gradient.
    const ColorMapping mapping = AttributeMapping::colors(texts({"10", "20", "15", ""}));
    EXPECT_DOUBLE_EQ(mapping.minimum, 10.0);
    EXPECT_DOUBLE_EQ(mapping.maximum, 20.0);
    EXPECT_TRUE(near(mapping.colors[0], AttributeMapping::viridis(0.0)));
    EXPECT_TRUE(near(mapping.colors[1], AttributeMapping::viridis(1.0)));
    EXPECT_TRUE(near(mapping.colors[2], AttributeMapping::viridis(0.5)));
    EXPECT_TRUE(near(mapping.colors[3], AttributeMapping::missingColor()));
    // An assertion that stops the test, since the lines below index into the legend.
    ASSERT_EQ(mapping.legend.size(), 6);
    EXPECT_EQ(mapping.legend.first().text, "10");
    // Rows 0 to 4 are the gradient stops from minimum to maximum, and the sixth row counts the one
    // missing value.
    EXPECT_EQ(mapping.legend[4].text, "20");
    EXPECT_EQ(mapping.legend.last().count, 1);
}

TEST(AttributeMapping, GradientRunsFromDarkBlueToYellowAndBrightens)
{
    const osg::Vec4f low = AttributeMapping::viridis(0.0);
    const osg::Vec4f high = AttributeMapping::viridis(1.0);
    EXPECT_GT(low.b(), low.r());
    EXPECT_GT(high.r(), 0.9f);
    EXPECT_GT(high.g(), 0.8f);
    EXPECT_LT(high.b(), 0.2f);
    // Perceived lightness grows along the whole range.
    float previous = -1.0f;
    for (int i = 0; i <= 20; ++i) {
        const osg::Vec4f c = AttributeMapping::viridis(i / 20.0);
        // These are the Rec. 709 luminance weights, in which green counts most. Starting from -1
        // lets the first sample pass whatever its lightness.
        const float light = 0.2126f * c.r() + 0.7152f * c.g() + 0.0722f * c.b();
        EXPECT_GT(light, previous) << i;
        previous = light;
    }
    // Positions outside 0 to 1 are clamped to the ends of the gradient.
    EXPECT_TRUE(near(AttributeMapping::viridis(-1.0), low));
    EXPECT_TRUE(near(AttributeMapping::viridis(2.0), high));
}

TEST(AttributeMapping, MostFrequentCategoriesFirstAndTheRestGrey)
{
    // Twelve categories: "k" three times, "b" twice, the others once; ties keep the order
    // in which they first appear.
    QVector<QString> values =
        texts({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "k", "b", "k", ""});
    // By position, "k" stands at 10, 12 and 14, "b" at 1 and 13, "l" at 11 and the missing value
    // at 15.
    const ColorMapping mapping = AttributeMapping::colors(values);
    ASSERT_EQ(mapping.kind, ColorMapping::Kind::Categorical);
    // Ten colours, "other" and "(none)".
    ASSERT_EQ(mapping.legend.size(), 12);
    EXPECT_EQ(mapping.legend[0].text, "k");
    EXPECT_EQ(mapping.legend[0].count, 3);
    EXPECT_EQ(mapping.legend[1].text, "b");
    EXPECT_EQ(mapping.legend[2].text, "a");
    // After "k" and "b" the single ones follow as a, c, d, e, f, g, h, i, which makes "i" the
    // tenth and last with its own colour.
    EXPECT_EQ(mapping.legend[9].text, "i");
    EXPECT_EQ(mapping.legend[10].count, 2); // "j" and "l"
    EXPECT_TRUE(near(mapping.legend[10].color, AttributeMapping::otherColor()));
    // The palette goes by rank and not by first appearance: "k" comes eleventh in the list but
    // takes colour 0.
    EXPECT_TRUE(near(mapping.colors[10], AttributeMapping::paletteColor(0)));
    EXPECT_TRUE(near(mapping.colors[1], AttributeMapping::paletteColor(1)));
    EXPECT_TRUE(near(mapping.colors[11], AttributeMapping::otherColor()));
    EXPECT_TRUE(near(mapping.colors[15], AttributeMapping::missingColor()));
    // The palette's colours are told apart from each other and from grey.
    for (int i = 0; i < AttributeMapping::paletteSize; ++i) {
        EXPECT_FALSE(near(AttributeMapping::paletteColor(i), AttributeMapping::otherColor()));
        for (int j = 0; j < i; ++j)
            EXPECT_GT(
                (AttributeMapping::paletteColor(i) - AttributeMapping::paletteColor(j)).length(),
                0.1f);
    }
}

TEST(AttributeMapping, SizesLinearBetweenTheFactors)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The smallest value gets the lower factor and the largest the upper one. 5 lies halfway, so
    // 0.5 + 0.5 * (3.0 - 0.5) = 1.75. A NaN is left out of the range and gets the lower factor.
    const QVector<float> sizes = AttributeMapping::sizes({0.0, 10.0, 5.0, nan}, 0.5f, 3.0f);
    ASSERT_EQ(sizes.size(), 4);
    EXPECT_FLOAT_EQ(sizes[0], 0.5f);
    EXPECT_FLOAT_EQ(sizes[1], 3.0f);
    EXPECT_FLOAT_EQ(sizes[2], 1.75f);
    EXPECT_FLOAT_EQ(sizes[3], 0.5f);
    const QVector<float> same = AttributeMapping::sizes({4.0, 4.0}, 1.0f, 2.0f);
    // With equal values there is no range to divide by, and the middle of the two factors is used:
    // (1 + 2) / 2 = 1.5.
    EXPECT_FLOAT_EQ(same[0], 1.5f);
    EXPECT_TRUE(AttributeMapping::sizes({}, 1.0f, 2.0f).isEmpty());
}

} // namespace
