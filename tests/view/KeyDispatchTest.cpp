#include "view/KeyDispatch.hpp"

#include "view/ViewState.hpp"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

TEST(KeyDispatch, DefaultArrowsZoomOnKeyDownInBothModes) {
    const SetupStore keys;  // default codes
    for (int mode : {MovingMap, StaticMap}) {
        EXPECT_EQ(KeyDownAction(keys, mode, false, kUp), 2001);
        EXPECT_EQ(KeyDownAction(keys, mode, false, kDown), 2000);
    }
    // On release in the moving map the up arrow raises and the down arrow lowers the look-ahead.
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, kUp), 129);
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, kDown), 128);
    EXPECT_EQ(KeyUpAction(keys, StaticMap, false, kUp), kKeyUnhandled);
}

TEST(KeyDispatch, RightArrowNextWaypointOncePerPressInMovingMapMovesInStaticMap) {
    SetupStore keys;
    EXPECT_EQ(KeyDownAction(keys, MovingMap, false, kRight), 2013);
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, kRight), kKeyUnhandled) << "stepped on key down already";
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, kLeft), kKeyUnhandled);
    keys.keyNextWp = 120;  // a key of its own steps on release
    keys.keyLastWp = 121;
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, 120), 2013);
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, 121), 2804);
    keys = SetupStore{};
    EXPECT_EQ(KeyDownAction(keys, MovingMap, false, kLeft), 2804);
    EXPECT_EQ(KeyDownAction(keys, StaticMap, false, kLeft), 2005);
    EXPECT_EQ(KeyDownAction(keys, StaticMap, false, kRight), 2004);
    // With the attitude display the rocker sets QNH and releases do nothing more.
    EXPECT_EQ(KeyDownAction(keys, MovingMap, true, kRight), 129);
    EXPECT_EQ(KeyUpAction(keys, MovingMap, true, kRight), kKeyUnhandled);
}

TEST(KeyDispatch, ZoomKeysActOnDownAndUpAndUnassignedCodesNeverMatch) {
    SetupStore keys;
    EXPECT_EQ(KeyDownAction(keys, MovingMap, false, 195), 2000);
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, 195), 2000);
    EXPECT_EQ(KeyDownAction(keys, StaticMap, false, 255), kKeyApproachChartReset);
    EXPECT_EQ(KeyDownAction(keys, MovingMap, false, 255), kKeyDisplayCycle);
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, 255), 2015);
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, 196), kKeyPdaMenu);
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, 0), kKeyUnhandled);  // KeyMode, KeyHSI are 0
    keys.keyMode = 112;
    EXPECT_EQ(KeyUpAction(keys, MovingMap, false, 112), 2011);
    EXPECT_EQ(KeyUpAction(keys, StaticMap, false, 112), 2010);
}

}  // namespace
}  // namespace trelvo
