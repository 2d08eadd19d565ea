/*
 * Connects the panel model, the waypoint grid and the chart folder listing to the view's update
 * step and frame. Start loads the panel settings and symbols. UpdateTexts rebuilds texts_ each
 * tick from the fix and, when present, the document. FillFrame installs slots that capture this
 * object, `state` and `setup` by reference, so those must outlive the drawing of the frame. The
 * waypoint slot writes the position report into texts_, which the panel slot then draws, and both
 * point slots share the grid's result buffer.
 */
#include "view/PanelPointLayers.hpp"

#include "charts/TerrainModel.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"

namespace trelvo {

void PanelPointLayers::Start(const SetupStore& setup, const platform::Rect& client, int dpi) {
    panels_.SetDpi(dpi);
    panels_.LoadPanels(setup, client);
    symbols_.Load(setup.dataDirectory);
}

void PanelPointLayers::UpdateTexts(const CMovingMapDoc* doc, const GpsFix& fix, const ViewState& state,
                                   const SetupStore& s) {
    PanelValueInputs in;
    in.movingMap = state.mode == MovingMap;
    in.track = fix.track;
    in.groundSpeed = fix.groundSpeed;
    in.altitudeMetres = fix.altitude;
    in.satellites = fix.satellitesInUse;
    in.utcTimeDate = std::string(fix.UtcTimeDate());
    in.latitude = fix.latitude;
    in.longitude = fix.longitude;
    in.units = PanelUnits{s.speedUnit, s.distanceUnit, s.altitudeUnit, s.positionUnit};
    // Taken from the program clock, not from the fix: 90061000 ms gives 90061 s, and 90061 % 86400
    // = 3661, one hour, one minute and one second past midnight.
    in.utcSecondsOfDay = platform::CurrentClock().UtcMilliseconds() / 1000 % 86400;
    if (doc != nullptr) {
        // An unknown terrain elevation leaves groundMetres at its default rather than passing the
        // marker value on.
        if (doc->terrainElevation != kUnknownTerrainElevation) in.groundMetres = doc->terrainElevation;
        const std::int32_t heading = doc->nmea.attitude.Snapshot().heading;
        if (IsKnownAirData(heading)) in.magneticHeading = heading;
        // A pointer into the document's navigation state; FormatPanelValues reads it within this
        // call, while `doc` is still alive.
        in.nav = &doc->navigation.State();
        in.requiredVerticalSpeed = doc->navigation.RequiredVerticalSpeed(
            NavPosition{fix.latitude, fix.longitude, fix.groundSpeed, fix.altitude});
        in.frequencyLabel = doc->frequencyLabel;
        in.frequencyText = doc->frequencyText;
        const AirspaceTexts airspace = doc->warnings.Texts();
        in.fisLabel = airspace.fisLabel;
        in.fisFrequency = airspace.fisFrequency;
    }
    FormatPanelValues(in, texts_);
}

const std::vector<std::uint32_t>& PanelPointLayers::VisiblePoints(const std::vector<Waypoint>& points,
                                                                  const ViewState& s) {
    // The grid is rebuilt only when it was not built from this array; edits in place go through
    // PointsChanged, which clears it.
    if (!grid_.BuiltFrom(points)) grid_.Build(points);
    // visible_ is reused, so the returned reference is overwritten by the next call; each slot
    // takes its own copy into its input.
    grid_.Query(GeoArea{s.viewExtent.left, s.viewExtent.top, s.viewExtent.right, s.viewExtent.bottom}, visible_);
    return visible_;
}

void PanelPointLayers::FillFrame(FrameInputs& in, const CMovingMapDoc& doc, const ViewState& state,
                                 const SetupStore& s, int dpi, std::int32_t altitudeMetres) {
    const std::vector<Waypoint>* points = doc.waypoints ? &doc.waypoints->Waypoints() : nullptr;
    const bool headingUp = state.HeadingUpMovingMap();
    // The overlay slot is installed only below kWaypointOverlayMaxScale of latScale; the chart
    // label slot does not depend on the scale.
    if (points != nullptr && state.latScale < kWaypointOverlayMaxScale) {
        in.drawWaypoints = [this, points, &state, &s, dpi, headingUp, altitudeMetres](platform::Canvas& c) {
            WaypointLayerInput w;
            w.state = &state;
            w.points = points;
            w.visible = VisiblePoints(*points, state);
            w.wpOvFlags = s.wpOvFlags;
            w.glidefactor = s.glidefactor;
            w.altitudeMetres = altitudeMetres;
            w.kilometres = s.distanceUnit == 1;
            w.dpi = dpi;
            w.symbols = &symbols_;
            // Heading-up draws from the canvas origin, while north-up is shifted by the top-left
            // corner of the map rectangle.
            w.origin = headingUp ? platform::Point{0, 0} : state.mapRect.TopLeft();
            const PositionReport report = DrawWaypointOverlay(c, w);
            // Kept while the overlay is not drawn.
            texts_.positionCaption = report.caption;
            texts_.values[kPanelPosition] = report.value;
        };
    }
    // Leaving the static map marks the listing stale, so the next static map frame lists the
    // folder again.
    if (state.mode != StaticMap) chartFolderListed_ = false;
    if (points != nullptr) {
        in.drawChartLabels = [this, points, &state, &s, dpi](platform::Canvas& c) {
            const std::filesystem::path folder = platform::ResolvePath(s.mapDirectory, "\\AIP");
            // The folder is listed only when marked stale or when the resolved path has changed,
            // so most frames skip the file system.
            if (!chartFolderListed_ || folder != chartFolderPath_) {
                chartFolder_.Load(folder);
                chartFolderPath_ = folder;
                chartFolderListed_ = true;
            }
            ChartLabelInput l;
            l.state = &state;
            l.points = points;
            l.visible = VisiblePoints(*points, state);
            l.charts = &chartFolder_;
            l.dpi = dpi;
            l.origin = state.mapRect.TopLeft();
            DrawChartLabels(c, l, chartLabels_);
        };
    }
    in.drawPanels = [this, &s](platform::Canvas& c) {
        DrawPanels(c, panels_, texts_, PanelUnits{s.speedUnit, s.distanceUnit, s.altitudeUnit, s.positionUnit});
    };
}

bool PanelPointLayers::PointerUp(platform::Point p, const platform::Rect& client, SetupStore& setup, bool* save) {
    bool changed = false;
    const bool taken = panels_.ButtonUp(p, client, &changed);
    // The layout is stored only when a drag actually ended, never for taps.
    if (changed) panels_.SavePanels(setup);
    if (save != nullptr) *save = changed;
    return taken;
}

}  // namespace trelvo
