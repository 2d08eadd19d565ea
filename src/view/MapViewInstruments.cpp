// The view's instruments: the attitude display with its tapes, the HSI and the CDI strip, the
// commands that switch them, the display cycle and the QNH steps.
#include "app/AppState.hpp"
#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
#include "navigation/CourseDeviation.hpp"
#include "view/AttitudeLayer.hpp"
#include "view/CdiLayer.hpp"
#include "view/HsiLayer.hpp"
#include "view/MapView.hpp"

#include <algorithm>

namespace trelvo {

namespace {
// The range the settings store accepts for QNH (hPa).
constexpr double kQnhMin = 800.0;
// ChangeQnh clamps every step into this range, so 1200 plus one stays 1200 and 800 minus one stays
// 800.
constexpr double kQnhMax = 1200.0;

// The attitude comes from the simulated IMU box (demonstration and replay only).
bool AttitudeFromSimulatedBox(const CMovingMapDoc& doc) { return doc.ImuSimulated(); }
}  // namespace

// Flips the stored horizon flag and reapplies the settings. It then restarts the view timer with
// TimerPeriod() so the period follows the new display. The setting is saved later, not at once.
void CMapView::ToggleHorizon() {
    SetupStore& s = Setup();
    s.showHorizont = !s.showHorizont;
    DebugLog::Log().Format("CMapView::OnCommand: Horizon %s", s.showHorizont ? "on" : "off");
    ApplySettings();
    // The attitude display needs the moving map.
    if (s.showHorizont && state_.mode == StaticMap) SetMode(MovingMap);
    SetTimer(kViewTimer, TimerPeriod());
    SaveSetupLater();
    Relayout();
    UpdateStep();
}

// The HSI flag lives in the view state, not in the setup store, and no save is scheduled. Turning
// it on clears the CDI, so the two never show together.
void CMapView::ToggleHsi() {
    state_.settings.hsiOn = !state_.settings.hsiOn;
    if (state_.settings.hsiOn) showCdi_ = false;
    Relayout();
    UpdateStep();
}

// Turning the CDI on switches off the HSI and, if it is set, the airspace section. A save is
// scheduled only when that stored flag really changed. Turning the CDI off touches nothing else.
void CMapView::ToggleCdi() {
    showCdi_ = !showCdi_;
    if (showCdi_) {
        state_.settings.hsiOn = false;
        if (Setup().showAirspaceSection) {
            Setup().showAirspaceSection = false;
            SaveSetupLater();
        }
        ApplySettings();
    }
    Relayout();
    UpdateStep();
}

// The counterpart of ToggleCdi: showing the airspace section hides the CDI strip, and the flag is
// saved later.
void CMapView::ToggleAirspaceSection() {
    Setup().showAirspaceSection = !Setup().showAirspaceSection;
    if (Setup().showAirspaceSection) showCdi_ = false;
    SaveSetupLater();
    ApplySettings();
    Relayout();
    UpdateStep();
}

void CMapView::CycleDisplay() {
    // Map only -> attitude only -> map and attitude -> map only.
    SetupStore& s = Setup();
    // A state with both flags off is handled like map only and goes to attitude only.
    if (!s.showHorizont) {
        s.showHorizont = true;
        s.showMap = false;
    } else if (!s.showMap) {
        s.showMap = true;
    } else {
        s.showHorizont = false;
    }
    DebugLog::Log().Format("CMapView: display %s%s", s.showMap ? "map" : "", s.showHorizont ? (s.showMap ? " and attitude" : "attitude") : "");
    ApplySettings();
    SetTimer(kViewTimer, TimerPeriod());
    SaveSetupLater();
    Relayout();
    UpdateStep();
}

// delta is in hPa. PressOnAltimeter passes +1 or -1, so 1013 becomes 1014 or 1012, and only one
// delayed save follows.
void CMapView::ChangeQnh(int delta) {
    SetupStore& s = Setup();
    s.qnh = std::clamp(s.qnh + delta, kQnhMin, kQnhMax);
    // Written once, ten seconds after the last step: a run of taps is one write.
    SaveSetupLater();
    Invalidate();
}

// altimeterRect_ is the rectangle from the last attitude draw and is empty in frames without one,
// so a press lands here only while the altimeter is on screen. The upper half raises QNH and the
// lower half lowers it. consumedPress_ marks the press as used.
bool CMapView::PressOnAltimeter(platform::Point p) {
    if (state_.mode != MovingMap || !Setup().showHorizont || !altimeterRect_.Contains(p)) return false;
    ChangeQnh(p.y < altimeterRect_.Centre().y ? 1 : -1);
    consumedPress_ = true;
    return true;
}

// Fills the frame's drawing callbacks. Bearing, leg course, track and attitude are captured now,
// while the settings and fix_ values used inside the attitude callback are read when it runs.
void CMapView::FillInstrumentLayers(FrameInputs& in, CMovingMapDoc& doc) {
    const SetupStore& s = Setup();
    // Cleared every frame so an old altimeter rectangle never takes presses; only the attitude
    // callback sets it again.
    altimeterRect_ = {};
    in.hsiShown = state_.settings.hsiOn;
    if (state_.mode != MovingMap) return;
    const NavState& nav = doc.navigation.State();
    std::optional<double> bearing;
    // Without an active leg the bearing stays empty, and the CDI strip is then drawn without a
    // deviation.
    if (nav.HasActiveLeg()) bearing = nav.bearingToNext;
    const double legCourse = nav.legCourse;
    const double track = fix_.track;

    if (showCdi_) {
        in.drawCdi = [this, bearing, legCourse](platform::Canvas& c) {
            std::optional<double> deviation;
            if (bearing) deviation = CourseDeviation(*bearing, legCourse);
            DrawCdiStrip(c, CdiStripRect(state_.mapRect, dpi_), deviation);
        };
    }

    const AttitudeState attitude = doc.nmea.attitude.Snapshot();
    // The HSI is drawn only while the attitude display is off.
    if (state_.settings.hsiOn && !s.showHorizont) {
        const platform::Rect client = Bounds();
        const int barHeight = barsShown_ ? bottomBar_.Thickness(client.Height()) : menuBar_.Thickness(client.Height());
        // The earlier panel callback is wrapped so the panels are drawn after the HSI, and so on
        // top of it.
        auto panels = std::move(in.drawPanels);
        in.drawPanels = [this, panels, bearing, legCourse, track, attitude, barHeight, &s](platform::Canvas& c) {
            HsiInput h;
            h.rect = s.showMap && !state_.pfdRect.IsEmpty() ? state_.pfdRect : state_.mapRect;
            h.dpi = dpi_;
            h.softKeyBarHeight = barHeight;
            // Falls back to the GPS track when the attitude heading is not known air data.
            h.heading = IsKnownAirData(attitude.heading) ? attitude.heading : track;
            h.bearing = bearing;
            h.legCourse = legCourse;
            DrawHsi(c, h);
            if (panels) panels(c);
        };
    }

    if (s.showHorizont) {
        // Set only when neither the map nor the terrain map is shown.
        in.attitudeOnly = !s.showMap && !s.terrainMap;
        in.drawAttitude = [this, &doc, &s, attitude, bearing, legCourse, track](platform::Canvas& c) {
            AttitudeInput a;
            a.rect = state_.pfdRect.IsEmpty() ? state_.mapRect : state_.pfdRect;
            a.dpi = dpi_;
            a.attitude = attitude;
            a.groundSpeedKnots = fix_.groundSpeed;
            a.gpsAltitudeMetres = fix_.altitude;
            a.gpsTrack = track;
            a.kmh = s.speedUnit == 1;
            a.marks = SpeedMarks{double(s.stallSpeed), double(s.stallSpeed1), double(s.vf), double(s.vno), double(s.vne)};
            a.qnh = s.qnh;
            a.showAhrsParams = s.showAhrsParams;
            a.positionSimulated = GetPositionSource() == kSimulation;
            a.simulated = AttitudeFromSimulatedBox(doc);
            a.filter = doc.ImuDiagnostics();
            a.bearing = bearing;
            a.legCourse = legCourse;
            const AttitudeResult r = DrawAttitude(c, a);
            altimeterRect_ = r.altimeterRect;
            // The "?GYRO?" warning counts attitude frames since the last data.
            doc.nmea.attitude.Tick();
        };
    }
}

}  // namespace trelvo
