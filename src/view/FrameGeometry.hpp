#pragma once
// The geometry of the frame's fixed elements, as pure functions: the heading-up rotation of the
// square surface into the map rectangle, the aircraft symbol polygon, the scale bar length and
// the compass arc circle.
#include "platform/Bitmap.hpp"
#include "platform/Canvas.hpp"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trelvo {

// Painted where the rotated square has no pixel.
inline constexpr platform::Colour kRotationOutsideColour = platform::Rgb(0, 0, 255);

// Rotates `square` (side x side, the aircraft at its centre) into `mapRect` of `frame` by
// angleDegrees (the heading-up angle), nearest neighbour. `busy` is asked every 50 rows; when
// it answers true the rotation stops early (false returned). `pause` is called at the same
// points (a device yields the processor there; a desktop passes nothing).
bool RotateIntoFrame(const platform::Bitmap& square, platform::Bitmap& frame, const platform::Rect& mapRect,
                     double angleDegrees, const std::function<bool()>& busy = {},
                     const std::function<void()>& pause = {});
// The part of the square that RotateIntoFrame reads for this map rectangle and angle: the
// rest never reaches the frame, so clearing and drawing the square can stop at it.
platform::Rect RotationReadArea(int side, const platform::Rect& mapRect, double angleDegrees);
// The same part row by row: the map rectangle turned is a parallelogram, so each row of the
// square is read in one run of columns; a slanted map reads about half of RotationReadArea.
struct RotationReadRows {
    int top = 0;                         // the square row of spans[0]
    std::vector<platform::RowSpan> spans;  // [left, right) per row; empty runs where nothing is read
    bool Contains(platform::Point p) const;
};
RotationReadRows RotationReadSpans(int side, const platform::Rect& mapRect, double angleDegrees);
// Fills those runs of `square` with `colour` before the map is drawn into it, leaving out the
// rectangles in `covered` (chart tiles about to be copied over every pixel of them).
void ClearRotationReadArea(platform::Bitmap& square, const platform::Rect& mapRect, double angleDegrees,
                           platform::Colour colour, std::span<const platform::Rect> covered = {});
// The same with the runs already made (the frame's drawing limits its copies to them too).
void ClearRotationReadArea(platform::Bitmap& square, const RotationReadRows& read, platform::Colour colour,
                           std::span<const platform::Rect> covered = {});
// The source pixel of destination pixel (x, y) of a w x h map, or nullopt when it falls
// outside the square.
std::optional<platform::Point> RotationSource(int x, int y, int w, int h, int side, double s, double c);

// Where a point of the square lands in the frame after RotateIntoFrame (the inverse of
// RotationSource, to the nearest pixel).
platform::Point SquareToFrame(platform::Point inSquare, int side, const platform::Rect& mapRect, double angleDegrees);

// PlaneSize values.
enum PlaneSymbol : int { kPlaneSmall = 0, kPlaneMedium = 1, kPlaneLarge = 2, kPlaneHeli = 3, kPlaneHaircross = 4, kPlaneCanard = 5 };

// The 14 scaled (dx, dy) pairs of a symbol at this dpi (empty for the hair cross).
std::vector<platform::Point> ScaledPlaneTable(int planeSize, int dpi);
// The 28-point polygon at (x, y), pointing up, rotated by trackDegrees about (x, y).
std::vector<platform::Point> AircraftPolygon(const std::vector<platform::Point>& table, platform::Point at,
                                             double trackDegrees);

// The scale bar: the length value (in km or nm), its pixel length and its label.
struct ScaleBar {
    double value = 0;
    int pixels = 0;
    std::string label;
};
// lonScale: ms of arc per pixel; midLatitude: ms of arc; kilometres: DistanceUnit 1.
std::optional<ScaleBar> ComputeScaleBar(double lonScale, int32_t midLatitude, bool kilometres, int dpiX);

// The compass circle of heading-up mode inside the map rectangle.
struct CompassCircle {
    platform::Point centre;
    int radius = 0;
    int gap = 0;
};
CompassCircle ComputeCompassCircle(const platform::Rect& mapRect);

}  // namespace trelvo
