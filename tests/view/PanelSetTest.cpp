// The instrument panel model and its drawing: default layout, stacking, drag and snap, storage,
// the size clamp, and the drawn panels (recording canvas and pixels).
#include "view/InfoPanelLayer.hpp"
#include "view/PanelSet.hpp"

#include "app/SetupStore.hpp"
#include "platform/Bitmap.hpp"
#include "platform/RecordingCanvas.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace trelvo {
namespace {

using platform::Rect;

// The 800 by 480 client area every test here lays panels out in; with 60 px wide panels the right
// column starts at 800 - 60 = 740.
const Rect kClient{0, 0, 800, 480};

// Maps the index that HitTest returns into Panels() to that panel's item, so results compare
// against the kPanel constants whatever the list order is; a negative index (no panel at p) gives
// -1.
int TopAt(const PanelSet& s, platform::Point p) {
    const int i = s.HitTest(p);
    return i < 0 ? -1 : s.Panels()[static_cast<size_t>(i)].item;
}

// With 60 by 38 panels, row r spans y = 38r to 38(r + 1): NextWaypoint in row 1 covers 38..76 and
// FIS in row 5 covers 190..228, both columns alike; all 21 panels exist even when hidden.
TEST(PanelSet, DefaultLayoutPlacesItemsByRowAndColumn) {
    PanelSet s;
    s.SetSize(60, 38);
    s.ResetPanelLayout(kClient);
    ASSERT_EQ(s.Panels().size(), 21u);
    EXPECT_EQ(s.Find(kPanelGroundSpeed)->frame, (Rect{0, 0, 60, 38}));
    EXPECT_EQ(s.Find(kPanelNextWaypoint)->frame, (Rect{0, 38, 60, 76}));
    EXPECT_EQ(s.Find(kPanelAltitudeGround)->frame, (Rect{740, 38, 800, 76}));
    EXPECT_EQ(s.Find(kPanelFis)->frame, (Rect{740, 190, 800, 228}));
    EXPECT_FALSE(s.Find(kPanelLatitude)->visible);
    EXPECT_TRUE(s.Find(kPanelPosition)->visible);
    // The shared places show the last item of the list.
    EXPECT_EQ(TopAt(s, {10, 10}), kPanelGroundSpeed);
    // y = 100 lies in row 2 (76..114) of the right column, and Position is the item found there.
    EXPECT_EQ(TopAt(s, {750, 100}), kPanelPosition);
    EXPECT_EQ(TopAt(s, {10, 200}), -1);  // row 5 left: FRQ is hidden
}

// With moveable off, a press on a stack brings another panel forward instead of starting a drag;
// no SetSize is called, so the default size gives the 60 by 38 frame checked below.
TEST(PanelSet, TapsWithoutMovingBringTheStackedPanelsUpInTurn) {
    PanelSet s;
    s.moveable = false;
    s.ResetPanelLayout(kClient);
    // The four panels stacked at the top left come up in this order, one per tap; after the fourth
    // tap GroundSpeed is on top again, as in the default layout.
    const int expected[] = {kPanelMagHeading, kPanelBearing, kPanelTrack, kPanelGroundSpeed};
    for (int item : expected) {
        EXPECT_EQ(s.ButtonDown({5, 5}), PanelPress::BroughtToFront);
        // A press the panels took keeps claiming the move and release (both return true); the 4 px
        // move is not treated as a drag.
        EXPECT_TRUE(s.MouseMove({9, 9}));  // consumed without effect
        EXPECT_TRUE(s.ButtonUp({9, 9}, kClient));
        EXPECT_EQ(TopAt(s, {5, 5}), item);
    }
    EXPECT_EQ(s.Find(kPanelGroundSpeed)->frame, (Rect{0, 0, 60, 38}));  // nothing moved
    // The next-point panel steps the route instead.
    const platform::Point nwp{5, 40};
    // (5, 40) lies in row 1 (38..76), NextWaypoint's place, so the press reports NextWaypoint
    // rather than bringing a panel forward.
    EXPECT_EQ(s.ButtonDown(nwp), PanelPress::NextWaypoint);
    EXPECT_TRUE(s.ButtonUp(nwp, kClient));
    // Off the panels nothing is taken.
    EXPECT_EQ(s.ButtonDown({400, 300}), PanelPress::None);
    EXPECT_FALSE(s.MouseMove({401, 300}));
    EXPECT_FALSE(s.ButtonUp({401, 300}, kClient));
}

// Worked through the second case: left 95 / 60 is about 1.58, giving column 2 at 120; top 50 / 38
// is about 1.32, giving row 1 at 38; the size stays 60 by 38. In the first case the right edge at
// 790 is 10 px from 800, so the panel goes flush at 740 and top 100 goes to row 3 at 114.
TEST(PanelSet, SnapPositions) {
    struct Case {
        Rect dropped;
        Rect snapped;
    } cases[] = {
        {{730, 100, 790, 138}, {740, 114, 800, 152}},  // right edge 10 px short: flush right
        {{95, 50, 155, 88}, {120, 38, 180, 76}},      // nearest grid place to the right, row 1
        {{85, 57, 145, 95}, {60, 76, 120, 114}},      // nearest grid place to the left, row 2
        {{10, 450, 70, 488}, {0, 442, 60, 480}},      // bottom edge near: flush bottom
        {{-50, -30, 10, 8}, {0, 0, 60, 38}},          // outside: back on the screen
        {{790, 200, 850, 238}, {740, 190, 800, 228}}, // past the right edge: inside again
    };
    // The dropped left edge is streamed so a failure shows which case it was.
    for (const Case& c : cases) EXPECT_EQ(SnapPanel(c.dropped, kClient), c.snapped) << c.dropped.left;
}

// The press at (30, 50) falls in NextWaypoint's frame (0, 38, 60, 76). A move of (100, 100) shifts
// the drag frame to (100, 138, 160, 176). The release at (135, 160) is (105, 110) from the press,
// giving (105, 148). That snaps to (120, 152), because 105 / 60 is about 1.75, giving column 2,
// and 148 / 38 is about 3.9, giving row 4.
TEST(PanelSet, DragMovesSnapsAndReportsTheNewLayout) {
    PanelSet s;
    s.ResetPanelLayout(kClient);
    ASSERT_EQ(s.ButtonDown({30, 50}), PanelPress::DragStarted);  // NWP
    EXPECT_TRUE(s.Dragging());
    EXPECT_TRUE(s.MouseMove({130, 150}));
    EXPECT_EQ(s.DragFrame(), (Rect{100, 138, 160, 176}));
    bool changed = false;
    // The changed flag tells the caller that the layout moved and needs storing.
    EXPECT_TRUE(s.ButtonUp({135, 160}, kClient, &changed));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(s.Dragging());
    EXPECT_EQ(s.Find(kPanelNextWaypoint)->frame, (Rect{120, 152, 180, 190}));
    // Laid out again at its new place.
    EXPECT_EQ(s.Find(kPanelNextWaypoint)->geometry.caption.left, 120);

    // With snap off, the frame moves by exactly the pointer offset of (3, 1), from (120, 152) to
    // (123, 153).
    s.snap = false;
    ASSERT_EQ(s.ButtonDown({130, 160}), PanelPress::DragStarted);
    EXPECT_TRUE(s.ButtonUp({133, 161}, kClient, &changed));
    EXPECT_EQ(s.Find(kPanelNextWaypoint)->frame, (Rect{123, 153, 183, 191}));
}

// Each stored entry reads "left top right bottom visible". Entries with four or six numbers, or a
// non-number, keep the default frame: the stacked 0, 0, 60, 38 for Track and Bearing, and row 4
// (152..190) for Eta. A key with no panel (40) is ignored.
TEST(PanelSet, StorageRoundTripAndBadEntriesKeepTheDefault) {
    SetupStore setup;
    setup.SetDefaults("/tmp", 96);
    setup.panelMove = false;
    setup.panelTransp = true;
    setup.captionColor = 0x123456;
    setup.panels[kPanelNextWaypoint] = "100 200 160 238 1";
    setup.panels[kPanelTrack] = "1 2 3 4";             // four numbers
    setup.panels[kPanelBearing] = "1 2 3 4 1 6";       // six numbers
    setup.panels[kPanelEta] = "x 2 70 40 1";           // not a number
    setup.panels[kPanelLatitude] = "300 300 360 338 1";  // shown
    setup.panels[kPanelUtc] = "5 5 5 5 0";              // zero size: minimum size, hidden
    setup.panels[40] = "0 0 60 38 1";                   // no such panel
    PanelSet s;
    s.LoadPanels(setup, kClient);
    EXPECT_FALSE(s.moveable);
    EXPECT_TRUE(s.transparent);
    EXPECT_EQ(s.captionColour, 0x123456u);
    EXPECT_EQ(s.Find(kPanelNextWaypoint)->frame, (Rect{100, 200, 160, 238}));
    EXPECT_EQ(s.Find(kPanelTrack)->frame, (Rect{0, 0, 60, 38}));
    EXPECT_EQ(s.Find(kPanelBearing)->frame, (Rect{0, 0, 60, 38}));
    EXPECT_EQ(s.Find(kPanelEta)->frame, (Rect{0, 152, 60, 190}));
    EXPECT_TRUE(s.Find(kPanelLatitude)->visible);
    // A zero-size entry keeps its top-left corner and grows to kMinPanelSide on each side; its
    // visible flag of 0 still applies.
    EXPECT_EQ(s.Find(kPanelUtc)->frame, (Rect{5, 5, 5 + kMinPanelSide, 5 + kMinPanelSide}));
    EXPECT_FALSE(s.Find(kPanelUtc)->visible);

    // SavePanels writes one entry per panel, 21 in all, with nothing for the unknown key 40, in
    // the same five-number form. Loading that output therefore reproduces every frame and visible
    // flag.
    SetupStore saved;
    s.SavePanels(saved);
    EXPECT_EQ(saved.panels.size(), 21u);
    EXPECT_EQ(saved.panels[kPanelNextWaypoint], "100 200 160 238 1");
    EXPECT_EQ(saved.panels[kPanelGroundSpeed], "0 0 60 38 1");
    EXPECT_EQ(saved.panels[kPanelLatitude], "300 300 360 338 1");
    EXPECT_EQ(saved.captionColor, 0x123456);
    EXPECT_TRUE(saved.panelTransp);
    PanelSet again;
    again.LoadPanels(saved, kClient);
    // The comparison goes by index, so both sets must list panels in the same order.
    for (size_t i = 0; i < 21; ++i) {
        EXPECT_EQ(again.Panels()[i].frame, s.Panels()[i].frame);
        EXPECT_EQ(again.Panels()[i].visible, s.Panels()[i].visible);
    }
}

// A zero, tiny or negative size all clamp to kMinPanelSide on both sides, and at that size no
// panel's value rectangle may come out with a negative width or height.
TEST(PanelSet, SizesBelowTheMinimumAreClamped) {
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{1, 5}, std::pair{-40, 19}}) {
        SetupStore setup;
        setup.SetDefaults("/tmp", 96);
        setup.panelWidth = w;
        setup.panelHeight = h;
        PanelSet s;
        s.LoadPanels(setup, kClient);
        EXPECT_EQ(s.Width(), kMinPanelSide);
        EXPECT_EQ(s.Height(), kMinPanelSide);
        for (const InfoPanel& p : s.Panels()) {
            EXPECT_GE(p.geometry.value.Width(), 0) << p.item;
            EXPECT_GE(p.geometry.value.Height(), 0) << p.item;
        }
        // Snapping divides by the size.
        EXPECT_TRUE(kClient.Contains(SnapPanel(Rect{3, 3, 3, 3}, kClient).TopLeft()));
    }
}

// At 96 dpi an 80 by 52 frame gives a caption band at y 2..21 and a value row from y 19 to the
// bottom edge. With units, the value ends at x 56 and the unit takes 56..80; without units, the
// value runs to the right edge and the unit rectangle is empty.
TEST(PanelSet, LayoutRectangles) {
    const PanelGeometry g = LayoutPanel(Rect{0, 0, 80, 52}, true, 96);
    EXPECT_EQ(g.caption, (Rect{0, 2, 80, 21}));
    EXPECT_EQ(g.value, (Rect{2, 19, 56, 52}));
    EXPECT_EQ(g.unit, (Rect{56, 19, 80, 52}));
    const PanelGeometry n = LayoutPanel(Rect{0, 0, 80, 52}, false, 96);
    EXPECT_EQ(n.value, (Rect{2, 19, 80, 52}));
    EXPECT_TRUE(n.unit.IsEmpty());
}

// Resizing to 80 by 52 keeps each panel's top-left corner: AltitudeMsl stays at left 740 and now
// reaches 820, past the client edge, while NextWaypoint keeps its top of 38 and ends at 38 + 52 =
// 90.
TEST(PanelSet, ResizeKeepsTheCorners) {
    PanelSet s;
    s.ResetPanelLayout(kClient);
    s.Resize(80, 52);
    EXPECT_EQ(s.Find(kPanelAltitudeMsl)->frame, (Rect{740, 0, 820, 52}));
    EXPECT_EQ(s.Find(kPanelNextWaypoint)->frame, (Rect{0, 38, 80, 90}));
}

// Values are keyed by panel item; the position panel also gets its own caption text.
PanelTexts SampleTexts() {
    PanelTexts t;
    t.values[kPanelGroundSpeed] = "105";
    t.values[kPanelAltitudeMsl] = "10000";
    t.positionCaption = "12 km SW";
    t.values[kPanelPosition] = "EDQD";
    return t;
}

// Expects 13 Rectangle calls, one per default-visible panel, so hidden panels such as Latitude
// draw no frame and no caption.
TEST(PanelDrawing, VisiblePanelsInListOrderWithTheirTexts) {
    PanelSet s;
    s.ResetPanelLayout(kClient);
    platform::RecordingCanvas c;
    DrawPanels(c, s, SampleTexts(), PanelUnits{1, 1, 0, 0});
    const auto frames = c.CallsStartingWith("Rectangle");
    EXPECT_EQ(frames.size(), 13u);  // the default visible panels
    const auto texts = c.CallsStartingWith("DrawText");
    auto has = [&](const std::string& piece) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& l) { return l.find(piece) != std::string::npos; });
    };
    EXPECT_TRUE(has("\"12 km SW\""));
    EXPECT_TRUE(has("\"EDQD\""));
    EXPECT_TRUE(has("\"km\n/h\""));
    EXPECT_TRUE(has("\"ALT MSL:\""));
    EXPECT_FALSE(has("\"LAT:\""));
    // The last of the GS stack is drawn last.
    size_t trk = 0, gs = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].find("\"TRK:\"") != std::string::npos) trk = i;
        if (texts[i].find("\"GS:\"") != std::string::npos) gs = i;
    }
    EXPECT_LT(trk, gs);
}

TEST(PanelDrawing, TransparentPanelsMaskTheMap) {
    PanelSet s;
    s.ResetPanelLayout(kClient);
    s.transparent = true;
    platform::RecordingCanvas c;
    DrawPanels(c, s, SampleTexts(), PanelUnits{});
    EXPECT_FALSE(c.CallsStartingWith("DrawMode And").empty());
}

// The recording canvas passes its calls on to the bitmap, so pixels can be checked: white border
// at the corner, black fill inside, and the green map untouched between the panels.
TEST(PanelDrawing, PixelsOfAnOpaquePanelAndAnOverlongValue) {
    platform::Bitmap frame(800, 480, platform::colours::kGreen);
    PanelSet s;
    s.SetSize(60, 38);
    s.ResetPanelLayout(kClient);
    platform::RecordingCanvas c({800, 480}, &frame.GetCanvas());
    DrawPanels(c, s, SampleTexts(), PanelUnits{});
    platform::Canvas& px = frame.GetCanvas();
    EXPECT_EQ(px.GetPixel({0, 0}), platform::colours::kWhite);       // border
    EXPECT_EQ(px.GetPixel({3, 36}), platform::colours::kBlack);      // fill
    EXPECT_EQ(px.GetPixel({400, 300}), platform::colours::kGreen);   // the map between
    // "10000" does not fit at the fitted size: it is drawn smaller, inside its box.
    const auto fonts = c.CallsStartingWith("Font Arial");
    ASSERT_FALSE(fonts.empty());
    const InfoPanel* msl = s.Find(kPanelAltitudeMsl);
    // Counts pixels that are not map green in the 10 px strip left of the MSL panel, over its
    // value rows; zero means the overlong text stayed inside its box.
    int yellowOrWhiteOutside = 0;
    for (int y = msl->geometry.value.top; y < msl->geometry.value.bottom; ++y)
        for (int x = msl->frame.left - 10; x < msl->frame.left; ++x)
            if (px.GetPixel({x, y}) != platform::colours::kGreen) ++yellowOrWhiteOutside;
    EXPECT_EQ(yellowOrWhiteOutside, 0);
}

// Drawing the same 3 px frame twice brings the pixels back, so a drag frame can be erased by
// drawing it again in the same place; (21, 21) lies on the border and (40, 40) inside it.
TEST(PanelDrawing, DragFrameTwiceRestoresThePicture) {
    platform::Bitmap frame(200, 100, platform::Rgb(10, 200, 30));
    DrawPanelDragFrame(frame.GetCanvas(), Rect{20, 20, 80, 58}, 3);
    EXPECT_NE(frame.GetCanvas().GetPixel({21, 21}), platform::Rgb(10, 200, 30));
    EXPECT_EQ(frame.GetCanvas().GetPixel({40, 40}), platform::Rgb(10, 200, 30));
    DrawPanelDragFrame(frame.GetCanvas(), Rect{20, 20, 80, 58}, 3);
    EXPECT_EQ(frame.GetCanvas().GetPixel({21, 21}), platform::Rgb(10, 200, 30));
}

}  // namespace
}  // namespace trelvo

namespace trelvo {
namespace {

// ApplyInfoPage calls the confirmation callback only when reset is set. The width change keeps the
// panels' corners, as Resize does, and a height of 0 clamps to kMinPanelSide.
TEST(InfoPage, LabelsValuesAndOk) {
    PanelSet s;
    s.ResetPanelLayout(kClient);
    const auto labels = InfoPageValueLabels(s);
    ASSERT_EQ(labels.size(), 21u);
    EXPECT_EQ(labels[0], "Track (TRK:)");
    EXPECT_EQ(labels[17], "Position report (POSITION)");

    InfoPageValues v = InfoPageFrom(s);
    EXPECT_EQ(v.width, 60);
    v.visible[kPanelLatitude] = true;
    v.transparent = true;
    v.width = 80;
    v.height = 0;  // below the minimum
    bool asked = false;
    ApplyInfoPage(s, v, kClient, [&] { asked = true; return true; });
    EXPECT_FALSE(asked);  // "Reset" not checked
    EXPECT_TRUE(s.Find(kPanelLatitude)->visible);
    EXPECT_TRUE(s.transparent);
    // Left 740 is kept and the width of 80 gives right 820; the height of 0 became kMinPanelSide.
    EXPECT_EQ(s.Find(kPanelAltitudeMsl)->frame, (Rect{740, 0, 820, kMinPanelSide}));

    // Reset answered No: nothing of the reset happens.
    v = InfoPageFrom(s);
    v.reset = true;
    // Declining the confirmation leaves everything as it was, so transparency stays on.
    ApplyInfoPage(s, v, kClient, [] { return false; });
    EXPECT_TRUE(s.transparent);
    // Yes: defaults and the default layout, the size kept.
    s.captionColour = 0x123456;
    v = InfoPageFrom(s);
    v.reset = true;
    ApplyInfoPage(s, v, kClient, [&] { asked = true; return true; });
    EXPECT_TRUE(asked);
    EXPECT_EQ(s.captionColour, platform::colours::kYellow);
    EXPECT_FALSE(s.transparent);
    EXPECT_FALSE(s.moveable);
    EXPECT_TRUE(s.snap);
    EXPECT_FALSE(s.Find(kPanelLatitude)->visible);
    EXPECT_EQ(s.Width(), 80);
    // The reset lays the panels out again with the kept width of 80, so the right column now
    // starts at 800 - 80 = 720.
    EXPECT_EQ(s.Find(kPanelAltitudeMsl)->frame, (Rect{720, 0, 800, kMinPanelSide}));
}

}  // namespace
}  // namespace trelvo
