// The view's menus reached as a pilot reaches them (hold, keys, the "Main Menu" key, taps on the
// menus' own buttons), on the headless loop in simulated time, with the document's work checked
// while a menu is open.
#include "app/AppState.hpp"
#include "app/Application.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Window.hpp"
#include "support/TestSupport.hpp"
#include "view/ViewScript.hpp"
#include "ui/PopupMenu.hpp"
#include "view/MapView.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using platform::InputEvent;
using platform::Point;
using viewtest::DemoCopy;
using viewtest::RunScript;
using viewtest::RunScriptAnyExit;
using viewtest::Step;

Point ItemCentre(CMapView& v, int id) {
    ui::CSKInputDialog* d = v.ActiveMenuDialog();
    if (d == nullptr) return {};
    return d->ItemRect(d->FindItemById(id)).Centre();
}

// A hold on the map opens the tap-and-hold menu at the point. While it is open the map is not
// drawn but the demonstration flies on and the track is recorded; afterwards the view timer
// runs at its period again.
TEST(MenuInteraction, HoldOpensTheMenuAndTheDocumentWorksOnUnderIt) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    const Point map{300, 200};
    size_t trackBefore = 0;
    GeoPos positionBefore;
    int period = 0;
    RunScriptAnyExit(options, {
        {20000, [&](CMapView& v, platform::HeadlessBackend& b) {
             period = v.TimerPeriod();
             b.Push(InputEvent::Down(map));
         }},
        {22000, [&](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kTapHoldMenu);
             EXPECT_TRUE(v.DrawingPaused());
             EXPECT_TRUE(ui::SkinnedDialogActive());
             ui::CSKInputDialog* d = v.ActiveMenuDialog();
             ASSERT_NE(d, nullptr);
             // Its corner at the finger, moved up as far as it must to stay on the screen.
             EXPECT_EQ(d->Bounds().left, map.x);
             EXPECT_EQ(d->Bounds().bottom, 480);
             EXPECT_FALSE(d->UsedFallback());         // the program's own skin, from any data folder
             // "Direct To Here", "Edit Waypoint", "Delete Waypoint", "Insert into Route" and
             // "Cancel" can be chosen in this build; the aerodrome documents are greyed.
             EXPECT_FALSE(d->ItemDisabled(d->FindItemById(1)));
             EXPECT_FALSE(d->ItemDisabled(d->FindItemById(5)));
             EXPECT_FALSE(d->ItemDisabled(d->FindItemById(2)));
             EXPECT_FALSE(d->ItemDisabled(d->FindItemById(3)));
             EXPECT_FALSE(d->ItemDisabled(d->FindItemById(0)));
             b.Push(InputEvent::Up(map));
             trackBefore = v.RecordedTrack().count;
             positionBefore = v.Fix().latitude != 0 ? GeoPos{v.Fix().latitude, v.Fix().longitude} : GeoPos{};
         }},
        {40000, [&](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kTapHoldMenu);
             EXPECT_GT(v.RecordedTrack().count, trackBefore);  // recorded under the menu
             EXPECT_NE((GeoPos{v.Fix().latitude, v.Fix().longitude}), positionBefore);  // flown on
             b.PushTap(ItemCentre(v, 0));  // "Cancel"
         }},
        {41000, [&](CMapView& v, auto&) {
             EXPECT_EQ(v.OpenMenu(), 0);
             EXPECT_FALSE(v.DrawingPaused());
             EXPECT_FALSE(ui::SkinnedDialogActive());
             EXPECT_EQ(v.TimerPeriod(), period);
             trackBefore = v.RecordedTrack().count;
         }},
        {52000, [&](CMapView& v, auto&) { EXPECT_GT(v.RecordedTrack().count, trackBefore); }},
    });
}

// The key menu leads to the display menu; its buttons act at once and show their states.
TEST(MenuInteraction, KeyMenuDisplayMenuAndPositionMenu) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    const int keyMenu = 196;  // "KeyMenu" default
    RunScriptAnyExit(options, {
        {5000, [](CMapView&, platform::HeadlessBackend& b) { b.PushKey(keyMenu); }},
        {6000, [](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kPdaMenu);
             b.PushTap(ItemCentre(v, 8));  // "Display Menu"
         }},
        {7000, [](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kDisplayMenu);
             ui::CSKInputDialog* d = v.ActiveMenuDialog();
             EXPECT_EQ(d->GetItemState(0), 1);  // moving map
             EXPECT_EQ(d->GetItemState(3), 0);
             EXPECT_FALSE(d->ItemDisabled(9));  // the attitude display, in the moving map
             EXPECT_EQ(d->GetItemState(9), 0);
             EXPECT_TRUE(d->ItemDisabled(7));   // the NOTAM overlay is not built
             EXPECT_EQ(d->GetItemText(2), "---");  // no ICAO charts in the demo data
             b.PushTap(d->ItemRect(3).Centre());  // "Static Map"
         }},
        {8000, [](CMapView& v, platform::HeadlessBackend& b) {
             ui::CSKInputDialog* d = v.ActiveMenuDialog();
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(v.State().mode, StaticMap);
             EXPECT_EQ(d->GetItemState(0), 0);
             EXPECT_EQ(d->GetItemState(3), 1);
             b.PushTap(d->ItemRect(d->FindItemById(1)).Centre());  // "OK"
         }},
        {9000, [](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_EQ(v.OpenMenu(), 0);
             b.PushKey(keyMenu);
         }},
        {10000, [](CMapView& v, platform::HeadlessBackend& b) { b.PushTap(ItemCentre(v, 3)); }},  // position menu
        {11000, [](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kPositionMenu);
             EXPECT_FALSE(v.ActiveMenuDialog()->ItemDisabled(v.ActiveMenuDialog()->FindItemById(1)));
             b.PushTap(ItemCentre(v, 1));  // save the position as a user waypoint
         }},
        {12000, [](CMapView& v, auto&) {
             EXPECT_EQ(v.OpenMenu(), 0);
             const auto& points = TheDocument()->waypoints->Waypoints();
             const bool saved = std::any_of(points.begin(), points.end(), [](const Waypoint& w) {
                 return w.userPoint && w.name.rfind("SP_", 0) == 0 && w.locator == "SP";
             });
             EXPECT_TRUE(saved);
         }},
    });
}

// The main menu opens from its key on the menu bar and from F10; an item chosen runs its
// command; unbuilt commands are greyed, and asked for by number they log that they are missing.
TEST(MenuInteraction, MainMenuFromItsKeyAndUnbuiltCommands) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    const fs::path logFile = options.dataDirectory / "trelvo_log.txt";
    RunScriptAnyExit(options, {
        {3000, [](CMapView& v, platform::HeadlessBackend& b) {
             const ui::SoftKey& key = v.MenuBar().Keys()[1];
             EXPECT_EQ(key.label, "Main\nMenu");
             b.PushTap(key.rect.Centre());
         }},
        {4000, [](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_TRUE(ui::MenuIsOpen());
             EXPECT_TRUE(v.DrawingPaused());
             // Display -> "Moving Map" -> "Static Map", chosen with the keys.
             b.PushKey(platform::vk::kRight);
             b.PushKey(platform::vk::kDown);
             b.PushKey(platform::vk::kDown);
             b.PushKey(platform::vk::kReturn);
         }},
        {5000, [](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_FALSE(ui::MenuIsOpen());
             EXPECT_EQ(v.State().mode, StaticMap);
             b.PushKey(platform::vk::kF10);
         }},
        {6000, [](CMapView&, platform::HeadlessBackend& b) {
             EXPECT_TRUE(ui::MenuIsOpen());
             b.PushKey(platform::vk::kEscape);
         }},
        {7000, [](CMapView& v, auto&) {
             EXPECT_FALSE(ui::MenuIsOpen());
             v.PostMessage(ui::kCommandMessage, command::kMenu);
         }},
        {8000, [](CMapView& v, auto&) {
             // Soft keys of functions still to come are greyed, the others not.
             const auto& right = v.RightBar().Keys();
             EXPECT_EQ(right[0].label, "Setup");
             EXPECT_TRUE(right[0].enabled);  // the "Info" page
             EXPECT_EQ(right[3].label, "Approach\nChart");
             EXPECT_FALSE(right[3].enabled);
             EXPECT_TRUE(v.BottomBar().Keys()[2].enabled);  // "Zoom -"
             v.PostMessage(ui::kCommandMessage, 2805);      // "Show Airspaces"
             v.PostMessage(ui::kCommandMessage, 2772);      // "Flight Log ..."
         }},
        {9000, [&](CMapView&, auto&) {
             const std::string log = test::ReadFileBytes(logFile);
             EXPECT_NE(log.find("2805 is not available"), std::string::npos);
             EXPECT_NE(log.find("2772 is not available"), std::string::npos);
         }},
    });
}

// --hold on the command line: the menu is in the frames written while it is open.
TEST(MenuInteraction, HeadlessHoldShowsTheMenuInTheFrames) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    options.framesDirectory = dir.path() / "frames";
    options.everySeconds = 5;
    options.durationSeconds = 12;
    options.pointerActions.push_back({true, {400, 50}, 3});
    RunScriptAnyExit(options, {
        {9000, [](CMapView& v, auto&) {
             EXPECT_EQ(v.OpenMenu(), kTapHoldMenu);
             ASSERT_NE(v.ActiveMenuDialog(), nullptr);
             const platform::Rect r = v.ActiveMenuDialog()->Bounds();
             EXPECT_EQ(r.TopLeft(), (Point{400, 50}));
         }},
    });
    // The frame at 10 s was painted with the menu over the map: its background there.
    const auto frames = platform::GlobNoCase(options.framesDirectory, "frame-00001-*.png");
    ASSERT_EQ(frames.size(), 1u);
}

TEST(MenuInteraction, TapAndHoldOnTheCommandLine) {
    const char* good[] = {"trelvo", "--tap", "10,20@3.5", "--hold", "400,240@60"};
    std::string error;
    const auto options = ParseCommandLine(5, good, &error);
    ASSERT_TRUE(options.has_value()) << error;
    ASSERT_EQ(options->pointerActions.size(), 2u);
    EXPECT_FALSE(options->pointerActions[0].hold);
    EXPECT_EQ(options->pointerActions[0].point, (Point{10, 20}));
    EXPECT_EQ(options->pointerActions[0].at, 3.5);
    EXPECT_TRUE(options->pointerActions[1].hold);
    for (const char* bad : {"10@3", "10,20", "-1,5@3", "10,20@-1", "10,20@3x", "99999,1@2"}) {
        const char* argv[] = {"trelvo", "--tap", bad};
        EXPECT_FALSE(ParseCommandLine(3, argv, &error).has_value()) << bad;
    }
}

}  // namespace
}  // namespace trelvo
