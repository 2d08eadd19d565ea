/*
 * Draws traffic for the frame in two forms. The map layer turns each target's offsets east and
 * north, in metres, into pixels around the own aircraft's point, then draws an arrow along the
 * target's track, or a ring when the target has no direction. The radar inset draws the single
 * alarm target in a fixed square around a nose-up aircraft symbol. DrawTrafficTargets calls
 * TrafficPixelScale, TrafficOwnPosition and TrafficTargetPoint in that order. In heading-up moving
 * map it turns target points and arrows by the view's RotationAngle about the own position. Both
 * drawing functions set their own clip, pen, brush and font on the canvas they are given.
 */
#include "view/TrafficLayer.hpp"

#include "foundation/Geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace trelvo {

namespace {

using platform::Canvas;
using platform::Rect;
namespace colours = platform::colours;

constexpr platform::Colour kOwnAircraftColour = platform::Rgb(255, 255, 0);
// Labels start this many pixels to the right of and above the target point. The arrow's offsets
// reach 24 pixels from that point, so this keeps the text beside the symbol rather than on it.
constexpr int kLabelOffset = 30;
// The ring pen passes through ScaleToDpi, while the arrow outline uses kArrowPen unscaled.
constexpr int kRingPen = 5;
constexpr int kArrowPen = 3;
constexpr int kLabelPoints = 15;
constexpr int kInsetLabelPoints = 8;
constexpr double kPi = 3.14159265358979323846;
// The arrow, pointing up, about the target's point.
constexpr std::array<platform::Point, 6> kArrow{{{1, -24}, {16, 24}, {1, 15}, {0, 15}, {-15, 24}, {0, -24}}};

// Converts to trelvo::Point for RotatePoint and back again, so every rotation in the layers goes
// through the one geometry routine.
platform::Point RotateAbout(platform::Point p, platform::Point centre, double degrees) {
    const trelvo::Point r = RotatePoint(trelvo::Point{p.x, p.y}, trelvo::Point{centre.x, centre.y}, degrees);
    return {r.x, r.y};
}

// The text box has the fixed size of `box`, placed 30 pixels right of and 30 above `target`.
// kNoClip lets a longer label run past the box instead of being cut.
void DrawLabel(Canvas& c, platform::Point target, const std::string& text, platform::Colour colour, platform::Size box) {
    c.SetTextColour(colour);
    const Rect r{target.x + kLabelOffset, target.y - kLabelOffset, target.x + kLabelOffset + box.width,
                 target.y - kLabelOffset + box.height};
    c.DrawText(text, r, platform::text::kLeft | platform::text::kSingleLine | platform::text::kNoClip);
}

}  // namespace

// Levels 0 and below give green, 1 gives orange, and anything else gives red. For example, -1 is
// green and 5 is red.
platform::Colour AlarmColour(std::int32_t alarmLevel) {
    if (alarmLevel <= 0) return platform::Rgb(0, 255, 0);
    if (alarmLevel == 1) return platform::Rgb(255, 128, 0);
    return platform::Rgb(255, 0, 0);
}

// Measures the rhumb distance in km over 100 lonScale units east and 100 latScale units north of
// the aircraft. Pixels per metre is then 100 / metres. For example, 2 km east gives 100 / 2000 =
// 0.05 px/m.
TrafficScale TrafficPixelScale(const ViewState& s) {
    const GeoPos at = s.aircraftPos;
    const double eastKm = RhumbDistanceCourse(at.latitude, at.longitude, at.latitude,
                                              static_cast<std::int32_t>(at.longitude + 100.0 * s.lonScale));
    const double northKm = RhumbDistanceCourse(at.latitude, at.longitude,
                                               static_cast<std::int32_t>(at.latitude + 100.0 * s.latScale), at.longitude);
    TrafficScale scale;
    // A zero or negative distance leaves the scale at 0, so every target of that axis lands on the
    // own aircraft's line.
    if (eastKm > 0) scale.xPerMetre = 100.0 / (1000.0 * eastKm);
    if (northKm > 0) scale.yPerMetre = 100.0 / (1000.0 * northKm);
    return scale;
}

platform::Point TrafficOwnPosition(const ViewState& s) {
    // Heading-up moving map keeps the aircraft at the map rectangle's centre, moved down by
    // lookAhead pixels. Any other mode projects its geographic position.
    if (s.HeadingUpMovingMap()) {
        const Rect& r = s.mapRect;
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2 + static_cast<int>(s.lookAhead)};
    }
    // GeoToPixel gives a position inside the map, so the map rectangle's top-left corner is added
    // to reach surface coordinates.
    const platform::Point p = s.GeoToPixel(s.aircraftPos);
    return {p.x + s.mapRect.left, p.y + s.mapRect.top};
}

platform::Point TrafficTargetPoint(const ViewState& s, const TrafficTarget& t, const TrafficScale& scale, platform::Point own) {
    // Screen y grows downward, so metres north are subtracted. For example, with 0.05 px/m, 1000 m
    // east and 400 m north moves the point by +50 in x and -20 in y.
    const platform::Point p{static_cast<int>(own.x + t.relativeEast * scale.xPerMetre),
                  static_cast<int>(own.y - t.relativeNorth * scale.yPerMetre)};
    // In heading-up the offsets are still north-up, so the point is turned about the own position
    // by the same angle as the map.
    return s.HeadingUpMovingMap() ? RotateAbout(p, own, s.RotationAngle()) : p;
}

std::array<platform::Point, 6> TrafficArrow(platform::Point at, double rotationDegrees) {
    std::array<platform::Point, 6> arrow{};
    for (size_t i = 0; i < kArrow.size(); ++i)
        arrow[i] = RotateAbout(platform::Point{at.x + kArrow[i].x, at.y + kArrow[i].y}, at, rotationDegrees);
    return arrow;
}

void DrawTrafficTargets(Canvas& c, const ViewState& s, const std::vector<TrafficTarget>& targets, const Rect& clip,
                        int dpi) {
    // Returns before the canvas is touched, so an empty list changes neither clip nor font.
    if (targets.empty()) return;
    platform::CanvasStateSaver saver(c);
    c.SetClipRect(clip);
    const TrafficScale scale = TrafficPixelScale(s);
    const platform::Point own = TrafficOwnPosition(s);
    const double mapTurn = s.HeadingUpMovingMap() ? s.RotationAngle() : 0.0;
    c.SetFont(platform::Font::Points("Arial", kLabelPoints));
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    // The label box is measured once from a sample string and reused for every target. Labels are
    // not clipped to it.
    const platform::Size labelBox = c.TextExtent("+99X");
    for (const TrafficTarget& t : targets) {
        // The level is clamped to 2 before AlarmColour, which gives red for 2 and above in any
        // case.
        const platform::Colour colour = AlarmColour(std::min(t.alarmLevel, 2));
        const std::string label = RelativeAltitudeLabel(t.relativeVertical);
        if (!t.HasDirection()) {
            // Heard without a direction: a ring of its distance around the own aircraft.
            const int radius = static_cast<int>(t.relativeNorth * (scale.xPerMetre + scale.yPerMetre) * 0.5);
            c.SetPen(platform::Pen::Solid(colour, platform::ScaleToDpi(kRingPen, dpi)));
            c.SetBrush(platform::Brush::Null());
            c.Ellipse({own.x - radius, own.y - radius, own.x + radius, own.y + radius});
            // std::abs keeps the label on the ring's right side even when the radius comes out
            // negative.
            DrawLabel(c, platform::Point{own.x + std::abs(radius), own.y}, label, colour, labelBox);
            continue;
        }
        const platform::Point at = TrafficTargetPoint(s, t, scale, own);
        // Arrows whose point lies outside the clip rectangle are skipped. Rings are drawn
        // regardless and only clipped.
        if (!clip.Contains(at)) continue;
        // Adding the map's turn to the track keeps arrows pointing the right way when the map is
        // heading-up.
        const auto arrow = TrafficArrow(at, t.track + mapTurn);
        c.SetPen(platform::Pen::Solid(colours::kBlack, kArrowPen));
        c.SetBrush(platform::Brush::Solid(colour));
        c.Polygon(arrow);
        DrawLabel(c, at, label, colour, labelBox);
    }
}

// The square sits at the left edge with its bottom `lift` pixels above `bottom`. For example,
// bottom 600 and lift 40 give {0, 440, 120, 560}.
Rect TrafficInsetRect(int bottom, int lift) {
    const int b = bottom - lift;
    return {0, b - kTrafficInsetSide, kTrafficInsetSide, b};
}

void DrawTrafficInset(Canvas& c, const TrafficAlarm& alarm, const Rect& box, int dpi) {
    platform::CanvasStateSaver saver(c);
    // Clearing any earlier clip lets the border be drawn in full. The clip is then narrowed to the
    // box for the contents.
    c.ClearClip();
    // The border width follows the dpi. At 96 dpi it is (96+24)*2/96 = 2 px, and at 192 dpi it is
    // 4 px.
    c.SetPen(platform::Pen::Solid(colours::kWhite, (dpi + 24) * 2 / 96));
    c.SetBrush(platform::Brush::Solid(colours::kBlack));
    c.Rectangle(box);
    c.SetClipRect(box);
    const platform::Point centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};

    // The own aircraft, nose up: fuselage, wings a quarter of its length above the centre, tail.
    const int length = platform::ScaleToDpi(30, dpi);
    const int tail = platform::ScaleToDpi(15, dpi);
    c.SetPen(platform::Pen::Solid(kOwnAircraftColour, platform::ScaleToDpi(5, dpi)));
    c.Line({centre.x, centre.y - length / 2}, {centre.x, centre.y + length / 2});
    c.SetPen(platform::Pen::Solid(kOwnAircraftColour, platform::ScaleToDpi(7, dpi)));
    c.Line({centre.x - length / 2, centre.y - length / 4}, {centre.x + length / 2, centre.y - length / 4});
    c.SetPen(platform::Pen::Solid(kOwnAircraftColour, platform::ScaleToDpi(5, dpi)));
    c.Line({centre.x - tail / 2, centre.y + length / 2 - 2}, {centre.x + tail / 2, centre.y + length / 2 - 2});
    c.SetPen(platform::Pen{colours::kWhite, 1, platform::PenStyle::Dot});
    c.SetBrush(platform::Brush::Null());
    c.Ellipse({box.left + 5, box.top + 5, box.right - 5, box.bottom - 5});

    // The square spans twice the range: metres to pixels alike in both directions.
    const int range = InsetRangeMetres(alarm.relativeDistance);
    // Half the side covers the range. For example, a 1000 m range gives 60/1000 = 0.06 px/m, so a
    // target at 500 m lands 30 px from the centre.
    const double perMetre = (kTrafficInsetSide / 2.0) / range;
    // A negative distance is treated as 0 and puts the target at the centre.
    const double distance = std::max(0, alarm.relativeDistance) * perMetre;
    const platform::Colour colour = AlarmColour(std::min(alarm.alarmLevel, 2));
    // With no known bearing, 45 degrees is used only to place the height label, because a ring is
    // drawn instead of a triangle.
    int bearing = alarm.BearingKnown() ? alarm.relativeBearing : 45;
    // Moves 0 and negative bearings into 1..360. For example, -10 becomes 350; sine and cosine are
    // unchanged.
    if (bearing <= 0) bearing += 360;
    const double radians = bearing * kPi / 180.0;
    // 0 or 360 degrees puts the target straight above the centre, which is the nose, and 90
    // degrees puts it to the right.
    const platform::Point at{centre.x + static_cast<int>(distance * std::sin(radians)),
                   centre.y - static_cast<int>(distance * std::cos(radians))};
    if (alarm.BearingKnown()) {
        // The triangle is 20 px wide and 16 px high, with its base on the target point. It is only
        // drawn when that point falls inside the box, and it is filled red for an obstacle.
        if (box.Contains(at)) {
            const platform::Point triangle[3] = {{at.x, at.y - 16}, {at.x - 10, at.y}, {at.x + 10, at.y}};
            c.SetPen(platform::Pen::Solid(colour, 2));
            c.SetBrush(alarm.Obstacle() ? platform::Brush::Solid(colours::kRed) : platform::Brush::Null());
            c.Polygon(triangle);
        }
    } else {
        // With an unknown bearing the distance becomes a ring around the own aircraft instead.
        const int r = static_cast<int>(distance);
        c.SetPen(platform::Pen::Solid(colour, 3));
        c.SetBrush(platform::Brush::Null());
        c.Ellipse({centre.x - r, centre.y - r, centre.x + r, centre.y + r});
    }

    c.SetFont(platform::Font::Points("Tahoma", kInsetLabelPoints));
    c.SetTextColour(colours::kWhite);
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    const int lineHeight = c.LineHeight();
    // The range in the top corner away from the target.
    const bool rightPart = alarm.relativeBearing >= 1 && alarm.relativeBearing <= 89;
    const Rect rangeBox = rightPart ? Rect{centre.x, box.top + 2, box.right - 4, box.top + 2 + lineHeight}
                                    : Rect{box.left + 4, box.top + 2, centre.x, box.top + 2 + lineHeight};
    c.DrawText(std::to_string(range) + "m", rangeBox,
               (rightPart ? platform::text::kRight : platform::text::kLeft) | platform::text::kSingleLine);
    // The height label goes above the 45-degree point when the bearing is unknown, 30 px above the
    // triangle for a target level or above, and just below it for a target beneath.
    int labelTop;
    if (!alarm.BearingKnown())
        labelTop = at.y - 8 - lineHeight;
    else if (alarm.relativeVertical >= 0)
        labelTop = at.y - 30;
    else
        labelTop = at.y + 2;
    c.DrawText(InsetHeightLabel(alarm.relativeVertical), Rect{at.x - 40, labelTop, at.x + 40, labelTop + lineHeight},
               platform::text::kCentre | platform::text::kSingleLine);
}

}  // namespace trelvo
