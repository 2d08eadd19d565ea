#pragma once
// The state that decides which piece of the earth the moving map shows and how positions map to
// pixels: mode, orientation, look-ahead, centre, scales and zoom, moving, dragging and flinging.
// Pure code: no window, no document; the view copies settings and the fix in and reads results.
#include "charts/ChartTypes.hpp"
#include "foundation/GeoPos.hpp"
#include "platform/Canvas.hpp"

#include <cstdint>
#include <optional>

namespace trelvo {

enum MapMode : int { MovingMap = 0, StaticMap = 1 };
enum class MoveDirection { North, South, East, West };

// The settings the view state reads (copied from the settings store by the view).
struct ViewSettings {
    int moveStep = 50;       // "MoveStep", percent
    int zoomStep = 100;      // "ZoomStep", percent
    int zoomOptMode = 1;     // "ZoomOptMode": 0 overview (scales doubled), 1 detail
    double gpsLatency = 2.0; // "GPSLatency", seconds
    double ipFaktor = 1.0;   // "IpFaktor", fling factor
    bool showRubberband = false;
    bool showAirspaceSection = false;
    bool showMap = true;
    bool terrainMap = false;
    bool showHorizont = false;
    bool hsiOn = false;
    int panelHeight = 38;    // device pixels
};

// Scales at creation and the native defaults without any sheet.
inline constexpr double kInitialLatScale = 2272.72;
inline constexpr double kInitialLonScale = 3676.47;
inline constexpr double kNativeDefaultLatScale = 2033.898051;
inline constexpr double kNativeDefaultLonScale = 3321.0332103;
inline constexpr int kInitialRotationSize = 416;
// The visible extent is at most the globe and at least about 1 ms of arc per pixel, so no
// extent or pixel computation leaves the 32-bit range.
inline constexpr double kMinScale = 1.0;
inline constexpr double kMaxLatExtentMas = 180.0 * kMasPerDegree;
inline constexpr double kMaxLonExtentMas = 360.0 * kMasPerDegree;
// Pixel coordinates are saturated to this magnitude: far beyond every surface, and small
// enough for the drawing back end's fixed-point coordinates.
inline constexpr int32_t kPixelLimit = 4000000;
// km per ms of arc of latitude; knots x seconds to km.
inline constexpr double kKmPerMasLatitude = 3.089485058059692e-05;
inline constexpr double kKnotSecondsToKm = 0.0005144444444444444;
// The GAFOR overview preset.
inline constexpr int32_t kGaforCentreLat = 183985599;
inline constexpr int32_t kGaforCentreLon = 37632685;
inline constexpr int32_t kGaforLatExtent = 29094462;
// The fling starts when one move jumps by more than half the smaller map side; it ends when
// the remaining movement per tick is at most this many pixels.
inline constexpr int kFlingStopPixels = 4;
// Course-up applies while the track is within this many degrees of the leg course.
inline constexpr double kCourseUpTolerance = 30.0;

// Soft-key bar sizes taken off the client area while the second bar is shown.
struct BarSize {
    int width;
    int height;
};
BarSize SecondBarSize(int clientHeight);

// truncate(pixels x scale + 0.5), saturated to 32 bits.
int32_t PixelsToArc(double pixels, double scale);

class ViewState {
public:
    ViewState();

    ViewSettings settings;

    // --- state (read freely; change through the operations) ----------------------------------
    int mode = MovingMap;
    platform::Rect mapRect;
    int mapWidth = 0;
    int mapHeight = 0;
    platform::Rect pfdRect;
    int rotationSize = kInitialRotationSize;
    double latScale = kInitialLatScale;
    double lonScale = kInitialLonScale;
    double zoomFactor = 1.0;
    double overviewLatScale = kInitialLatScale;
    double overviewLonScale = kInitialLonScale;
    GeoPos mapCentre;
    GeoRect viewExtent;  // normalised: top = south, bottom = north
    GeoPos aircraftPos;
    int aircraftTrack = 0;
    double groundSpeed = 0;  // knots
    double lookAhead = 0;    // pixels, 0 = off
    double drawTime = 0;     // seconds
    bool headingUp = false;
    // The active leg's course (degrees) while a leg is active.
    std::optional<double> legCourse;
    int selectedChartLabel = -1;
    platform::Rect zoomButtonPlus;
    platform::Rect zoomButtonMinus;
    bool zoomButtonsHidden = true;
    platform::Point mapRectCentre;
    platform::Point flingVelocity;
    bool mapChanged = false;

    // Creation-time scales from the settings (ZoomOptMode 0 starts doubled) and the start
    // position.
    void Reset(GeoPos start);

    // --- projection ----------------------------------------------------------------------------
    platform::Point GeoToPixel(GeoPos pos) const;
    GeoPos PixelToGeo(int x, int y) const;

    // --- layout and extent ---------------------------------------------------------------------
    // client: the client area; secondBarShown: both soft-key bars are shown; dpiY for the zoom
    // buttons.
    void Layout(const platform::Rect& client, bool secondBarShown, int dpiY);
    void ComputeExtent();
    // The size of the area covered: the map, or the rotation square in heading-up moving map.
    int CoverWidth() const;
    int CoverHeight() const;
    bool HeadingUpMovingMap() const { return mode == MovingMap && headingUp; }
    // Course-up: heading-up with the track within 30 degrees of the leg course, no rubber band
    // and no look-ahead.
    bool CourseUp() const;
    // The bearing the predicted centre lies along, and the frame rotation in heading-up mode.
    double CentreBearing() const;
    double RotationAngle() const;

    // --- zoom ----------------------------------------------------------------------------------
    // approachChartMark: the catalog's mark; negative marks keep the overview scales in step.
    void ZoomIn(int approachChartMark);
    void ZoomOut(int approachChartMark);
    // Scales from a sheet (nullptr: the defaults), doubled with ZoomOptMode 0; zoomFactor 1.
    // A terrain cell size (ms of arc; given when the terrain is shown instead of charts and no
    // approach chart was used) replaces them: 3 cells per pixel north-south, 4.5 east-west.
    void SetNativeScale(const MapSheet* sheet, double terrainCellHeight = 0, double terrainCellWidth = 0);
    // Keeps the scales inside the limits (ratio kept).
    void ClampScales();

    // --- moving --------------------------------------------------------------------------------
    // Static map only; returns whether the centre moved.
    // A position moved by one `Move` step in the direction (the aircraft in "Move manual").
    GeoPos MovedByStep(GeoPos pos, MoveDirection direction) const;
    bool Move(MoveDirection direction);
    void DragBy(int dx, int dy);
    // A move event that jumped by (dx, dy): true when a fling starts.
    bool StartFling(int dx, int dy);
    // One fling tick: true while the fling goes on (the centre moved).
    bool FlingTick();

    // --- modes ---------------------------------------------------------------------------------
    // True when the mode changed (the caller re-lays out and selects the bars).
    bool SetMode(int newMode);
    void ToggleHeadingUp() { headingUp = !headingUp; }
    // Returns whether look-ahead is on afterwards.
    bool ToggleLookAhead();
    // The GAFOR overview: centre, scale, static map. False (nothing changed) without a map
    // height.
    bool GaforPreset();

private:
    void ScaleBy(double factor, int approachChartMark);
};

// The approach-chart mark after one "Zoom Opt." step: 0, 1, ..., n-1, -2, 0, ...; unchanged
// with fewer than two charts or with the mark at -1. movingWithActiveWaypoint: a moving map with
// an active waypoint always returns to the first chart.
int StepApproachChartMark(int mark, int chartCount, bool movingWithActiveWaypoint);

}  // namespace trelvo
