/*
 * Keeps the moving map's geometry. Layout splits the client area into map and instrument
 * rectangles and derives the sizes. ComputeExtent then turns the centre and the two scales (ms of
 * arc per pixel) into the geographic extent that GeoToPixel and PixelToGeo project against; in
 * moving mode that centre is the aircraft position pushed along the centre bearing. Every zoom
 * path ends in ClampScales, so the extent stays within the globe and no finer than kMinScale.
 * Move, DragBy and FlingTick recompute the extent themselves, but the scale setters only change
 * scales, so callers must call ComputeExtent or Layout before projecting again.
 */
#include "view/ViewState.hpp"

#include "foundation/Geometry.hpp"
#include "foundation/Rounding.hpp"

#include <algorithm>
#include <cmath>

namespace trelvo {

namespace {

// Rounds half up, then caps the magnitude at kPixelLimit, so a point far off the view still yields
// a drawable coordinate; e.g. 1e9 becomes 4000000.
int32_t SaturatePixel(double v) {
    const int32_t p = RoundHalfUpTruncate(v);
    return std::clamp(p, -kPixelLimit, kPixelLimit);
}

// Scale computations divide by the map size: a minimised window or a view before its first
// layout has none, so they count it as one pixel.
int AtLeastOne(int v) { return v > 0 ? v : 1; }

}  // namespace

// The threshold is on the whole client height, before any bar is removed: 400 takes the smaller
// bar off, 401 the larger.
BarSize SecondBarSize(int clientHeight) {
    return clientHeight < 401 ? BarSize{66, 34} : BarSize{76, 53};
}

// Pixels times ms of arc per pixel, rounded half up; e.g. 100 pixels at 2272.72 gives 227272.
int32_t PixelsToArc(double pixels, double scale) { return RoundHalfUpTruncate(pixels * scale); }

ViewState::ViewState() { Reset(GeoPos{}); }

void ViewState::Reset(GeoPos start) {
    // ZoomOptMode 0 starts at twice the arc per pixel, while the overview scales always start
    // undoubled.
    const double f = settings.zoomOptMode == 0 ? 2.0 : 1.0;
    latScale = kInitialLatScale * f;
    lonScale = kInitialLonScale * f;
    overviewLatScale = kInitialLatScale;
    overviewLonScale = kInitialLonScale;
    zoomFactor = 1.0;
    mapCentre = start;
    aircraftPos = start;
    mode = MovingMap;
    headingUp = false;
    lookAhead = 0;
    zoomButtonsHidden = true;
    selectedChartLabel = -1;
}

// x grows east from the extent's west edge and y grows south from the north edge, so a point on
// viewExtent.bottom gets y 0; the result is not limited to the map rectangle.
platform::Point ViewState::GeoToPixel(GeoPos pos) const {
    const double x = (static_cast<double>(pos.longitude) - viewExtent.left) / lonScale;
    // North is the numeric bottom of the normalised extent.
    const double y = (static_cast<double>(viewExtent.bottom) - pos.latitude) / latScale;
    return {SaturatePixel(x), SaturatePixel(y)};
}

GeoPos ViewState::PixelToGeo(int x, int y) const {
    // Inverse of GeoToPixel up to rounding, summed in 64 bits because an edge plus a large arc can
    // exceed 32 bits.
    const int64_t lat = int64_t(viewExtent.bottom) - PixelsToArc(y, latScale);
    const int64_t lon = int64_t(viewExtent.left) + PixelsToArc(x, lonScale);
    auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return GeoPos{clamp32(lat), clamp32(lon)};
}

void ViewState::Layout(const platform::Rect& client, bool secondBarShown, int dpiY) {
    platform::Rect r = client;
    if (secondBarShown) {
        const BarSize bar = SecondBarSize(client.Height());
        r.right -= bar.width;
        r.bottom -= bar.height;
    }
    pfdRect = {};
    // The instrument area (pfdRect) exists only in moving-map mode with a map layer and a horizon
    // or HSI enabled; otherwise it stays empty.
    const bool mapShown = settings.showMap || settings.terrainMap;
    if (mode == MovingMap && mapShown && (settings.showHorizont || settings.hsiOn)) {
        // Portrait: the lower half becomes the instrument area and the map keeps the upper half.
        if (r.Width() < r.Height()) {
            pfdRect = {r.left, r.top + r.Height() / 2, r.right, r.bottom};
            r.bottom = r.top + r.Height() / 2;
        } else {
            const int right = r.left + r.Width() / 2;
            // Rounds the split down to a multiple of 8; the double modulo also rounds a negative
            // value down, e.g. 203 gives 200 and -3 gives -8.
            r.right = right - (right % 8 + 8) % 8;
            // The instrument area runs from the map's new right edge to the client's right edge
            // less the bar, the same edge r had before halving.
            pfdRect = {r.right, r.top, client.right - (secondBarShown ? SecondBarSize(client.Height()).width : 0),
                       r.bottom};
        }
    }
    // A bar larger than the client would otherwise leave a negative map size.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    mapRect = r;
    mapWidth = r.Width();
    mapHeight = r.Height();
    // A square of 1.5 times the longer side exceeds the map's diagonal (at most 1.414 times it),
    // so it covers the map at any rotation; e.g. 480×272 gives 720.
    rotationSize = std::max(mapWidth, mapHeight) * 3 / 2;
    if (rotationSize <= 0) rotationSize = kInitialRotationSize;

    // An active look-ahead is re-derived for the new size at 35 % of the shorter side, without the
    // airspace-panel deduction ToggleLookAhead makes.
    if (lookAhead != 0) lookAhead = 0.35 * std::min(mapWidth, mapHeight);

    // Zoom buttons are squares of min(height/8, width/6), e.g. 480×272 gives min(34, 80) = 34,
    // placed in the bottom corners 30 DPI-scaled pixels above the map bottom, 8 more while shown.
    const int e = std::min(mapHeight / 8, mapWidth / 6);
    int bottom = mapRect.bottom - platform::ScaleToDpi(30, dpiY);
    if (!zoomButtonsHidden) bottom -= platform::ScaleToDpi(8, dpiY);
    zoomButtonPlus = {mapRect.right - e, bottom - e, mapRect.right, bottom};
    zoomButtonMinus = {mapRect.left, bottom - e, mapRect.left + e, bottom};
    mapRectCentre = mapRect.Centre();

    // The extent depends on the new cover size, so it comes last.
    ComputeExtent();
}

int ViewState::CoverWidth() const { return HeadingUpMovingMap() ? rotationSize : mapWidth; }
int ViewState::CoverHeight() const { return HeadingUpMovingMap() ? rotationSize : mapHeight; }

bool ViewState::CourseUp() const {
    if (!headingUp || !legCourse) return false;
    // The raw difference does not wrap at 0/360: track 355 and course 5 differ by 350, so
    // course-up does not apply.
    return std::fabs(*legCourse - aircraftTrack) < kCourseUpTolerance && !settings.showRubberband && lookAhead == 0;
}

double ViewState::CentreBearing() const { return CourseUp() ? *legCourse : static_cast<double>(aircraftTrack); }

// Rotating by 360 minus the bearing brings the bearing to the top; e.g. bearing 90 gives 270.
double ViewState::RotationAngle() const { return 360.0 - CentreBearing(); }

void ViewState::ComputeExtent() {
    const int width = std::max(0, CoverWidth());
    const int height = std::max(0, CoverHeight());
    if (mode == MovingMap) {
        // Look-ahead pixels become km through latScale; the distance flown during draw time plus
        // GPS latency is subtracted, e.g. 100 kn with 2 s latency and no draw time gives 100 × 2 ×
        // 0.000514 ≈ 0.103 km.
        const double distanceAhead = lookAhead * latScale * kKmPerMasLatitude;
        const double latencyDistance = (drawTime + settings.gpsLatency) * groundSpeed * kKnotSecondsToKm;
        const double d = distanceAhead - latencyDistance;
        mapCentre = RhumbDestination(aircraftPos, CentreBearing(), d);
    }
    // The arc spans follow the cover size, i.e. the rotation square in heading-up mode, so the
    // rotated frame stays covered.
    const int32_t a = PixelsToArc(width, lonScale);
    const int32_t b = PixelsToArc(height, latScale);
    // In 64 bits, then saturated: a centre near a pole or the date line with the widest
    // extent must not wrap.
    auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // min and max put the south edge in top and the north edge in bottom, as viewExtent expects.
    const int64_t north = int64_t(mapCentre.latitude) + b / 2;
    const int64_t south = north - b;
    const int64_t west = int64_t(mapCentre.longitude) - a / 2;
    const int64_t east = west + a;
    viewExtent = GeoRect{clamp32(west), clamp32(std::min(north, south)), clamp32(east),
                         clamp32(std::max(north, south))};
}

// Non-positive, NaN or infinite scales reset to the initial ones. If h·latScale is twice
// kMaxLatExtentMas, both scales and zoomFactor halve. Then if the finer scale is below kMinScale
// both grow by the same factor, e.g. 0.5 and 0.8 become 1.0 and 1.6, so the ratio is kept.
void ViewState::ClampScales() {
    const double w = AtLeastOne(mapWidth);
    const double h = AtLeastOne(mapHeight);
    if (!(latScale > 0) || !std::isfinite(latScale)) latScale = kInitialLatScale;
    if (!(lonScale > 0) || !std::isfinite(lonScale)) lonScale = kInitialLonScale;
    // Too wide: shrink both so the larger overshoot fits; too fine: grow both.
    double shrink = std::max(latScale * h / kMaxLatExtentMas, lonScale * w / kMaxLonExtentMas);
    if (shrink > 1.0) {
        latScale /= shrink;
        lonScale /= shrink;
        zoomFactor /= shrink;
    }
    const double grow = kMinScale / std::min(latScale, lonScale);
    if (grow > 1.0) {
        latScale *= grow;
        lonScale *= grow;
        zoomFactor *= grow;
    }
}

// A factor above 1 zooms out. The overview scales follow only for a negative mark, so zooming an
// approach chart leaves them as they were; the extent is not recomputed here.
void ViewState::ScaleBy(double factor, int approachChartMark) {
    latScale *= factor;
    lonScale *= factor;
    zoomFactor *= factor;
    ClampScales();
    if (approachChartMark < 0) {
        overviewLatScale = latScale;
        overviewLonScale = lonScale;
    }
    mapChanged = true;
}

void ViewState::ZoomIn(int approachChartMark) {
    // ZoomStep 100 gives factor 1/2 here and 2 in ZoomOut, so one step in and one out cancel
    // unless clamping intervened.
    ScaleBy(1.0 / (1.0 + settings.zoomStep * 0.01), approachChartMark);
}

void ViewState::ZoomOut(int approachChartMark) { ScaleBy(1.0 + settings.zoomStep * 0.01, approachChartMark); }

namespace {
constexpr double kTerrainLatCellsPerPixel = 3.0;
constexpr double kTerrainLonCellsPerPixel = 4.5;
}  // namespace

// Terrain cell sizes replace the sheet or default scales, including the doubling; e.g. cell height
// 100 gives latScale 300.
void ViewState::SetNativeScale(const MapSheet* sheet, double terrainCellHeight, double terrainCellWidth) {
    if (sheet != nullptr && sheet->latMsPerPixel > 0 && sheet->longMsPerPixel > 0) {
        latScale = sheet->latMsPerPixel;
        lonScale = sheet->longMsPerPixel;
    } else {
        latScale = kNativeDefaultLatScale;
        lonScale = kNativeDefaultLonScale;
    }
    if (settings.zoomOptMode == 0) {
        latScale *= 2.0;
        lonScale *= 2.0;
    }
    if (terrainCellHeight > 0 && terrainCellWidth > 0) {
        latScale = terrainCellHeight * kTerrainLatCellsPerPixel;
        lonScale = terrainCellWidth * kTerrainLonCellsPerPixel;
    }
    zoomFactor = 1.0;
    ClampScales();
    // Set again after clamping, so the native scale counts as zoom 1 even when ClampScales
    // adjusted it.
    zoomFactor = 1.0;
}

bool ViewState::Move(MoveDirection direction) {
    // Only the static map moves, because in moving mode ComputeExtent overwrites the centre from
    // the aircraft.
    if (mode != StaticMap) return false;
    // The step is a fraction of the map side: MoveStep 50 moves by half the height or width.
    const double step = settings.moveStep * 0.01;
    auto add = [](int32_t v, int64_t d) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) + d, INT32_MIN, INT32_MAX));
    };
    switch (direction) {
        case MoveDirection::North: mapCentre.latitude = add(mapCentre.latitude, PixelsToArc(mapHeight, latScale * step)); break;
        case MoveDirection::South: mapCentre.latitude = add(mapCentre.latitude, -int64_t(PixelsToArc(mapHeight, latScale * step))); break;
        case MoveDirection::East: mapCentre.longitude = add(mapCentre.longitude, PixelsToArc(mapWidth, lonScale * step)); break;
        case MoveDirection::West: mapCentre.longitude = add(mapCentre.longitude, -int64_t(PixelsToArc(mapWidth, lonScale * step))); break;
    }
    mapChanged = true;
    ComputeExtent();
    return true;
}

// Same step as Move, but applied to any position without changing the view; longitude wraps across
// ±kMaxLongitudeMas and latitude is clamped to the poles.
GeoPos ViewState::MovedByStep(GeoPos pos, MoveDirection direction) const {
    const double step = settings.moveStep * 0.01;
    int64_t lat = pos.latitude, lon = pos.longitude;
    switch (direction) {
        case MoveDirection::North: lat += PixelsToArc(mapHeight, latScale * step); break;
        case MoveDirection::South: lat -= PixelsToArc(mapHeight, latScale * step); break;
        case MoveDirection::East: lon += PixelsToArc(mapWidth, lonScale * step); break;
        case MoveDirection::West: lon -= PixelsToArc(mapWidth, lonScale * step); break;
    }
    // Across the date line the longitude comes round from the other side.
    if (lon > kMaxLongitudeMas) lon -= 2 * int64_t(kMaxLongitudeMas);
    if (lon < -kMaxLongitudeMas) lon += 2 * int64_t(kMaxLongitudeMas);
    return GeoPos{static_cast<int32_t>(std::clamp<int64_t>(lat, -kMaxLatitudeMas, kMaxLatitudeMas)),
                  static_cast<int32_t>(lon)};
}

// Positive dy moves the centre north and positive dx moves it west, so the map follows the
// pointer; only latitude is limited to the poles.
void ViewState::DragBy(int dx, int dy) {
    const int64_t lat = int64_t(mapCentre.latitude) + PixelsToArc(dy, latScale);
    const int64_t lon = int64_t(mapCentre.longitude) - PixelsToArc(dx, lonScale);
    mapCentre.latitude = static_cast<int32_t>(std::clamp<int64_t>(lat, -kMaxLatitudeMas, kMaxLatitudeMas));
    mapCentre.longitude = static_cast<int32_t>(std::clamp<int64_t>(lon, INT32_MIN, INT32_MAX));
    mapChanged = true;
    ComputeExtent();
}

// Needs a nonzero IpFaktor and a jump above half the shorter side on either axis, e.g. over 136 px
// for 480×272; the velocity is the jump times IpFaktor.
bool ViewState::StartFling(int dx, int dy) {
    const int half = std::min(mapWidth, mapHeight) / 2;
    if (settings.ipFaktor == 0 || (std::abs(dx) <= half && std::abs(dy) <= half)) return false;
    flingVelocity = {TruncateToInt32(dx * settings.ipFaktor), TruncateToInt32(dy * settings.ipFaktor)};
    return true;
}

// Each tick halves before dragging: a start of 200 drags 100, 50, 25, 12 and 6, then stops at 3.
bool ViewState::FlingTick() {
    flingVelocity.x /= 2;
    flingVelocity.y /= 2;
    if (std::abs(flingVelocity.x) > kFlingStopPixels || std::abs(flingVelocity.y) > kFlingStopPixels) {
        DragBy(flingVelocity.x, flingVelocity.y);
        return true;
    }
    flingVelocity = {};
    return false;
}

bool ViewState::SetMode(int newMode) {
    if (newMode == mode) return false;
    mode = newMode;
    return true;
}

// Turning on: 35 % of the shorter side, less twice the panel height when north-up with the
// airspace section; e.g. 272 gives 95.2 - 76 = 19.2. A result of 0 or below leaves look-ahead off
// and returns false.
bool ViewState::ToggleLookAhead() {
    if (lookAhead == 0) {
        lookAhead = 0.35 * std::min(mapWidth, mapHeight);
        if (!headingUp && settings.showAirspaceSection) lookAhead -= 2.0 * settings.panelHeight;
        if (lookAhead <= 0) lookAhead = 0;
        ComputeExtent();
        return lookAhead != 0;
    }
    lookAhead = 0;
    ComputeExtent();
    return false;
}

// Keeps the lon/lat ratio, sets latScale so the map height spans kGaforLatExtent, then clamps;
// static mode keeps the centre, but the extent is not recomputed here.
bool ViewState::GaforPreset() {
    if (mapHeight <= 0) return false;
    const double ratio = lonScale / latScale;
    mapCentre = GeoPos{kGaforCentreLat, kGaforCentreLon};
    latScale = kGaforLatExtent / mapHeight;
    lonScale = latScale * ratio;
    ClampScales();
    mode = StaticMap;
    return true;
}

// -2 acts as the step before 0, so with n = 3 the cycle is 0, 1, 2, -2, 0. In moving mode with an
// active waypoint every nonnegative result becomes 0, so the mark stays at 0.
int StepApproachChartMark(int mark, int chartCount, bool movingWithActiveWaypoint) {
    if (chartCount < 2 || mark == -1) return mark;
    if (mark == -2) mark = -1;
    ++mark;
    if (mark >= chartCount) mark = -2;
    if (mark >= 0 && movingWithActiveWaypoint) mark = 0;
    return mark;
}

}  // namespace trelvo
