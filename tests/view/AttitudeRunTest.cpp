// The instruments in the running view: "Horizon" shows the attitude display beside the map at
// five frames a second; the HSI, CDI and airspace section switches exclude each other; the
// approach-chart key cycles map, attitude and both; QNH follows taps on the altimeter, the keys
// and the rocker, and the settings file is written once, ten seconds after the last change.
#include "app/Application.hpp"
#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "support/TestSupport.hpp"
#include "view/AttitudeLayer.hpp"
#include "view/MapView.hpp"
#include "view/ViewMenus.hpp"
#include "view/ViewScript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace trelvo {
namespace {

using platform::Point;
using viewtest::DemoCopy;
using viewtest::RunScript;

bool Drawn(const CMapView& v, const char* layer) {
    const auto& l = v.Renderer().Layers();
    return std::find(l.begin(), l.end(), layer) != l.end();
}

TEST(AttitudeRun, HorizonHsiCdiAndSectionSwitches) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    RunScript(options, {
        {1000, [](CMapView& v, auto&) {
             EXPECT_FALSE(Drawn(v, "attitude"));
             EXPECT_TRUE(v.State().pfdRect.IsEmpty());
             EXPECT_TRUE(CommandEnabled(2840, v.CurrentMenuContext()));
             v.PostMessage(ui::kCommandMessage, command::kHorizonCommand);
         }},
        {2000, [](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_TRUE(trelvo::Setup().showHorizont);
             EXPECT_TRUE(CommandChecked(2840, v.CurrentMenuContext()));
             EXPECT_EQ(v.TimerPeriod(), 200);
             EXPECT_TRUE(Drawn(v, "attitude"));
             EXPECT_TRUE(Drawn(v, "tiles"));
             // The split layout: the map keeps the left half, the display the right.
             const platform::Rect pfd = v.State().pfdRect;
             EXPECT_EQ(v.State().mapRect.right, pfd.left);
             EXPECT_EQ(pfd.left, 400);
             EXPECT_FALSE(v.AltimeterRect().IsEmpty());
             EXPECT_GE(v.AltimeterRect().left, pfd.left);
             // The demo has no attitude source: a level horizon across the display's middle.
             const int mid = pfd.top + std::min(pfd.Height() - 18, pfd.Width()) / 2;
             const platform::Bitmap& frame = b.LastFrame();
             EXPECT_EQ(frame.GetPixel(pfd.left + pfd.Width() / 2 + 70, mid - 20), kSkyColour);
             EXPECT_EQ(frame.GetPixel(pfd.left + pfd.Width() / 2 + 70, mid + 20), kGroundColour);
             v.PostMessage(ui::kCommandMessage, command::kHsiCommand);
         }},
        {3000, [](CMapView& v, auto&) {
             EXPECT_TRUE(v.HsiShown());
             EXPECT_TRUE(CommandChecked(2014, v.CurrentMenuContext()));
             v.PostMessage(ui::kCommandMessage, command::kShowCdiCommand);
         }},
        {4000, [](CMapView& v, auto&) {
             // The CDI switches the HSI off.
             EXPECT_TRUE(v.CdiShown());
             EXPECT_FALSE(v.HsiShown());
             EXPECT_TRUE(CommandChecked(2798, v.CurrentMenuContext()));
             EXPECT_FALSE(CommandChecked(2014, v.CurrentMenuContext()));
             v.PostMessage(ui::kCommandMessage, command::kAirspaceSectionCommand);
         }},
        {5000, [](CMapView& v, auto&) {
             // The airspace section switches the CDI off.
             EXPECT_TRUE(trelvo::Setup().showAirspaceSection);
             EXPECT_TRUE(CommandChecked(172, v.CurrentMenuContext()));
             EXPECT_FALSE(v.CdiShown());
             v.PostMessage(ui::kCommandMessage, command::kShowCdiCommand);
         }},
        {6000, [](CMapView& v, auto&) {
             // ... and the CDI the section.
             EXPECT_TRUE(v.CdiShown());
             EXPECT_FALSE(trelvo::Setup().showAirspaceSection);
             v.PostMessage(ui::kCommandMessage, command::kHorizonCommand);
             v.PostMessage(ui::kCommandMessage, command::kHsiCommand);
         }},
        {7000, [](CMapView& v, auto&) {
             EXPECT_FALSE(trelvo::Setup().showHorizont);
             EXPECT_EQ(v.TimerPeriod(), 1000);
             EXPECT_FALSE(Drawn(v, "attitude"));
             // The HSI alone takes the display half beside the map.
             EXPECT_TRUE(v.HsiShown());
             EXPECT_FALSE(v.State().pfdRect.IsEmpty());
             EXPECT_TRUE(v.AltimeterRect().IsEmpty());
             v.PostMessage(ui::kCommandMessage, command::kStaticMap);
         }},
        {8000, [](CMapView& v, auto&) {
             EXPECT_EQ(v.State().mode, StaticMap);
             EXPECT_FALSE(CommandEnabled(2840, v.CurrentMenuContext()));
             EXPECT_FALSE(CommandEnabled(2014, v.CurrentMenuContext()));
             // Switched on from the static map, the horizon returns to the moving map.
             v.PostMessage(ui::kCommandMessage, command::kHorizonCommand);
         }},
        {9000, [](CMapView& v, auto&) {
             EXPECT_EQ(v.State().mode, MovingMap);
             EXPECT_TRUE(Drawn(v, "attitude"));
         }},
    });
}

TEST(AttitudeRun, ApproachChartKeyCyclesMapAttitudeAndBoth) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir);
    options.demo = true;
    const int key = 255;  // KeyApChart
    RunScript(options, {
        {1000, [&](CMapView&, platform::HeadlessBackend& b) { b.PushKey(key); }},
        {2000, [&](CMapView& v, platform::HeadlessBackend& b) {
             // Attitude only: no map below it, the display takes the whole area.
             EXPECT_TRUE(trelvo::Setup().showHorizont);
             EXPECT_FALSE(trelvo::Setup().showMap);
             EXPECT_TRUE(v.State().pfdRect.IsEmpty());
             EXPECT_TRUE(Drawn(v, "attitude"));
             EXPECT_FALSE(Drawn(v, "tiles"));
             EXPECT_EQ(v.TimerPeriod(), 200);
             EXPECT_GT(v.AltimeterRect().left, 600);
             b.PushKey(key);
         }},
        {3000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_TRUE(trelvo::Setup().showHorizont);
             EXPECT_TRUE(trelvo::Setup().showMap);
             EXPECT_FALSE(v.State().pfdRect.IsEmpty());
             EXPECT_TRUE(Drawn(v, "attitude"));
             EXPECT_TRUE(Drawn(v, "tiles"));
             b.PushKey(key);
         }},
        {4000, [&](CMapView& v, auto&) {
             EXPECT_FALSE(trelvo::Setup().showHorizont);
             EXPECT_TRUE(trelvo::Setup().showMap);
             EXPECT_TRUE(v.State().pfdRect.IsEmpty());
             EXPECT_FALSE(Drawn(v, "attitude"));
             EXPECT_EQ(v.TimerPeriod(), 1000);
         }},
    });
}

TEST(AttitudeRun, QnhTapsAndKeysAreSavedOnceTenSecondsLater) {
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = DemoCopy(dir, {{"ShowHorizont", "1"}});
    options.demo = true;
    const std::filesystem::path file = options.dataDirectory / "TrelvoSetup.xml";
    auto stored = [&] { return test::ReadFileBytes(file); };
    std::filesystem::file_time_type written;
    RunScript(options, {
        {2000, [&](CMapView& v, platform::HeadlessBackend& b) {
             const platform::Rect alt = v.AltimeterRect();
             ASSERT_FALSE(alt.IsEmpty());
             EXPECT_EQ(trelvo::Setup().qnh, 1013.25);
             b.PushTap({alt.Centre().x, alt.Centre().y - 30});
             b.PushTap({alt.Centre().x, alt.Centre().y - 30});
         }},
        {3000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_EQ(trelvo::Setup().qnh, 1015.25);
             const platform::Rect alt = v.AltimeterRect();
             b.PushTap({alt.Centre().x, alt.Centre().y + 30});
         }},
        {4000, [&](CMapView& v, platform::HeadlessBackend& b) {
             EXPECT_EQ(trelvo::Setup().qnh, 1014.25);
             b.PushKey(39);  // the rocker's right: +1 (no waypoint step with the display on)
             v.PostMessage(ui::kCommandMessage, command::kLookMinus);  // 128: -1
             v.PostMessage(ui::kCommandMessage, command::kLookPlus);   // 129: +1
         }},
        {5000, [&](CMapView& v, auto&) {
             EXPECT_EQ(trelvo::Setup().qnh, 1016.25 - 1.0);
             EXPECT_EQ(v.State().lookAhead, 0);
             EXPECT_NE(stored().find("<QNH>1013.250000</QNH>"), std::string::npos);
         }},
        {13500, [&](CMapView&, auto&) {
             // Nine and a half seconds after the last change: not yet written.
             EXPECT_NE(stored().find("<QNH>1013.250000</QNH>"), std::string::npos);
         }},
        {15000, [&](CMapView&, auto&) {
             EXPECT_NE(stored().find("<QNH>1015.250000</QNH>"), std::string::npos);
             written = std::filesystem::last_write_time(file);
         }},
        {30000, [&](CMapView& v, auto&) {
             // Written once: nothing since.
             EXPECT_EQ(std::filesystem::last_write_time(file), written);
             // The altimeter shows the new value.
             EXPECT_FALSE(v.AltimeterRect().IsEmpty());
         }},
    });
}

}  // namespace
}  // namespace trelvo
