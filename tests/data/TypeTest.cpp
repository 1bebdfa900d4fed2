/*
 * Checks how a node type gets its settings and scale, and how meta types and layouts answer for
 * theirs. A type either fills in defaults or keeps a map handed to it. The scale is taken from
 * that map at construction and again on loadConfig, so an edit of the map does not show until
 * then. The fixture restores the default settings before its tests, because the expected defaults
 * depend on that shared configuration.
 */
#include "data/GraphLayout.h"
#include "data/MetaType.h"
#include "data/Type.h"

#include "DataTestSupport.h"

#include <gtest/gtest.h>

namespace {

class TypeTest : public ::testing::Test
{
protected:
    void SetUp() override { DataTest::setDefaultSettings(); }
};

TEST_F(TypeTest, DefaultSettingsAreOpaqueYellowWithConfiguredScale)
{
    Data::Type type(1, "node", nullptr);
    const QMap<QString, QString> *settings = type.getSettings();
    EXPECT_EQ(settings->value("color.R"), "1");
    EXPECT_EQ(settings->value("color.G"), "1");
    EXPECT_EQ(settings->value("color.B"), "0");
    EXPECT_EQ(settings->value("color.A"), "1");
    EXPECT_EQ(settings->value("scale"), "2.5");
    EXPECT_FLOAT_EQ(type.getScale(), 2.5f);
    EXPECT_FALSE(type.isMeta());
    EXPECT_FALSE(type.isInDB());
    // An empty texture setting gives no texture.
    EXPECT_FALSE(type.getTexture().valid());
}

TEST_F(TypeTest, GivenSettingsAreTakenOver)
{
    auto *settings = new QMap<QString, QString>;
    settings->insert("scale", "4");
    Data::Type type(7, "mine", nullptr, settings);
    // Pointers are compared, not contents: the type keeps the very map it was given, and the test
    // does not delete it after the handover.
    EXPECT_EQ(type.getSettings(), settings);
    EXPECT_FLOAT_EQ(type.getScale(), 4.0f);
    EXPECT_EQ(type.getId(), 7);
    EXPECT_EQ(type.getName(), "mine");
}

TEST_F(TypeTest, LoadConfigRereadsScale)
{
    Data::Type type(1, "node", nullptr);
    type.getSettings()->insert("scale", "7.5");
    EXPECT_FLOAT_EQ(type.getScale(), 2.5f);
    type.loadConfig();
    EXPECT_FLOAT_EQ(type.getScale(), 7.5f);
}

TEST_F(TypeTest, MalformedOrNonFiniteScaleIsZero)
{
    // Two texts that are no number and two that name non-finite values: all four must give exactly
    // 0, so that no infinity or NaN gets out as a scale.
    for (const char *text : {"abc", "", "inf", "nan"}) {
        auto *settings = new QMap<QString, QString>;
        settings->insert("scale", text);
        Data::Type type(1, "t", nullptr, settings);
        EXPECT_EQ(type.getScale(), 0.0f) << text;
    }
}

TEST_F(TypeTest, MetaTypeReportsMetaAndLayout)
{
    // Declared first, so it is destroyed last and outlives the meta type that points to it.
    Data::GraphLayout layout(3, nullptr, "l", nullptr);
    Data::MetaType meta(2, "META_NODE_TYPE", nullptr, &layout);
    EXPECT_TRUE(meta.isMeta());
    EXPECT_EQ(meta.getLayout(), &layout);
}

TEST_F(TypeTest, MetaTypeDeletedThroughTypePointer)
{
    Data::GraphLayout layout(3, nullptr, "l", nullptr);
    // Destroyed whole through the base (the sanitizer build checks this).
    std::unique_ptr<Data::Type> type = std::make_unique<Data::MetaType>(2, "m", nullptr, &layout);
    EXPECT_TRUE(type->isMeta());
}

TEST(GraphLayoutTest, MetaSettings)
{
    Data::GraphLayout layout(3, nullptr, "new Layout", nullptr);
    // A key never set reads as empty, just like a removed one.
    EXPECT_TRUE(layout.getMetaSetting("META_NODE_TYPE").isEmpty());
    layout.setMetaSetting("META_NODE_TYPE", "5");
    EXPECT_EQ(layout.getMetaSetting("META_NODE_TYPE"), "5");
    layout.setMetaSetting("META_NODE_TYPE", "6");
    EXPECT_EQ(layout.getMetaSetting("META_NODE_TYPE"), "6");
    layout.removeMetaSetting("META_NODE_TYPE");
    EXPECT_TRUE(layout.getMetaSetting("META_NODE_TYPE").isEmpty());
    EXPECT_FALSE(layout.isInDB());
    EXPECT_EQ(Data::GraphLayout::META_NODE_TYPE, "META_NODE_TYPE");
    EXPECT_EQ(Data::GraphLayout::META_EDGE_TYPE, "META_EDGE_TYPE");
}

} // namespace
