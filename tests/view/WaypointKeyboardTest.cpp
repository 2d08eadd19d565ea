// The waypoint keyboard: typing, paging and choosing on the model, and a direct-to typed on it in
// the running program.
#include "view/WaypointKeyboard.hpp"

#include "app/Document.hpp"
#include "app/AppState.hpp"
#include "platform/KeyCodes.hpp"
#include "view/ViewScript.hpp"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

using platform::InputEvent;

Waypoint Point(std::string name, std::string locator, double lat, double lon) {
    Waypoint w;
    w.name = std::move(name);
    w.locator = std::move(locator);
    w.latitude = DegreesToMas(lat);
    w.longitude = DegreesToMas(lon);
    return w;
}

TEST(WaypointKeyboardModelTest, StartsWithDefLocAndPagesByFour) {
    std::vector<Waypoint> db;
    for (int i = 0; i < 5; ++i) db.push_back(Point("Field " + std::to_string(i), "EDX" + std::to_string(i), 48 + i * 0.1, 9));
    db.push_back(Point("Bern", "LSZB", 46.9, 7.5));
    WaypointKeyboardModel m(db, GeoPosFromDegrees(48, 9), 0, "ED");
    EXPECT_EQ(m.Text(), "ED");
    ASSERT_EQ(m.Results().size(), 5u);
    EXPECT_EQ(m.ResultLabel(0), "Field 0\nEDX0");
    EXPECT_FALSE(m.CanPageBack());
    EXPECT_TRUE(m.CanPageForward());  // five: only forward on the first page
    m.PageForward();
    EXPECT_EQ(m.Page(), 4);
    EXPECT_EQ(m.ResultLabel(0), "Field 4\nEDX4");
    EXPECT_EQ(m.ResultLabel(1), "---");
    EXPECT_FALSE(m.Choose(1));  // an empty key chooses nothing
    EXPECT_TRUE(m.CanPageBack());
    EXPECT_FALSE(m.CanPageForward());
    m.Type("X");  // a typed character shows the first page again
    EXPECT_EQ(m.Page(), 0);
    m.Backspace();
    m.Backspace();
    m.Backspace();
    m.TypeText("lszb");
    ASSERT_EQ(m.Results(), (std::vector<int>{5}));
    const auto choice = m.Choose(0);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->index, 5);
    EXPECT_EQ(m.DefLoc(), "LS");  // the pilot typed another prefix and chose by it

    WaypointKeyboardModel four(std::vector<Waypoint>(db.begin(), db.begin() + 4), GeoPos{}, 0, "ED");
    EXPECT_FALSE(four.CanPageBack());
    EXPECT_FALSE(four.CanPageForward());
}

TEST(WaypointKeyboardModelTest, TypedCoordinatesOfferOnePoint) {
    const std::vector<Waypoint> db = {Point("Bern", "LSZB", 46.9, 7.5)};
    WaypointKeyboardModel m(db, GeoPos{}, 0, "");
    m.TypeText("47.5N 8.25E");
    ASSERT_EQ(m.Results(), (std::vector<int>{-1}));
    EXPECT_EQ(m.ResultLabel(0), "47.30.00 N\n08.15.00 E");
    const auto choice = m.Choose(0);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->index, -1);
    EXPECT_EQ(choice->waypoint.latitude, DegreesToMas(47.5));
    EXPECT_EQ(choice->waypoint.longitude, DegreesToMas(8.25));
}

TEST(WaypointKeyboardLayoutTest, LayoutsAndPrompts) {
    EXPECT_EQ(WaypointKeyboardLayout(WaypointLayout::Letters, false)[0], "Q");
    EXPECT_EQ(WaypointKeyboardLayout(WaypointLayout::Letters, true)[0], "A");
    EXPECT_EQ(WaypointKeyboardLayout(WaypointLayout::Special, false)[7], "ß");
    for (auto l : {WaypointLayout::Letters, WaypointLayout::Digits, WaypointLayout::Special}) {
        EXPECT_EQ(WaypointKeyboardLayout(l, false).size(), 30u);
    }
    EXPECT_EQ(WaypointKeyboardPrompt(WaypointKeyboardMode::DirectTo, false), "Direct to (Name | Locator | Lat Lon)");
    EXPECT_EQ(WaypointKeyboardPrompt(WaypointKeyboardMode::ChangeNextWp, true), "Name|Locator");
}

// "Direct to .." in the running program: the pilot types "EDDS" on a real keyboard and takes the
// first offer; the route becomes present position -> Stuttgart.
TEST(WaypointKeyboardRun, DirectToTypedOnTheKeyboard) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = viewtest::DemoCopy(dir);
    options.demo = true;
    viewtest::RunScript(options, {
        {15000, [&](CMapView& v, platform::HeadlessBackend&) { v.PostMessage(ui::kCommandMessage, 166); }},
        {16000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_NE(v.OpenMenu(), 0);  // the keyboard is up
             b.Push(InputEvent::TextInput("DS"));  // "ED" is already there
         }},
        {17000, [&](CMapView&, platform::HeadlessBackend& b) { b.PushKey(platform::vk::kReturn); }},
        {18000, [&](CMapView& v, platform::HeadlessBackend&) {
             EXPECT_EQ(v.OpenMenu(), 0);
             const CMovingMapDoc* doc = TheDocument();
             ASSERT_NE(doc, nullptr);
             EXPECT_EQ(doc->navigation.State().activePoint.key, "EDDS");
             EXPECT_EQ(doc->navigation.Points().size(), 2u);
         }},
    });
}

// The waypoint page of the tap-and-hold menu, operated by the hardware keys and the keyboard: a
// new user point named with an umlaut and an ampersand lands in the array, "User.pts" and the
// cache.
TEST(WaypointKeyboardRun, NewWaypointFromTheTapAndHoldMenu) {
    test::TempDir dir;
    ProgramOptions options;
    // No database point is "near" the tap, so the page makes a new point.
    options.dataDirectory = viewtest::DemoCopy(dir, {{"WpThreshold", "1"}});
    options.demo = true;
    const platform::Point map{300, 200};
    const int menuKey = 138, returnKey = 142;  // SK_V3 "Menu", SK_V7 "Return"
    viewtest::RunScript(options, {
        {10000, [&](CMapView&, platform::HeadlessBackend& b) { b.Push(InputEvent::Down(map)); }},
        {12000, [&](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kTapHoldMenu);
             b.Push(InputEvent::Up(map));
             ui::CSKInputDialog* d = v.ActiveMenuDialog();
             ASSERT_NE(d, nullptr);
             EXPECT_FALSE(d->ItemDisabled(d->FindItemById(2)));
             b.PushTap(d->ItemRect(d->FindItemById(2)).Centre());  // "Edit Waypoint"
         }},
        {13000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_NE(v.OpenMenu(), 0);  // the page is up
             b.PushKey(menuKey);          // edit "Name": the keyboard
         }},
        {14000, [&](CMapView&, platform::HeadlessBackend& b) {
             b.Push(InputEvent::TextInput("Müller & Söhne"));
             b.PushKey(platform::vk::kReturn);
         }},
        {15000, [&](CMapView&, platform::HeadlessBackend& b) { b.PushKey(returnKey); }},
        {16000, [&](CMapView& v, platform::HeadlessBackend&) {
             EXPECT_EQ(v.OpenMenu(), 0);
             const CMovingMapDoc* doc = TheDocument();
             ASSERT_NE(doc, nullptr);
             int found = 0;
             for (const Waypoint& w : doc->waypoints->Waypoints())
                 if (w.name == "Müller & Söhne" && w.userPoint) ++found;
             EXPECT_EQ(found, 1);
             const std::string file = test::ReadFileBytes(doc->waypoints->Folder() / "User.pts");
             EXPECT_NE(file.find("M&#252;ller &amp; S&#246;hne"), std::string::npos);
         }},
    });
}

// On the static map (which stays put between the two holds) a point made with the waypoint page is
// deleted again by the tap-and-hold menu's delete at the same place, from the array and "User.pts".
// The page stores whole seconds, so the point lies up to half a second from the place: the square
// of two seconds finds it, and no demo point is that near.
TEST(WaypointKeyboardRun, TapAndHoldDeletesThePointThere) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = viewtest::DemoCopy(dir, {{"WpThreshold", "2000"}});
    options.demo = true;
    const platform::Point map{300, 200};
    const int returnKey = 142;  // SK_V7 "Return"
    auto userPoints = [] {
        int n = 0;
        for (const Waypoint& w : TheDocument()->waypoints->Waypoints()) n += w.userPoint && w.name == "User WP";
        return n;
    };
    auto chooseFromHoldMenu = [&](CMapView& v, platform::HeadlessBackend& b, int id) {
        ASSERT_EQ(v.OpenMenu(), kTapHoldMenu);
        b.Push(InputEvent::Up(map));
        ui::CSKInputDialog* d = v.ActiveMenuDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->ItemDisabled(d->FindItemById(id)));
        b.PushTap(d->ItemRect(d->FindItemById(id)).Centre());
    };
    viewtest::RunScript(options, {
        {8000, [&](CMapView& v, platform::HeadlessBackend&) { v.PostMessage(ui::kCommandMessage, command::kStaticMap); }},
        {10000, [&](CMapView&, platform::HeadlessBackend& b) { b.Push(InputEvent::Down(map)); }},
        {12000, [&](CMapView& v, platform::HeadlessBackend& b) { chooseFromHoldMenu(v, b, 2); }},
        {13000, [&](CMapView&, platform::HeadlessBackend& b) { b.PushKey(returnKey); }},  // stored as "User WP"
        {15000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_EQ(v.OpenMenu(), 0);
             EXPECT_EQ(userPoints(), 1);
             b.Push(InputEvent::Down(map));
         }},
        {17000, [&](CMapView& v, platform::HeadlessBackend& b) { chooseFromHoldMenu(v, b, 3); }},
        {19000, [&](CMapView& v, platform::HeadlessBackend&) {
             EXPECT_EQ(v.OpenMenu(), 0);
             EXPECT_EQ(userPoints(), 0);
             const std::string file = test::ReadFileBytes(TheDocument()->waypoints->Folder() / "User.pts");
             EXPECT_EQ(file.find("User WP"), std::string::npos);
         }},
    });
}

}  // namespace
}  // namespace trelvo
