// The airspace layer, the warning strip and the section as drawn: styles by class, the warned
// airspace highlighted, which banners show for which WarnFlags, SK_V7 while something is shown,
// and the section's frame and labels.
#include "platform/RecordingCanvas.hpp"
#include "view/AirspaceLayer.hpp"
#include "view/AirspaceSectionLayer.hpp"
#include "view/FrameRenderer.hpp"
#include "view/KeyDispatch.hpp"
#include "view/WarningBanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace trelvo {
namespace {

using platform::RecordingCanvas;

// Only the class and the name are set; every other field keeps its default.
Airspace Named(const char* typ, const char* name) {
    Airspace a;
    a.typ = typ;
    a.name = name;
    return a;
}

TEST(AirspaceLayer, StyleByClass) {
    // For a class and name: the expected pen, whether the shape is filled and, only when filled,
    // the fill colour.
    struct Case {
        const char* typ;
        const char* name;
        platform::Colour pen;
        bool filled;
        platform::Colour fill;
    } cases[] = {
        {"C", "X", platform::Rgb(0, 22, 165), false, 0},
        {"D", "NUERNBERG CTR", platform::Rgb(0, 22, 165), true, platform::Rgb(255, 180, 150)},
        {"D", "NUERNBERG D", platform::Rgb(0, 22, 165), false, 0},
        {"F", "X", platform::Rgb(0, 22, 165), true, platform::Rgb(149, 202, 255)},
        {"tmz", "X", platform::Rgb(75, 75, 75), false, 0},
        {"OTHER", "X", platform::Rgb(75, 75, 75), false, 0},
        {"R", "X", platform::Rgb(255, 50, 50), false, 0},
        {"CTR", "X", platform::Rgb(255, 50, 50), false, 0},
    };
    // Class D is filled only for the name ending in CTR, so for D the name decides the fill;
    // lower-case "tmz" gets the same grey as an unknown class.
    for (const Case& c : cases) {
        const AirspaceStyle s = AirspaceStyleFor(Named(c.typ, c.name));
        EXPECT_EQ(s.pen, c.pen) << c.typ << " " << c.name;
        EXPECT_EQ(s.filled, c.filled) << c.typ << " " << c.name;
        if (c.filled) {
            EXPECT_EQ(s.fill, c.fill) << c.typ;
        }
    }
}

// A view laid out on 800 by 480 at 96 dpi with three rectangles: a small F around the view's
// centre, a large FIS sector covering it, and a C far from the view.
struct LayerFixture {
    AirspaceDatabase db;
    ViewState state;
    WarningState warnings;
    RecordingCanvas canvas{{800, 480}};

    LayerFixture() {
        state.Reset(GeoPos{180000000, 40000000});
        state.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
        state.ComputeExtent();
        Add("F", "NEAR F", 179990000, 39990000, 180010000, 40010000);
        Add("FIS", "SECTOR", 179000000, 39000000, 181000000, 41000000);
        Add("C", "FAR C", 100000000, 10000000, 100010000, 10010000);
    }
    void Add(const char* typ, const char* name, int32_t lat0, int32_t lon0, int32_t lat1, int32_t lon1) {
        Airspace a = Named(typ, name);
        // Each airspace addresses its points by firstPoint and pointCount in the shared db.points,
        // so firstPoint is taken before its four points are appended.
        a.firstPoint = static_cast<int32_t>(db.points.size());
        // The four corners go round the rectangle in turn, and Extend widens the airspace's bounds
        // with each one.
        for (AirspacePoint p : {AirspacePoint{lon0, lat0}, AirspacePoint{lon1, lat0}, AirspacePoint{lon1, lat1}, AirspacePoint{lon0, lat1}}) {
            db.points.push_back(p);
            a.Extend(p.longitude, p.latitude);
        }
        a.pointCount = 4;
        a.upperLimit = 6500;
        a.upperLimitUnit = "FL";
        db.airspaces.push_back(a);
    }
    AirspaceLayerInputs Inputs() {
        // fillsAllowed keeps its default, under which the first test sees the masked fill drawn.
        AirspaceLayerInputs in;
        in.db = &db;
        in.warnings = &warnings;
        in.state = &state;
        in.showAirspace = true;
        return in;
    }
};

TEST(AirspaceLayer, DrawsVisibleAirspacesMaskedAndTheWarnedOneHighlighted) {
    LayerFixture f;
    AirspaceLayerInputs in = f.Inputs();
    // The return value counts the airspaces drawn: only NEAR F here.
    EXPECT_EQ(DrawAirspaceLayer(f.canvas, in), 1);  // the FIS sector is never drawn, the far C is off the map
    const auto& calls = f.canvas.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawMode And"), calls.end());
    // #0016A5 is Rgb(0, 22, 165), the class F pen from the style table, and the And draw mode
    // marks the masked fill.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Pen #0016A5 w=3 Solid"), calls.end());
    EXPECT_EQ(f.canvas.CallsStartingWith("Polygon").size(), 2u);  // the masked fill and the outline

    // No fills while a raster chart is active.
    f.canvas.ClearCalls();
    in.fillsAllowed = false;
    DrawAirspaceLayer(f.canvas, in);
    // With fills off, the And mode is never selected.
    EXPECT_EQ(std::count(f.canvas.Calls().begin(), f.canvas.Calls().end(), "DrawMode And"), 0);

    // The warned FIS sector is drawn highlighted, with the circle where the line enters it.
    f.canvas.ClearCalls();
    f.warnings.airspaceWarning = true;
    // Index 1 is the FIS sector, the second airspace Add appended.
    f.warnings.warnedAirspaceIndex = 1;
    f.warnings.warningPoint = f.state.aircraftPos;
    in.showAirspace = false;  // the warning shows even with the airspaces off
    // The warned airspace is still drawn, which counts as one.
    EXPECT_EQ(DrawAirspaceLayer(f.canvas, in), 1);
    const auto& highlighted = f.canvas.Calls();
    EXPECT_NE(std::find(highlighted.begin(), highlighted.end(), "Pen #FF8000 w=7 Solid"), highlighted.end());
    // The highlight uses a 7-pixel orange pen and a 3-pixel yellow one.
    EXPECT_NE(std::find(highlighted.begin(), highlighted.end(), "Pen #FFFF00 w=3 Solid"), highlighted.end());
    const platform::Point at = f.state.GeoToPixel(f.state.aircraftPos);
    // The first ellipse is a circle of radius 16 pixels around the warning point's pixel.
    EXPECT_EQ(f.canvas.CallsStartingWith("Ellipse").at(0), "Ellipse " + std::to_string(at.x - 16) + "," +
                                                              std::to_string(at.y - 16) + "," + std::to_string(at.x + 16) +
                                                              "," + std::to_string(at.y + 16));
}

TEST(WarningBanner, TextsByWarnFlags) {
    WarningState w;
    w.minAltWarning = true;
    w.fuelReminder = true;
    // With both the minimum-altitude and the fuel flags set, only the minimum-altitude text shows.
    EXPECT_EQ(WarningBannerTexts(w, 255), std::vector<std::string>{"Min. Altitude !"});
    // Passing kWarnAcoustic as the only flag gives no texts.
    EXPECT_TRUE(WarningBannerTexts(w, kWarnAcoustic).empty());  // sounds only: no banner
    w.minAltWarning = false;
    EXPECT_EQ(WarningBannerTexts(w, 255), std::vector<std::string>{"Switch Fuel Tank !"});
    w.fuelReminder = false;
    w.descentReminder = true;
    EXPECT_EQ(WarningBannerTexts(w, 255), std::vector<std::string>{"Begin descent !"});
    w.airspaceWarning = true;
    // While the airspace warning is set, the text list is empty.
    EXPECT_TRUE(WarningBannerTexts(w, 255).empty());  // the airspace banner takes the strip
    EXPECT_TRUE(AirspaceBannerShown(w, kWarnOptical));
    EXPECT_FALSE(AirspaceBannerShown(w, kWarnAcoustic));
    w.minAltWarning = true;
    // A minimum-altitude warning keeps the airspace banner from showing.
    EXPECT_FALSE(AirspaceBannerShown(w, 255));
}

TEST(WarningBanner, AirspaceBannerColumns) {
    RecordingCanvas c{{800, 480}};
    Airspace a = Named("C", "NUERNBERG C");
    a.upperLimit = 6500;
    a.upperLimitUnit = "FL";
    a.lowerLimit = 1500;
    a.lowerLimitUnit = "AGL";
    a.frequency = 119.475;
    a.callsign = "NUERNBERG DIRECTOR";
    AirspaceBannerStyle style;
    style.mapWidth = 800;
    const platform::Rect strip = WarningStrip({0, 0, 800, 480}, 96, true, 114);
    // The strip runs along the bottom, 34 pixels high from 446 to 480, and starts at the x given
    // as the last argument.
    EXPECT_EQ(strip, (platform::Rect{114, 446, 800, 480}));
    DrawAirspaceWarningBanner(c, strip, a, style);
    std::vector<std::string> texts;
    // Each recorded DrawText call is cut from its first quote, which leaves only the quoted text.
    for (const std::string& call : c.CallsStartingWith("DrawText")) texts.push_back(call.substr(call.find('"')));
    // The columns come in this order: upper limit, lower limit, callsign, frequency to three
    // decimals, then name.
    EXPECT_EQ(texts, (std::vector<std::string>{"\"FL 65\"", "\"1500 AGL\"", "\"NUERNBERG DIRECTOR\"", "\"119.475\"",
                                               "\"NUERNBERG C\""}));
}

TEST(WarningBanner, SoftKeyV7AcknowledgesOnlyWhileSomethingIsShown) {
    SetupStore keys;
    // V7 is the seventh vertical soft key, index 6.
    const int v7 = keys.softKeyV[6];
    // The last argument tells whether a warning is shown; only then does V7 acknowledge.
    EXPECT_EQ(KeyDownAction(keys, MovingMap, false, v7, true), kKeyAcknowledge);
    EXPECT_NE(KeyDownAction(keys, MovingMap, false, v7, false), kKeyAcknowledge);
}

TEST(AirspaceSectionLayer, RectangleAndLabels) {
    SectionLayout l;
    l.panelWidth = 60;
    l.panelHeight = 38;
    // The section starts at panelWidth and is twice panelHeight high, 76 pixels.
    EXPECT_EQ(SectionRect({0, 0, 700, 480}, l), (platform::Rect{60, 0, 641, 76}));
    l.attitudeShown = true;
    // With the attitude display shown, the section reaches the right edge.
    EXPECT_EQ(SectionRect({0, 0, 700, 480}, l), (platform::Rect{60, 0, 700, 76}));
    l.attitudeShown = false;
    l.twoBars = true;
    l.softKeyWidth = 40;
    // Two bars with softKeyWidth 40 move the right edge from 641 to 681.
    EXPECT_EQ(SectionRect({0, 0, 700, 480}, l), (platform::Rect{60, 0, 681, 76}));

    RecordingCanvas c{{800, 480}};
    SectionInputs in;
    in.aircraft = GeoPos{DegreesToMas(50.0), DegreesToMas(11.0)};
    in.altitudeMetres = 1500;
    const SectionResult r = DrawAirspaceSection(c, {60, 0, 641, 76}, in, 0);
    // No terrain data is loaded, so the result reports noTerrain and draws the matching label.
    EXPECT_TRUE(r.noTerrain);
    EXPECT_EQ(r.topFeet, 9500);  // 4921 ft: 500 + 1000 x trunc(4921 / 500)
    std::vector<std::string> texts;
    for (const std::string& call : c.CallsStartingWith("DrawText")) texts.push_back(call.substr(call.find('"')));
    EXPECT_EQ(texts, (std::vector<std::string>{"\"92 km>\"", "\"^9500 ft\"", "\"No Terrain Data !\""}));
    // The first fill covers the section inset by 2 pixels on every side.
    EXPECT_EQ(c.CallsStartingWith("FillRect").at(0), "FillRect 62,2,639,74 #82AAFE Copy");
}

TEST(FrameRendererWarnings, SectionAndBannerSlotsInOrder) {
    ViewState state;
    state.Reset(GeoPos{180000000, 40000000});
    state.Layout(platform::Rect{0, 0, 800, 480}, false, 96);
    FrameInputs in;
    in.state = &state;
    in.client = {0, 0, 800, 480};
    in.fixValid = in.gpsArriving = in.positionReceived = true;
    auto noop = [](platform::Canvas&) {};
    // Every layer callback does nothing, so only the order the renderer records in Layers() is
    // tested.
    in.drawAirspaces = in.drawPanels = in.drawAirspaceSection = in.drawWarningBanner = noop;
    in.banners = {"Min. Altitude !"};
    FrameRenderer renderer;
    RecordingCanvas frame{{800, 480}};
    renderer.Render(in, frame, nullptr, {});
    const auto& layers = renderer.Layers();
    // std::find returns the end for a missing name, so at gives layers.size() for a layer that was
    // not drawn.
    const auto at = [&](const char* name) { return std::find(layers.begin(), layers.end(), name) - layers.begin(); };
    EXPECT_LT(at("airspaces"), at("panels"));
    EXPECT_LT(at("panels"), at("airspace section"));
    EXPECT_LT(at("airspace section"), at("banner"));
    EXPECT_LT(at("banner"), at("airspace banner"));
    // Because of that, this last check proves "airspace banner" was drawn, and with the chain
    // above all five layers were drawn in order.
    EXPECT_LT(at("airspace banner"), static_cast<long>(layers.size()));
}

}  // namespace
}  // namespace trelvo
