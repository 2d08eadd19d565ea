#pragma once
// The IMU page of the setup pages ("IMU Setup", title "IMU Page"): the attitude filter's
// settings (with "ShowAHRSParams" on), the live attitude and air data refreshed every second
// under "Gyro Data:" with a green (fresh) or red (stale) light, and the service commands of the
// IMU box on its soft keys: Reset Gyro, Cal. Altitude and Cal. Speed. The commands pause the
// attitude thread while they use the box; the calibrations ask for the service password once
// per program run.
#include "sensors/AttitudeState.hpp"
#include "sensors/ImuCommands.hpp"
#include "sensors/ImuServiceLink.hpp"
#include "ui/PageHost.hpp"

#include <string>
#include <vector>

namespace trelvo {

struct SetupStore;

// Texts of the page's answers.
inline constexpr const char* kImuCalibrationCaption = "Calibration";
inline constexpr const char* kImuCalibrationDoneCaption = "Calibration finished";
inline constexpr const char* kImuNotInstalled = "Option not installed !";
inline constexpr const char* kImuWrongPassword = "Wrong password !";
inline constexpr const char* kImuPasswordPrompt = "Password ?";
inline constexpr const char* kImuBusy = "The IMU is busy.\nPlease try again.";
inline constexpr const char* kImuInvalidValue = "Not a valid value.\nNothing was stored.";
inline constexpr const char* kImuResetFailed = "Gyro reset failed !";
inline constexpr const char* kImuResultOk = "OK";
inline constexpr const char* kImuResultEepromError = "EEProm Error";
inline constexpr const char* kImuResultReadError = "Converter Error";

// Soft-key commands of the page (right keys 1..7).
inline constexpr int kImuPrevItemCommand = 140;
inline constexpr int kImuNextItemCommand = 141;
inline constexpr int kImuMenuCommand = 131;
inline constexpr int kResetGyroCommand = 605;
inline constexpr int kCalAltitudeCommand = 606;
inline constexpr int kCalSpeedCommand = 607;
inline constexpr int kImuReturnCommand = 157;

// The page's refresh timer on the page host.
inline constexpr int kImuPageTimer = 1;

class CSKImuPage final : public ui::CSKPropPage {
public:
    // `link` may be null (no IMU box support in this run): the commands then answer "Option
    // not installed !". The filter items edit `settings` in place.
    CSKImuPage(AttitudeStore& attitude, ImuServiceLink* link, SetupStore& settings);

    // The commands, as the soft keys run them.
    void ResetGyro();
    void CalibrateAltitude() { Calibrate(PressureSensor::Static); }
    void CalibrateSpeed() { Calibrate(PressureSensor::Pitot); }
    // One tick of the refresh timer: takes the lines to show, then counts the tick.
    void Refresh();

    // What the page shows (after the last Refresh).
    const std::vector<std::string>& MonitorLines() const { return lines_; }
    bool Fresh() const { return fresh_; }

    void Draw(ui::Canvas& canvas, const ui::Rect& area) override;
    bool HandleKey(int key) override;
    void DrawSoftKeys(ui::Canvas& canvas, const std::vector<ui::Rect>& cells) override;
    void Activate() override;
    void Deactivate() override;
    void OnTimer(int timerId) override;

private:
    void Calibrate(PressureSensor sensor);
    bool Authorise();
    void Show(const AttitudeState& state);

    AttitudeStore& attitude_;
    ImuServiceLink* link_;
    SetupStore& settings_;
    std::vector<std::string> lines_;
    bool fresh_ = false;
};

// The labels of the right keys.
const std::vector<std::string>& ImuPageKeyLabels();

// The service password is asked once per program run; tests start over with this.
void ForgetImuServiceAuthorisation();
bool ImuServiceAuthorised();

}  // namespace trelvo
