/*
 * DrawAttitude paints a flight display into in.rect in a fixed order. It draws the sky and ground
 * from ComputeHorizon, the pitch ladder, the bank arc, the fixed aircraft, the speed and altitude
 * tapes through DrawTape, the load factor, the slip ball, the HSI through DrawHsi when there is
 * room, and the warnings last so they lie on top. DisplayedSpeed and DisplayedAltitudeFeet choose
 * air data when IsKnownAirData accepts it and GPS values otherwise, and the tapes show their
 * results. A CanvasStateSaver restores the canvas on return. The returned AttitudeResult carries
 * the rectangles that were laid out and whether the HSI was drawn.
 */
#include "view/AttitudeLayer.hpp"

#include "foundation/Geometry.hpp"
#include "view/HsiLayer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace trelvo {

namespace {

namespace colours = platform::colours;

constexpr platform::Colour kYellow = platform::Rgb(255, 255, 0);
constexpr platform::Colour kGreen = platform::Rgb(0, 255, 0);
constexpr platform::Colour kTapeColour = platform::Rgb(64, 64, 64);
constexpr double kKnotsToKmh = 1.852;
constexpr double kMetresToFeet = 3.2808334367;
// The speed and altitude spans are passed as the span argument of TapeMarks and TapeY for their
// tapes.
constexpr double kSpeedSpan = 60.0;
constexpr double kAltitudeSpan = 600.0;
// Below this width the small fonts are used.
constexpr int kWideDisplay = 241;
// The HSI is drawn below the horizon when this much height remains.
constexpr int kHsiMinHeight = 200;
// The tapes move down by this many pixels while AHRS diagnostics are shown, and the diagnostics
// line is drawn this far above the altitude label.
constexpr int kDiagnosticsLift = 20;

// Converts to trelvo::Point for RotatePoint and back, so the sense of rotation is RotatePoint's.
platform::Point Turn(platform::Point p, platform::Point centre, double degrees) {
    const trelvo::Point r = RotatePoint(trelvo::Point{p.x, p.y}, trelvo::Point{centre.x, centre.y}, degrees);
    return {r.x, r.y};
}

// The escapement is passed through unchanged; the pitch ladder's labels use it in tenths of a
// degree.
platform::Font Bold(int points, int escapement = 0) {
    return platform::Font::Points("Arial", points, platform::weights::kBold, escapement);
}

// The text is drawn without clipping, so a value wider than the box still shows. The pen and brush
// stay set afterwards.
void Box(platform::Canvas& c, const platform::Rect& r, const std::string& text) {
    c.SetPen(platform::Pen::Solid(colours::kWhite));
    c.SetBrush(platform::Brush::Solid(colours::kBlack));
    c.Rectangle(r);
    c.DrawText(text, r, platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine | platform::text::kNoClip);
}

// WhiteGreen maps to plain white here because DrawAttitude paints that band itself as two halves.
// The return after the switch covers values outside the enumeration.
platform::Colour BandColour(SpeedBand b) {
    switch (b) {
        case SpeedBand::White: return colours::kWhite;
        case SpeedBand::WhiteGreen: return colours::kWhite;
        case SpeedBand::Green: return kGreen;
        case SpeedBand::Yellow: return kYellow;
        case SpeedBand::Red: return colours::kRed;
    }
    return colours::kWhite;
}

// One tape: background, ticks and numbers on the side towards the horizon (inner), the value
// box with its pointer at the middle.
void DrawTape(platform::Canvas& c, const platform::Rect& tape, bool innerRight, double value, double span, int step, int labelStep,
              int tickLength, const platform::Font& scaleFont, const platform::Font& valueFont) {
    // The edge is the tape's inner column. dir points from it into the tape, so ticks grow inward
    // and labels sit between the tick ends and the outer border.
    c.FillRect(tape, kTapeColour);
    const int edge = innerRight ? tape.right - 1 : tape.left;
    const int dir = innerRight ? -1 : 1;
    c.SetPen(platform::Pen::Solid(colours::kWhite));
    c.SetFont(scaleFont);
    c.SetTextColour(colours::kWhite);
    for (const TapeMark& m : TapeMarks(tape, value, span, step, labelStep)) {
        // Unlabelled marks get half-length ticks.
        const int len = m.labelled ? tickLength : tickLength / 2;
        c.Line({edge, m.y}, {edge + dir * len, m.y});
        if (!m.labelled) continue;
        const int lineHeight = c.LineHeight();
        // The label rectangle is one line high, centred on the mark's y, and runs from the tick's
        // full-length end to the outer border.
        const platform::Rect text = innerRight ? platform::Rect{tape.left + 1, m.y - lineHeight / 2, edge - tickLength - 1, m.y + lineHeight / 2 + 1}
                                     : platform::Rect{edge + tickLength + 1, m.y - lineHeight / 2, tape.right - 1, m.y + lineHeight / 2 + 1};
        c.DrawText(std::to_string(m.value), text,
                   (innerRight ? platform::text::kRight : platform::text::kLeft) | platform::text::kVCentre | platform::text::kSingleLine);
    }
    c.SetFont(valueFont);
    const int h = c.LineHeight() + 4;
    const int mid = (tape.top + tape.bottom) / 2;
    char text[16];
    // The value is rounded half away from zero, and 16 bytes hold any int in decimal.
    std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(value)));
    // The value's box grows towards the aircraft when the large digits need more than the tape.
    const int boxWidth = std::max(tape.Width(), c.TextExtent(text).width + 8);
    // With innerRight the box is anchored at tape.left and widens to the right; otherwise it is
    // anchored at tape.right and widens to the left. Either way it widens towards the inner side.
    const platform::Rect box = innerRight ? platform::Rect{tape.left, mid - h / 2, tape.left + boxWidth, mid - h / 2 + h}
                                          : platform::Rect{tape.right - boxWidth, mid - h / 2, tape.right, mid - h / 2 + h};
    const int pointerEdge = innerRight ? box.right - 1 : box.left;
    // The pointer's half-height is a third of the box height, at least 4. For example, h = 30
    // gives 10.
    const int point = std::max(4, h / 3);
    // The pointer sticks out of the inner edge towards the aircraft.
    const platform::Point pointer[3] = {{pointerEdge, mid - point}, {pointerEdge - dir * point, mid}, {pointerEdge, mid + point}};
    // The box is drawn before the pointer so the pointer covers the box border at its base.
    Box(c, box, text);
    c.SetPen(platform::Pen::Solid(colours::kWhite));
    c.SetBrush(platform::Brush::Solid(colours::kWhite));
    c.Polygon(pointer);
}

}  // namespace

// The km/h conversion applies to either source. For example, 100 knots shows as 185.2.
double DisplayedSpeed(const AttitudeInput& in) {
    const double knots = IsKnownAirData(in.attitude.airspeed) ? in.attitude.airspeed : in.groundSpeedKnots;
    return in.kmh ? knots * kKnotsToKmh : knots;
}

// A known baro altitude is returned as it is. A GPS altitude of 1000 m becomes about 3280.8 ft.
double DisplayedAltitudeFeet(const AttitudeInput& in) {
    if (IsKnownAirData(in.attitude.baroAltitude)) return in.attitude.baroAltitude;
    return in.gpsAltitudeMetres * kMetresToFeet;
}

AttitudeResult DrawAttitude(platform::Canvas& c, const AttitudeInput& in) {
    AttitudeResult result;
    const platform::Rect r = in.rect;
    // An empty rectangle returns the default result with nothing drawn and hsiDrawn false.
    if (r.Width() <= 0 || r.Height() <= 0) return result;
    platform::CanvasStateSaver saver(c);
    const int dpi = in.dpi;
    const AttitudeState& a = in.attitude;
    const bool wide = r.Width() >= kWideDisplay;
    const platform::Font scaleFont = Bold(wide ? 14 : 12);
    const platform::Font valueFont = Bold(wide ? 26 : 16);
    // The trims are applied before anything uses bank or pitch: the roll trim minus roll,
    // normalised, and the pitch trim plus pitch.
    const double bank = NormalisedBank(a.rollTrim - a.roll);
    const double pitch = a.pitchTrim + a.pitch;
    // This is 5 pixels per degree at 96 dpi and 10 at 192 dpi.
    const double pixelsPerDegree = 5.0 * dpi / 96.0;

    // The horizon area: as high as the display is wide at most, leaving a strip for the slip
    // ball; what remains below is black (and holds the HSI when there is room).
    const int ballRadius = platform::ScaleToDpi(6, dpi);
    const int ballStrip = 2 * ballRadius + 6;
    // For example, r of 300 x 500 at 96 dpi gives ballStrip 18 and areaHeight min(482, 300) = 300.
    // The max keeps it at 0 or above on very short displays.
    const int areaHeight = std::max(0, std::min(r.Height() - ballStrip, r.Width()));
    const platform::Rect area{r.left, r.top, r.right, r.top + areaHeight};
    result.horizonArea = area;
    c.FillRect({r.left, area.bottom, r.right, r.bottom}, colours::kBlack);
    const platform::Point centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};

    // Everything up to the slip ball is clipped to the horizon area; ClearClip lifts the clip
    // before the ball and the HSI.
    c.SetClipRect(area);
    const Horizon horizon = ComputeHorizon(area, bank, pitch, pixelsPerDegree);
    // The whole area is filled with the background colour ComputeHorizon reports, and its polygon
    // is painted in the other colour.
    c.FillRect(area, horizon.skyIsBackground ? kSkyColour : kGroundColour);
    if (!horizon.polygon.empty()) {
        const platform::Colour polygonColour = horizon.skyIsBackground ? kGroundColour : kSkyColour;
        c.SetPen(platform::Pen::Solid(polygonColour));
        c.SetBrush(platform::Brush::Solid(polygonColour));
        c.Polygon(horizon.polygon);
    }

    // Pitch ladder, its numbers turned with the bank.
    c.SetPen(platform::Pen::Solid(colours::kWhite));
    c.SetTextColour(colours::kWhite);
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    c.SetTextAlign(platform::textalign::kCentre | platform::textalign::kBaseline);
    // The escapement is 720 − bank taken modulo 360, in tenths of a degree, which stays positive
    // for banks above −360. For example, bank 30 gives 330 and then 3300. The baseline-centre
    // alignment makes each TextOut point the middle of the label's baseline.
    const int escapement = static_cast<int>(std::lround(std::fmod(720.0 - bank, 360.0) * 10));
    c.SetFont(Bold(wide ? 14 : 12, escapement));
    const int labelGap = platform::ScaleToDpi(14, dpi);
    // bs and bc are the sine and cosine of bank in radians; acos(−1) is π.
    const double bs = std::sin(bank * std::acos(-1.0) / 180.0);
    const double bc = std::cos(bank * std::acos(-1.0) / 180.0);
    for (const LadderRung& rung : PitchLadder(centre, bank, pitch, pixelsPerDegree, platform::ScaleToDpi(40, dpi),
                                              platform::ScaleToDpi(20, dpi))) {
        c.Line(rung.left, rung.right);
        if (!rung.labelled) continue;
        // Rungs above and below the horizon show the same unsigned number.
        const std::string label = std::to_string(std::abs(rung.degrees));
        // Beyond each end along the rung, the text's middle on the line.
        const int lift = c.LineHeight() / 3;
        // Each label point is moved labelGap outward along the rung's direction (bc, bs), then
        // lift across it along (−bs, bc). This sets the baseline low enough that the text's middle
        // sits on the rung's line.
        const platform::Point ends[2] = {
            {static_cast<int>(std::lround(rung.left.x - labelGap * bc - lift * bs)), static_cast<int>(std::lround(rung.left.y - labelGap * bs + lift * bc))},
            {static_cast<int>(std::lround(rung.right.x + labelGap * bc - lift * bs)), static_cast<int>(std::lround(rung.right.y + labelGap * bs + lift * bc))}};
        for (const platform::Point& at : ends) c.TextOut(at, label);
    }
    // The alignment goes back to left/top for the load-factor TextOut calls below.
    c.SetTextAlign(platform::textalign::kLeft | platform::textalign::kTop);

    // Bank scale: an arc from -45 to +45 degrees with marks, and the pointer turned by the bank.
    const int arcRadius = std::max(10, std::min(area.Width() / 3, area.Height() / 2 - platform::ScaleToDpi(20, dpi)));
    {
        std::vector<platform::Point> arc;
        // Nineteen points, one every 5 degrees from −45 to 45, approximate the arc.
        for (int deg = -45; deg <= 45; deg += 5) arc.push_back(Turn({centre.x, centre.y - arcRadius}, centre, deg));
        c.SetPen(platform::Pen::Solid(colours::kWhite, std::max(1, platform::ScaleToDpi(2, dpi))));
        c.Polyline(arc);
        std::vector<platform::Point> marks;
        // Each degree adds a start and end point for Segments. The two 45-degree marks are longer
        // (15 against 8 before scaling).
        for (int deg : {-45, -40, -30, -20, -10, 0, 10, 20, 30, 40, 45}) {
            const int len = platform::ScaleToDpi(std::abs(deg) == 45 ? 15 : 8, dpi);
            marks.push_back(Turn({centre.x, centre.y - arcRadius}, centre, deg));
            marks.push_back(Turn({centre.x, centre.y - arcRadius - len}, centre, deg));
        }
        c.Segments(marks);
        const int tw = platform::ScaleToDpi(7, dpi);
        // The triangle's apex sits one pixel inside the top of the arc and its base lies 2 * tw
        // lower. Rotating it about the centre by the bank moves it along the arc.
        platform::Point pointer[3] = {{centre.x, centre.y - arcRadius + 1},
                            {centre.x - tw, centre.y - arcRadius + 2 * tw},
                            {centre.x + tw, centre.y - arcRadius + 2 * tw}};
        for (platform::Point& p : pointer) p = Turn(p, centre, bank);
        c.SetPen(platform::Pen::Solid(colours::kWhite));
        c.SetBrush(platform::Brush::Solid(colours::kWhite));
        c.Polygon(pointer);
    }

    // The fixed aircraft.
    {
        // The null brush leaves the ring hollow. The wings run from the ring outward, and the fin
        // rises from the ring's top to twice the ring radius.
        const int pen = platform::ScaleToDpi(3, dpi);
        const int ring = platform::ScaleToDpi(8, dpi);
        const int wing = platform::ScaleToDpi(40, dpi);
        c.SetPen(platform::Pen::Solid(kYellow, pen));
        c.SetBrush(platform::Brush::Null());
        c.Ellipse({centre.x - ring, centre.y - ring, centre.x + ring, centre.y + ring});
        const platform::Point wings[6] = {{centre.x - wing, centre.y}, {centre.x - ring, centre.y},
                                {centre.x + ring, centre.y}, {centre.x + wing, centre.y},
                                {centre.x, centre.y - ring}, {centre.x, centre.y - 2 * ring}};
        c.Segments(wings);
    }

    // The tapes: sized by the widths of "999" and "9999" in the scale font.
    c.SetFont(scaleFont);
    c.SetTextColour(colours::kWhite);
    const int lineHeight = c.LineHeight();
    const int tick = platform::ScaleToDpi(8, dpi);
    const int band = platform::ScaleToDpi(6, dpi);
    // The speed tape holds a three-digit label, a tick and the band strip; the altitude tape holds
    // four digits and a tick. The QNH and vertical-speed boxes are at least wide enough for "-9999
    // fpm".
    const int speedWidth = c.TextExtent("999").width + tick + band + 6;
    const int altitudeWidth = c.TextExtent("9999").width + tick + 6;
    const int boxWidth = std::max(altitudeWidth, c.TextExtent("-9999 fpm").width + 6);
    const int boxHeight = lineHeight + 4;
    // One line plus 4 pixels is left above the tapes for their labels.
    const int top = area.top + lineHeight + 4 + (in.showAhrsParams ? kDiagnosticsLift : 0);

    // Speed tape (left) with its bands at the inner edge.
    const double speed = DisplayedSpeed(in);
    // The bottom leaves one line for the unit label below the tape.
    const platform::Rect speedTape{area.left + 2, top, area.left + 2 + speedWidth, area.bottom - lineHeight - 4};
    result.speedTape = speedTape;
    // A tape is drawn only when it is taller than two value boxes. Its rectangle is still returned
    // in the result when it is not drawn.
    if (speedTape.Height() > 2 * boxHeight) {
        // The band strip takes the tape's inner (right) edge, and the scale gets the rest.
        const platform::Rect scale{speedTape.left, speedTape.top, speedTape.right - band, speedTape.bottom};
        DrawTape(c, scale, true, speed, kSpeedSpan, 5, 10, tick, scaleFont, valueFont);
        SpeedMarks marks = in.marks;
        if (in.kmh) {
            // The marks are converted on the copy, so in.marks stays in knots.
            for (double* m : {&marks.stall, &marks.stall1, &marks.vf, &marks.vno, &marks.vne}) *m *= kKnotsToKmh;
        }
        // The strip is first filled grey so speeds outside every band show tape colour.
        c.FillRect({scale.right, speedTape.top, speedTape.right, speedTape.bottom}, kTapeColour);
        for (const SpeedBandRange& b : SpeedBands(marks)) {
            // The upper speed b.to gives the upper y. Both ends are clamped to the tape, so a band
            // wholly off one end collapses and is skipped.
            const int y1 = static_cast<int>(std::clamp(TapeY(speedTape, b.to, speed, kSpeedSpan), double(speedTape.top), double(speedTape.bottom)));
            const int y2 = static_cast<int>(std::clamp(TapeY(speedTape, b.from, speed, kSpeedSpan), double(speedTape.top), double(speedTape.bottom)));
            if (y2 <= y1) continue;
            if (b.band == SpeedBand::WhiteGreen) {
                // The white half lies next to the scale and the green half at the inner edge.
                c.FillRect({scale.right, y1, scale.right + band / 2, y2}, colours::kWhite);
                c.FillRect({scale.right + band / 2, y1, speedTape.right, y2}, kGreen);
            } else {
                c.FillRect({scale.right, y1, speedTape.right, y2}, BandColour(b.band));
            }
        }
        c.SetFont(scaleFont);
        c.SetTextColour(colours::kWhite);
        const unsigned centred = platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine | platform::text::kNoClip;
        // The label matches the source DisplayedSpeed chose.
        c.DrawText(IsKnownAirData(a.airspeed) ? "IAS" : "GS", {speedTape.left, speedTape.top - lineHeight - 2, speedTape.right, speedTape.top - 2}, centred);
        c.DrawText(in.kmh ? "km/h" : "knots", {speedTape.left, speedTape.bottom + 2, speedTape.right, speedTape.bottom + lineHeight + 2}, centred);
    }

    // Altitude tape (right), the QNH and vertical speed boxes under it.
    const double altitude = DisplayedAltitudeFeet(in);
    // The bottom leaves room for the two boxes and their gaps. qnhBox starts 2 below, and the
    // vertical-speed box ends at altitudeTape.bottom + 2 * boxHeight + 4, which is exactly
    // area.bottom.
    const platform::Rect altitudeTape{area.right - 2 - altitudeWidth, top, area.right - 2, area.bottom - 2 * boxHeight - 4};
    result.altitudeTape = altitudeTape;
    // The returned rectangle covers the area's full height, from whichever of the tape and the
    // boxes reaches further left to the area's right edge.
    result.altimeterRect = {std::min(altitudeTape.left, area.right - 2 - boxWidth), area.top, area.right, area.bottom};
    if (altitudeTape.Height() > 2 * boxHeight) {
        DrawTape(c, altitudeTape, false, altitude, kAltitudeSpan, 50, 100, tick, scaleFont, valueFont);
        c.SetFont(scaleFont);
        c.SetTextColour(colours::kWhite);
        const unsigned centred = platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine | platform::text::kNoClip;
        const platform::Rect label{altitudeTape.left, altitudeTape.top - lineHeight - 2, altitudeTape.right, altitudeTape.top - 2};
        c.DrawText(IsKnownAirData(a.baroAltitude) ? "ALT" : "GPSALT", label, centred);
        // The diagnostics need both the setting and a running filter. They go kDiagnosticsLift
        // above the label, into the space reserved by top.
        if (in.showAhrsParams && in.filter) {
            char diag[48];
            std::snprintf(diag, sizeof diag, "%d,%d,%d", in.filter->accelerationDeviation, in.filter->yawChangeIndex,
                          in.filter->pitchDiagnostic);
            c.DrawText(diag, label.Offset(0, -kDiagnosticsLift), centred);
        }
        char text[32];
        const platform::Rect qnhBox{area.right - 2 - boxWidth, altitudeTape.bottom + 2, area.right - 2, altitudeTape.bottom + 2 + boxHeight};
        // For example, a QNH of 1013.25 shows as 1013.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(in.qnh)));
        Box(c, qnhBox, text);
        if (IsKnownAirData(a.verticalSpeed))
            std::snprintf(text, sizeof text, "%d fpm", a.verticalSpeed);
        else
            std::snprintf(text, sizeof text, "--- fpm");
        Box(c, qnhBox.Offset(0, boxHeight + 2), text);
    }

    // Load factor, bottom left beside the speed tape.
    {
        char now[16], high[16], low[16];
        // The sign is always printed with one decimal, for example "+1.0". The maximum and minimum
        // get a "g" suffix.
        std::snprintf(now, sizeof now, "%+3.1f", a.gLoad);
        std::snprintf(high, sizeof high, "%+3.1f g", a.gLoadMax);
        std::snprintf(low, sizeof low, "%+3.1f g", a.gLoadMin);
        c.SetFont(scaleFont);
        c.SetTextColour(colours::kWhite);
        // This uses speedTape's rectangle even when the tape was not drawn. Three lines end 4
        // pixels above the area's bottom.
        const int x = speedTape.right + platform::ScaleToDpi(6, dpi);
        int y = area.bottom - 3 * lineHeight - 4;
        for (const char* t : {now, high, low}) {
            c.TextOut({x, y}, t);
            y += lineHeight;
        }
    }

    // The text is drawn over the bottom line of the horizon area, after the load factor.
    if (in.simulated) {
        c.SetFont(scaleFont);
        c.SetTextColour(kYellow);
        c.DrawText("SIMULATED", {area.left, area.bottom - lineHeight - 4, area.right, area.bottom - 2},
                   platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
    }

    // The slip ball below the horizon area.
    c.ClearClip();
    {
        const int reach = platform::ScaleToDpi(60, dpi);
        // The offset is lateralG times four times reach, truncated toward zero and clamped to
        // ±reach. A non-finite value centres the ball. For example, at 96 dpi (reach 60), 0.1 g
        // gives 24 px and 0.25 g reaches the limit.
        const double raw = std::trunc(a.lateralG * reach * 4.0);
        const int offset = static_cast<int>(std::clamp(std::isfinite(raw) ? raw : 0.0, double(-reach), double(reach)));
        const platform::Point ball{centre.x + offset, area.bottom + ballStrip / 2};
        // The ball turns sky-coloured only while diagnostics are shown and the filter reports
        // unsteady flight.
        const bool unsteady = in.showAhrsParams && in.filter && !in.filter->steadyFlight;
        const platform::Colour colour = unsteady ? kSkyColour : colours::kWhite;
        c.SetPen(platform::Pen::Solid(colour));
        c.SetBrush(platform::Brush::Solid(colour));
        c.Ellipse({ball.x - ballRadius, ball.y - ballRadius, ball.x + ballRadius, ball.y + ballRadius});
    }

    // The HSI below, when there is room.
    const platform::Rect below{r.left, area.bottom + ballStrip, r.right, r.bottom};
    // The HSI gets everything below the ball strip when at least 200 pixels remain. Its heading
    // falls back to the GPS track.
    if (below.Height() >= kHsiMinHeight) {
        HsiInput hsi;
        hsi.rect = below;
        hsi.dpi = dpi;
        hsi.belowAttitude = true;
        hsi.heading = IsKnownAirData(a.heading) ? a.heading : in.gpsTrack;
        hsi.bearing = in.bearing;
        hsi.legCourse = in.legCourse;
        DrawHsi(c, hsi);
        result.hsiDrawn = true;
    }

    // The warnings over everything.
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    // The warning appears when no attitude has arrived for more than 30 ticks, no reset is pending
    // and the position is not simulated. It is centred over the whole rectangle.
    if (!in.positionSimulated && a.ticksSinceAttitude > 30 && a.gyroResetPending == 0) {
        c.SetFont(platform::Font::Points("Arial", 50));
        c.SetTextColour(colours::kRed);
        c.DrawText("?GYRO?", r, platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
    }
    // This and "?GYRO?" are mutually exclusive because of the pending check. Without kSingleLine,
    // the "\n" breaks the text into two lines starting 100 pixels above the centre.
    if (a.gyroResetPending != 0) {
        c.SetFont(platform::Font::Points("Arial", 14));
        c.SetTextColour(colours::kRed);
        c.DrawText("Calibration: Keep Aircraft\nstraight and level !", {r.left, centre.y - 100, r.right, r.bottom},
                   platform::text::kCentre);
    }
    return result;
}

}  // namespace trelvo
