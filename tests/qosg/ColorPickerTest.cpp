/*
 * Tests the colour picker through its calls, its popup menu and its colorChanged signal, without
 * showing it. The spy is attached where signals begin to count: before the standard colours go in,
 * to prove that this is silent, or after it, to watch a click or a set alone.
 */
#include "qosg/ColorPicker.h"

#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(ColorPickerTest, StandardColoursInOrderAndBlackShownWithoutASignal)
{
    QOSG::ColorPicker picker(nullptr, -1, true);
    QSignalSpy spy(&picker, &QOSG::ColorPicker::colorChanged);
    picker.insertStandardColors();
    EXPECT_EQ(spy.count(), 0);
    ASSERT_EQ(picker.colorCount(), 17);
    EXPECT_EQ(picker.color(0), QColor(Qt::black));
    EXPECT_EQ(picker.color(1), QColor(Qt::white));
    EXPECT_EQ(picker.color(16), QColor(Qt::lightGray));
    EXPECT_EQ(picker.currentColor(), QColor(Qt::black));
    EXPECT_EQ(picker.text(), "Black");
}

TEST(ColorPickerTest, ClickingASwatchEmitsItsColour)
{
    QOSG::ColorPicker picker(nullptr, -1, true);
    picker.insertStandardColors();
    QSignalSpy spy(&picker, &QOSG::ColorPicker::colorChanged);
    // A swatch is a tool button in the popup, found by its colour's name as object name.
    auto *red = picker.popupMenu()->findChild<QToolButton *>("Red");
    ASSERT_NE(red, nullptr);
    red->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(picker.currentColor(), QColor(Qt::red));
    EXPECT_EQ(picker.text(), "Red");
    // Still 17: choosing a colour that is already there adds no swatch.
    EXPECT_EQ(picker.popupMenu()->findChildren<QToolButton *>().size(), 17);
}

TEST(ColorPickerTest, TheColourDialogEntryExistsOnlyWhenEnabled)
{
    QOSG::ColorPicker with(nullptr, -1, true);
    QOSG::ColorPicker without(nullptr, -1, false);
    auto hasMore = [](QOSG::ColorPicker &p) {
        for (QAction *a : p.popupMenu()->actions()) {
            if (a->text() == "More...")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(hasMore(with));
    EXPECT_FALSE(hasMore(without));
}

TEST(ColorPickerTest, SetCurrentColourSignalsOnlyAChange)
{
    QOSG::ColorPicker picker;
    picker.insertStandardColors();
    QSignalSpy spy(&picker, &QOSG::ColorPicker::colorChanged);
    // Black is current since the insert, so setting it again is no change.
    picker.setCurrentColor(Qt::black);
    EXPECT_EQ(spy.count(), 0);
    picker.setCurrentColor(QColor(10, 20, 30));
    EXPECT_EQ(spy.count(), 1);
    // A colour outside the list is shown by its hex name, here #0a141e.
    EXPECT_EQ(picker.text(), QColor(10, 20, 30).name());
}

} // namespace
