/*
 * Implements the IMU setup page: optional filter parameters as property items, a monitor of
 * attitude values with a lamp showing whether data are fresh, and service commands on the right
 * key column. While active, a one-second timer re-reads the attitude store and repaints. Gyro
 * reset and pressure calibration talk to the IMU through the service link only while its attitude
 * thread is paused, and the pause object is released before any failure or result message is
 * shown. Pressure calibration also needs a service password, asked once per program run.
 */
#include "view/ImuPage.hpp"

#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
#include "sensors/ImuMonitor.hpp"
#include "ui/MessageBox.hpp"
#include "ui/TextKeyboard.hpp"

#include <algorithm>
#include <atomic>

namespace trelvo {

namespace {

// Asked once per program run: a right answer holds until the program ends.
std::atomic<bool> g_authorised{false};

constexpr platform::Colour kFreshLight = platform::Rgb(0, 255, 0);
constexpr platform::Colour kStaleLight = platform::Rgb(255, 0, 0);
constexpr platform::Colour kMonitorHeading = platform::Rgb(0, 0, 255);

// Compares without stopping at the first differing character, so the time taken tells nothing
// about how much of the answer was right. An unset password never matches.
bool PasswordMatches(const std::string& answer, const std::string& password) {
    if (password.empty()) return false;
    // A length difference alone makes the result false, while the loop still runs over the whole
    // answer; i modulo the password's length keeps the index inside the password when the answer
    // is longer.
    unsigned difference = answer.size() == password.size() ? 0u : 1u;
    for (size_t i = 0; i < answer.size(); ++i)
        difference |= static_cast<unsigned char>(answer[i]) ^ static_cast<unsigned char>(password[i % password.size()]);
    return difference == 0;
}

const char* CommandName(PressureSensor sensor) {
    // Log prefix for the calibration messages, so each message names the sensor's command.
    return sensor == PressureSensor::Static ? "CSKImuPage::OnCalBaro" : "CSKImuPage::OnCalSpeed";
}

}  // namespace

void ForgetImuServiceAuthorisation() { g_authorised = false; }
bool ImuServiceAuthorised() { return g_authorised; }

const std::vector<std::string>& ImuPageKeyLabels() {
    // Two lines each, so the texts fit the narrow key column.
    static const std::vector<std::string> labels = {"Up",          "Down",        "Menu",  "Reset\nGyro",
                                                    "Cal.\nAltitude", "Cal.\nSpeed", "Return"};
    return labels;
}

CSKImuPage::CSKImuPage(AttitudeStore& attitude, ImuServiceLink* link, SetupStore& settings)
    : CSKPropPage("IMU Setup", "IMU Page"), attitude_(attitude), link_(link), settings_(settings) {
    // The filter parameters are added only if showAhrsParams is set when the page is built; the
    // steady limits accept 0 to 100.
    if (settings_.showAhrsParams) {
        AddItem("Steady Limit Y", ui::PropKind::Integer, &settings_.steadyLimY, "", 0, 100);
        AddItem("Steady Limit G", ui::PropKind::Integer, &settings_.steadyLimG, "", 0, 100);
        AddItem("Steady Limit P", ui::PropKind::Integer, &settings_.steadyLimP, "", 0, 100);
        AddItem("R_Angle", ui::PropKind::Floating, &settings_.rAngle, "rad");
        AddItem("Q_Angle", ui::PropKind::Floating, &settings_.qAngle);
        AddItem("Q_Gyro", ui::PropKind::Floating, &settings_.qGyro);
    }
    AddItem("IMU Monitor:", ui::PropKind::Heading, {});
    // Default, not fresh values, so Draw has monitor lines before the first Activate.
    lines_ = ImuMonitorLines(AttitudeState{}, std::nullopt, false);
}

void CSKImuPage::Activate() {
    CSKPropPage::Activate();
    // Stale until the source answers again, so old values are never shown as live.
    attitude_.Update([](AttitudeState& s) { s.ticksSinceAttitude = kImuStaleTicks; });
    // The monitor then shows the red lamp at once instead of waiting a second for the first timer
    // tick.
    Show(attitude_.Snapshot());
    if (Host() != nullptr) Host()->SetTimer(kImuPageTimer, 1000);
}

void CSKImuPage::Deactivate() {
    // The timer is stopped before the base page deactivates, so OnTimer does not run for an
    // inactive page.
    if (Host() != nullptr) Host()->KillTimer(kImuPageTimer);
    CSKPropPage::Deactivate();
}

void CSKImuPage::OnTimer(int timerId) {
    if (timerId != kImuPageTimer) return;
    Refresh();
    if (Host() != nullptr) Host()->Invalidate();
}

void CSKImuPage::Show(const AttitudeState& state) {
    fresh_ = ImuDataFresh(state.ticksSinceAttitude);
    lines_ = ImuMonitorLines(state, link_ != nullptr ? link_->Temperatures() : std::nullopt, fresh_);
}

void CSKImuPage::Refresh() {
    Show(attitude_.Snapshot());
    // The snapshot is shown before the store's Tick, once per one-second timer period.
    attitude_.Tick();
}

bool CSKImuPage::HandleKey(int key) {
    // While an item is being edited every key goes to the base page; only otherwise do right keys
    // 4 to 6 run the service commands and repaint.
    if (!Editing()) {
        switch (RightKeyIndex(key)) {
            case 4: ResetGyro(); break;
            case 5: CalibrateAltitude(); break;
            case 6: CalibrateSpeed(); break;
            default: return CSKPropPage::HandleKey(key);
        }
        if (Host() != nullptr) Host()->Invalidate();
        return true;
    }
    return CSKPropPage::HandleKey(key);
}

void CSKImuPage::DrawSoftKeys(ui::Canvas& canvas, const std::vector<ui::Rect>& cells) {
    DrawKeyColumn(canvas, cells, ImuPageKeyLabels());
}

void CSKImuPage::ResetGyro() {
    // Trims are cleared and the pending flag set before the IMU is checked; done clears the flag
    // again on every path below.
    attitude_.Update([](AttitudeState& s) {
        s.rollTrim = 0.0;
        s.pitchTrim = 0.0;
        s.gyroResetPending = 1;
    });
    const auto done = [this] { attitude_.Update([](AttitudeState& s) { s.gyroResetPending = 0; }); };
    if (link_ == nullptr || link_->Absent()) {
        done();
        ui::ShowMessage(kImuNotInstalled, kImuCalibrationCaption);
        return;
    }
    auto pause = link_->Pause();
    if (!pause) {
        done();
        DebugLog::Log().Format("CSKImuPage::OnResetGyro: the attitude thread did not pause; nothing done");
        ui::ShowMessage(kImuBusy, kImuCalibrationCaption);
        return;
    }
    const bool ok = link_->ResetGyro();
    // The flag is cleared while the thread is still paused, and the pause ends before any message
    // box.
    done();
    pause.reset();
    if (!ok) {
        DebugLog::Log().Format("CSKImuPage::OnResetGyro: the IMU could not be read or written");
        ui::ShowMessage(kImuResetFailed, kImuCalibrationCaption);
    }
}

bool CSKImuPage::Authorise() {
    // Once answered correctly, later calibrations skip the prompt until
    // ForgetImuServiceAuthorisation.
    if (g_authorised) return true;
    const auto answer = ui::RunTextKeyboard(kImuPasswordPrompt, 0, kImuCalibrationCaption);
    if (!answer) return false;  // cancelled: no answer given
    if (!PasswordMatches(*answer, settings_.credentials.imuServicePassword)) {
        ui::ShowMessage(kImuWrongPassword, kImuCalibrationCaption);
        return false;
    }
    g_authorised = true;
    return true;
}

void CSKImuPage::Calibrate(PressureSensor sensor) {
    if (link_ == nullptr || link_->Absent()) {
        ui::ShowMessage(kImuNotInstalled, kImuCalibrationCaption);
        return;
    }
    // Checked before the password, so no password is asked when there is no IMU.
    if (!Authorise()) return;
    // Paused before the value is asked, so the thread stays held while the user types.
    auto pause = link_->Pause();
    if (!pause) {
        DebugLog::Log().Format("%s: the attitude thread did not pause; nothing done", CommandName(sensor));
        ui::ShowMessage(kImuBusy, kImuCalibrationCaption);
        return;
    }
    const auto answer = ui::RunTextKeyboard(CalibrationPrompt(sensor), 0, kImuCalibrationCaption);
    if (!answer) return;  // cancelled; the pause ends here
    const CalibrationUnits units{settings_.altitudeUnit, settings_.speedUnit, settings_.qnh};
    const std::optional<double> pressure = CalibrationPressure(*answer, sensor, units);
    if (!pressure) {
        pause.reset();
        DebugLog::Log().Format("%s: the answer is no valid value; nothing stored", CommandName(sensor));
        ui::ShowMessage(kImuInvalidValue, kImuCalibrationCaption);
        return;
    }
    const CalibrationOutcome outcome = link_->CalibratePressure(sensor, *pressure);
    pause.reset();
    // Any outcome other than Stored or WriteFailed is reported as a read error.
    const char* result = outcome == CalibrationOutcome::Stored        ? kImuResultOk
                         : outcome == CalibrationOutcome::WriteFailed ? kImuResultEepromError
                                                                      : kImuResultReadError;
    ui::ShowMessage(result, kImuCalibrationDoneCaption);
}

void CSKImuPage::Draw(ui::Canvas& canvas, const ui::Rect& area) {
    CSKPropPage::Draw(canvas, area);
    const int row = RowHeight();
    // Start below the title, then below the lowest item; the monitor needs six rows below that or
    // is not drawn.
    int top = area.top + 10 + row;  // below the title
    for (int i = 0; i < ItemCount(); ++i) top = std::max(top, Item(i).rect.bottom);
    const int left = area.left + 30;
    const int right = area.right - 20;
    if (top + 6 * row > area.bottom) return;  // no room below the items

    // The lamp square sits 5 pixels from the row's top with side row - 10, centred in the row: a
    // 30-pixel row gives a 20-pixel lamp.
    const int light = row - 10;
    canvas.SetTextColour(kMonitorHeading);
    const std::string heading = "Gyro Data:";
    const int headingWidth = canvas.TextExtent(heading).width;
    canvas.DrawText(heading, ui::Rect{left, top, left + headingWidth + 4, top + row},
                    platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine);
    const ui::Rect lamp{left + headingWidth + 20, top + 5, left + headingWidth + 20 + light, top + 5 + light};
    canvas.FillRect(lamp, fresh_ ? kFreshLight : kStaleLight);
    canvas.SetPen(platform::Pen::Solid(platform::colours::kBlack));
    canvas.SetBrush(platform::Brush::Null());
    canvas.Rectangle(lamp);

    // Two columns; in each the label and, at a tab stop, the value.
    const int columnWidth = (right - left) / 2;
    // Tab stop 110 pixels at 96 dpi, scaled by the host's dpi (220 at 192 dpi), but never past
    // half a column.
    const int tabStop = std::min(columnWidth / 2, 110 * (Host() != nullptr ? Host()->Kit().dpi : 96) / 96);
    canvas.SetTextColour(platform::colours::kBlack);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        const size_t tab = line.find('\t');
        const std::string label = line.substr(0, tab);
        // Text before the first tab is the label, text after the run of tabs the value; a line
        // without a tab has an empty value.
        const size_t valueStart = tab == std::string::npos ? line.size() : line.find_first_not_of('\t', tab);
        const std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
        const int x = left + static_cast<int>(i % 2) * columnWidth;
        const int y = top + row * (1 + static_cast<int>(i / 2));
        const unsigned flags = platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine;
        canvas.DrawText(label, ui::Rect{x, y, x + tabStop, y + row}, flags);
        canvas.DrawText(value, ui::Rect{x + tabStop, y, x + columnWidth, y + row}, flags | platform::text::kEndEllipsis);
    }
}

}  // namespace trelvo
