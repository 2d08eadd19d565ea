#pragma once
// Composes one frame of the moving map in the fixed layer order: chart tiles, overlays, track,
// aircraft, the heading-up rotation, compass arc, scale bar, zoom buttons, banners, "?GPS?" and
// the soft keys. It reads a snapshot of everything it draws (FrameInputs) and draws through
// canvases, so the order and geometry are testable with the recording canvas.
#include "foundation/GeoPos.hpp"
#include "platform/Bitmap.hpp"
#include "platform/Canvas.hpp"
#include "view/FrameGeometry.hpp"
#include "view/ViewState.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

struct TileBlit {
    const platform::Bitmap* bitmap = nullptr;
    platform::Rect source;
    platform::Rect destination;
};

// The destination rectangles that the tiles paint in full (tiles whose source lies inside
// their bitmap): what lies below them need not be cleared first.
std::vector<platform::Rect> OpaqueTileAreas(const std::vector<TileBlit>& tiles);

// The settings the frame reads.
struct FrameSettings {
    bool showTrack = true;
    int showCompassArc = 1;
    bool showScale = true;
    bool kilometres = true;
    int planeSize = 1;
    platform::Colour planeColor = 0x8000ff;
    platform::Colour headingColor = 0xffff;
    int headingLineWidth = 2;
    int headingLineLen = 5;
    int headingLineUnit = 1;
    int showHeadingLine = 1;
    platform::Colour trackColor = 0xffff;
    int trackLineWidth = 2;
    platform::Colour infoColor1 = 0x80ff00;
    platform::Colour infoColor2 = 0xffffff;
    bool gpsWarning = false;
};

struct FrameInputs {
    const ViewState* state = nullptr;
    FrameSettings settings;
    int dpi = 96;
    platform::Rect client;
    std::vector<TileBlit> tiles;
    std::vector<GeoPos> track;  // oldest first
    bool replayingTrack = false;
    bool fixValid = false;
    bool gpsArriving = false;
    bool positionReceived = false;
    bool hsiShown = false;
    // Bearing (degrees true) to the active route point while a leg is active: the compass arc's
    // pointer.
    std::optional<double> bearingToActive;  // the HSI instrument (it comes with navigation) covers the map
    // Texts of the bottom strip in their order (warnings, reminders).
    std::vector<std::string> banners;
    // The traffic alert's text (after the warnings in the same strip) and the radar inset, over
    // the banners while a traffic alarm is shown or held.
    std::string trafficAlert;
    std::function<void(platform::Canvas&)> drawTrafficInset;
    // Only the one-key menu bar is shown (the hidden-menu state): its size.
    bool onlyMenuBar = true;
    int menuBarWidth = 0;
    int menuBarHeight = 0;
    // Layers of later subsystems and the soft keys; each gets the canvas of its pass.
    std::function<void(platform::Canvas&)> drawOverlays;   // GAFOR, terrain, radar
    // The waypoint overlay, after the other overlays, while latScale is below 12000.
    std::function<void(platform::Canvas&)> drawWaypoints;
    std::function<void(platform::Canvas&)> drawRoute;
    std::function<void(platform::Canvas&)> drawAirspaces;  // airspaces, NOTAMs
    std::function<void(platform::Canvas&)> drawTraffic;
    std::function<void(platform::Canvas&)> drawPanels;     // panels, HSI
    std::function<void(platform::Canvas&)> drawAirspaceSection;  // after the panels, moving map only
    // The airspace warning banner, drawn after the text banners in the same strip.
    std::function<void(platform::Canvas&)> drawWarningBanner;
    std::function<void(platform::Canvas&)> drawSoftKeys;
    // Whole-frame pages that replace the map: the enroute page (set while it is shown) and the
    // attitude display (set while ShowHorizont is on; drawn unless the map below it is
    // heading-up); attitudeOnly: neither charts nor terrain, no map below it.
    std::function<void(platform::Canvas&)> drawEnroutePage;
    std::function<void(platform::Canvas&)> drawAttitude;
    bool attitudeOnly = false;
    // Static map, no approach chart shown, latScale below 15000: the chart labels, under the
    // traffic and the aircraft.
    std::function<void(platform::Canvas&)> drawChartLabels;
    bool approachChartShown = false;
    // Over the map: the CDI strip, the GAFOR and radar legends, a waypoint page's frequency.
    std::function<void(platform::Canvas&)> drawCdi;
    std::function<void(platform::Canvas&)> drawLegends;
    bool legendsShown = false;  // a GAFOR or radar legend takes the scale bar's place
    std::function<void(platform::Canvas&)> drawWaypointText;
    // Heading-up: the runs of the square the rotation reads, when the caller already made them
    // to clear the square (otherwise Render makes them).
    const RotationReadRows* rotationRead = nullptr;
};

class FrameRenderer {
public:
    // frame: the frame surface's canvas (client size). square: the rotation surface's canvas in
    // heading-up moving map (else unused); rotate: copies the square into the map rectangle.
    void Render(const FrameInputs& in, platform::Canvas& frame, platform::Canvas* square,
                const std::function<void()>& rotate);

    // The layers drawn by the last Render, in order (for tests and the log).
    const std::vector<std::string>& Layers() const { return layers_; }
    platform::Rect AircraftTapBox() const { return tapBox_; }
    int BlinkCounter() const { return blinkCounter_; }

    // Single elements (public for tests).
    void DrawAircraft(const FrameInputs& in, platform::Canvas& c, platform::Point at, double symbolRotation,
                      platform::Point headingEnd, const platform::Rect& target);
    void DrawScaleBar(const FrameInputs& in, platform::Canvas& c, const platform::Rect& r);
    void DrawCompassArc(const FrameInputs& in, platform::Canvas& c, const platform::Rect& r);
    void DrawBanner(const FrameInputs& in, platform::Canvas& c, const std::string& text);
    void DrawZoomButtons(const FrameInputs& in, platform::Canvas& c);
    // The menu icon of the hidden-menu state: 16 pixels below 130 dpi, else 32.
    void DrawMenuIcon(const FrameInputs& in, platform::Canvas& c);

private:
    void Layer(const char* name) { layers_.emplace_back(name); }
    void DrawTrack(const FrameInputs& in, platform::Canvas& c, const platform::Rect& clip, platform::Point origin);
    void DrawAircraftLayer(const FrameInputs& in, platform::Canvas& c, bool afterRotation);
    // The soft keys and the menu icon, the end of every frame.
    void DrawFrameEnd(const FrameInputs& in, platform::Canvas& frame, bool menuIcon = true);

    std::vector<std::string> layers_;
    platform::Rect tapBox_;
    int blinkCounter_ = 0;
    int tablePlaneSize_ = -1;
    int tableDpi_ = 0;
    std::vector<platform::Point> planeTable_;
    std::vector<platform::Point> trackRun_;  // kept between frames: no allocation per frame
    platform::Bitmap menuIcon_;
};

// The menu icon picture: three bars on white, which is its transparent colour.
platform::Bitmap MakeMenuIcon(int side);

// The banner strip's background for a text colour: black behind light text, white behind dark.
platform::Colour BannerBackground(platform::Colour text);

}  // namespace trelvo
