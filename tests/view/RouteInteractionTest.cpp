// The route in the running program: the demo route and its leg switching, "Next WP ->" and
// "<- Last WP", the nearest airports with a direct-to, on-screen editing and the route
// simulation, driven in simulated time on the headless loop.
#include "app/AppState.hpp"
#include "app/Application.hpp"
#include "app/Document.hpp"
#include "app/TrackReplay.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"
#include "platform/Window.hpp"
#include "support/TestSupport.hpp"
#include "view/ViewScript.hpp"
#include "ui/Toolkit.hpp"
#include "view/MapView.hpp"
#include "view/RouteLayer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace trelvo {
namespace {

namespace fs = std::filesystem;
using platform::InputEvent;
using platform::Point;
using viewtest::DemoCopy;
using viewtest::RunScript;
using viewtest::RunScriptAnyExit;
using viewtest::Step;

const Navigation& Nav() { return TheDocument()->navigation; }

TEST(RouteInteraction, DemoRouteSwitchesAndStepsByHand) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    RunScript(options, {
        {3000, [](CMapView&, auto&) {
             ASSERT_EQ(Nav().Points().size(), 12u);
             EXPECT_EQ(Nav().Points().front().key, "EDQD");
             // The demonstration starts at Bayreuth: passed at once, the first turnpoint is next.
             EXPECT_EQ(Nav().State().activeIndex, 1);
             EXPECT_TRUE(Nav().State().waypointPassed);
             EXPECT_EQ(Nav().State().nextAerodrome.key, "EDQD");
         }},
        {5000, [](CMapView& v, auto&) { v.PostMessage(ui::kCommandMessage, 2013); }},
        {7000, [](CMapView& v, auto&) {
             EXPECT_EQ(Nav().State().activeIndex, 2);
             v.PostMessage(ui::kCommandMessage, 2804);
         }},
        // Back on the first turnpoint, which the flight reaches 224 track points after its start.
        {9000, [](CMapView&, auto&) { EXPECT_EQ(Nav().State().activeIndex, 1); }},
        {240000, [](CMapView& v, auto&) {
             EXPECT_GE(Nav().State().activeIndex, 2) << "DTP01 passed";
             EXPECT_EQ(v.State().legCourse.has_value(), true);
         }},
    });
}

TEST(RouteInteraction, NearestAirportsAndDirectTo) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    RunScript(options, {
        {3000, [](CMapView& v, auto&) { v.PostMessage(ui::kCommandMessage, 119); }},
        {5000, [](CMapView& v, auto&) {
             const auto& keys = v.RightBar().Keys();
             ASSERT_GE(keys.size(), 7u);
             EXPECT_EQ(keys[0].label.substr(0, 5), "EDQD\n") << keys[0].label;
             EXPECT_EQ(keys[0].command, 400);
             EXPECT_EQ(keys[5].label, "Last Route");
             EXPECT_EQ(keys[6].label, "Cancel");
             ASSERT_GE(Nav().NearestAerodromes().size(), 2u);
             v.PostMessage(ui::kCommandMessage, 401);  // the second nearest
         }},
        {7000, [](CMapView& v, auto&) {
             const std::string second = Nav().NearestAerodromes()[1].locator;
             ASSERT_EQ(Nav().Points().size(), 2u);
             EXPECT_EQ(Nav().Points()[1].key, second);
             EXPECT_EQ(Nav().State().activeIndex, 1);
             EXPECT_EQ(v.RightBar().Keys()[0].label, "Setup") << "the bar is back";
             v.PostMessage(ui::kCommandMessage, 119);
         }},
        {9000, [](CMapView& v, auto&) { v.PostMessage(ui::kCommandMessage, 406); }},
        {11000, [](CMapView&, auto&) { EXPECT_EQ(Nav().Points().size(), 12u) << "Last Route"; }},
    });
}

TEST(RouteInteraction, DoubleTapsEditTheRouteOnTheStaticMap) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    size_t before = 0;
    Point tap;
    RunScript(options, {
        {3000, [](CMapView& v, auto&) { v.PostMessage(ui::kCommandMessage, 2011); }},
        {5000, [&](CMapView& v, platform::HeadlessBackend& b) {
             before = Nav().Points().size();
             // A blank place of the map, away from the route.
             tap = {v.State().mapRect.left + 30, v.State().mapRect.bottom - 60};
             ASSERT_EQ(HitRoutePoint(v.State(), Nav().Points(), {tap.x - v.State().mapRect.left, tap.y - v.State().mapRect.top}, 10), -1);
             b.PushTap(tap);
             b.PushTap(tap);
         }},
        {7000, [&](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(Nav().Points().size(), before + 1) << "appended";
             EXPECT_TRUE(fs::exists(options.dataDirectory / "Routes" / "default.route"));
             // A double tap on the new point deletes it (it was appended, or inserted into a leg
             // passing close by).
             Point p{-1000, -1000};
             for (const RoutePoint& rp : Nav().Points()) {
                 const Point q = RoutePointPixel(v.State(), rp, v.State().mapRect.TopLeft());
                 if (std::abs(q.x - tap.x) + std::abs(q.y - tap.y) < std::abs(p.x - tap.x) + std::abs(p.y - tap.y)) p = q;
             }
             ASSERT_LE(std::abs(p.x - tap.x) + std::abs(p.y - tap.y), 2);
             b.PushTap(p);
             b.PushTap(p);
         }},
        {9000, [&](CMapView&, auto&) { EXPECT_EQ(Nav().Points().size(), before); }},
    });
}

// The route choices of the menus at a held point: direct-to there, the point inserted into the
// route, and (from the position menu) the route point there deleted.
TEST(RouteInteraction, MenusFlyDirectToAPointAndEditTheRouteThere) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    const int keyMenu = 196;  // "KeyMenu" default
    Point held;
    GeoPos heldPosition;
    auto menuItem = [](CMapView& v, int id) {
        ui::CSKInputDialog* d = v.ActiveMenuDialog();
        return d == nullptr ? Point{} : d->ItemRect(d->FindItemById(id)).Centre();
    };
    RunScript(options, {
        {3000, [](CMapView& v, auto&) { v.PostMessage(ui::kCommandMessage, 2011); }},  // static map
        {5000, [&](CMapView& v, platform::HeadlessBackend& b) {
             // A place of the map away from the route and from any database point.
             held = {v.State().mapRect.left + 40, v.State().mapRect.top + 40};
             heldPosition = v.State().PixelToGeo(40, 40);
             b.Push(InputEvent::Down(held));
         }},
        {7000, [&](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kTapHoldMenu);
             b.Push(InputEvent::Up(held));
             b.PushTap(menuItem(v, 1));  // "Direct To Here"
         }},
        {9000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_EQ(v.OpenMenu(), 0);
             ASSERT_EQ(Nav().Points().size(), 2u);
             EXPECT_EQ(Nav().State().activeIndex, 1);
             const RoutePoint& to = Nav().Points()[1];
             EXPECT_EQ(to.name, PositionName(heldPosition));
             EXPECT_EQ(to.Position(), heldPosition);
             // Held again below it: inserted into the route.
             held = {v.State().mapRect.left + 40, v.State().mapRect.top + 120};
             heldPosition = v.State().PixelToGeo(40, 120);
             b.Push(InputEvent::Down(held));
         }},
        {11000, [&](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kTapHoldMenu);
             b.Push(InputEvent::Up(held));
             b.PushTap(menuItem(v, 5));  // "Insert into Route"
         }},
        {13000, [&](CMapView&, platform::HeadlessBackend& b) {
             ASSERT_EQ(Nav().Points().size(), 3u);
             // On the leg, as the smart insertion places it: before the direct-to point.
             EXPECT_EQ(Nav().Points()[1].Position(), heldPosition);
             EXPECT_TRUE(fs::exists(options.dataDirectory / "Routes" / "default.route"));
             b.PushKey(keyMenu);
         }},
        {14000, [&](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kPdaMenu);
             b.PushTap(menuItem(v, 3));  // "Position Menu"
         }},
        {15000, [&](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_EQ(v.OpenMenu(), kPositionMenu);
             ui::CSKInputDialog* d = v.ActiveMenuDialog();
             for (int id : {2, 3, 4}) EXPECT_FALSE(d->ItemDisabled(d->FindItemById(id))) << id;
             b.PushTap(menuItem(v, 4));  // "Delete Route Point" at the last held point
         }},
        {16000, [&](CMapView& v, auto&) {
             EXPECT_EQ(v.OpenMenu(), 0);
             ASSERT_EQ(Nav().Points().size(), 2u);
             for (const RoutePoint& p : Nav().Points()) EXPECT_NE(p.Position(), heldPosition);
         }},
    });
}

TEST(RouteInteraction, RouteSimulationFliesTheRoute) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    RunScript(options, {
        {3000, [](CMapView& v, auto&) { v.PostMessage(ui::kCommandMessage, command::kSimulateRouteCommand); }},
        {4500, [](CMapView& v, auto&) {
             EXPECT_EQ(SimulationKind.load(), kSimulateRoute);
             EXPECT_EQ(v.Fix().groundSpeed, 100.0);
         }},
        {7000, [](CMapView& v, auto&) {
             // Flying from Bayreuth towards the first turnpoint, on the leg.
             const RoutePoint& a = Nav().Points()[0];
             const RoutePoint& b = Nav().Points()[1];
             EXPECT_EQ(v.Fix().track, static_cast<int>(a.legCourse));
             EXPECT_EQ(Nav().State().activeIndex, 1);
             EXPECT_LT(Nav().State().distanceToNext, a.legDistance);
             (void)b;
         }},
    });
}

}  // namespace
}  // namespace trelvo
