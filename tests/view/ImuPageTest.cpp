// The IMU page: the refusals ("Option not installed !", a busy box, a wrong password), the
// service password asked once per run from its setting, the calibration answers and results,
// Reset Gyro, the live lines with their light, and the soft keys. The box is a fake here; the
// commands on the simulated box are tested with the box.
#include "view/ImuPage.hpp"

#include "app/SetupStore.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/RecordingCanvas.hpp"
#include "support/TestSupport.hpp"
#include "ui/Answerer.hpp"
#include "ui/TextKeyboard.hpp"
#include "app/Document.hpp"
#include "platform/KeyCodes.hpp"
#include "view/ViewScript.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace trelvo {
namespace {

class FakeLink final : public ImuServiceLink {
public:
    bool absent = false;
    bool busy = false;
    bool resetOk = true;
    CalibrationOutcome outcome = CalibrationOutcome::Stored;
    std::optional<ImuTemperatures> temperatures;
    int pauses = 0;
    bool paused = false;
    int resets = 0;
    std::vector<std::pair<PressureSensor, double>> calibrations;

    bool Absent() const override { return absent; }
    std::optional<ImuTemperatures> Temperatures() const override { return temperatures; }
    std::unique_ptr<ImuPauseLease> Pause() override {
        if (busy) return nullptr;
        ++pauses;
        paused = true;
        return std::make_unique<Lease>(*this);
    }
    bool ResetGyro() override {
        EXPECT_TRUE(paused);
        ++resets;
        return resetOk;
    }
    CalibrationOutcome CalibratePressure(PressureSensor sensor, double pressure) override {
        EXPECT_TRUE(paused);
        calibrations.emplace_back(sensor, pressure);
        return outcome;
    }

private:
    struct Lease final : ImuPauseLease {
        explicit Lease(FakeLink& l) : link(l) {}
        ~Lease() override { link.paused = false; }
        FakeLink& link;
    };
};

// Hardware keys beside the right column: SK_V1..7 = 136..142.
ui::Toolkit Keys() {
    ui::Toolkit t;
    for (int i = 0; i < 7; ++i) {
        t.verticalKeys[static_cast<size_t>(i)] = 136 + i;
        t.horizontalKeys[static_cast<size_t>(i)] = 151 + i;
    }
    return t;
}
int Right(int n) { return 135 + n; }

class ImuPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetImuServiceAuthorisation();
        previousAnswerer_ = ui::SetAnswerer(&answers);
        answers.SetFallback(ui::Answer{ui::kIdOk, -1});
        previousHook_ = ui::SetTextInputHook([this](const std::string& caption, const std::string& value) {
            prompts.push_back(value);
            EXPECT_EQ(caption, "Calibration");
            std::optional<std::optional<std::string>> answer = std::optional<std::string>();  // cancel
            if (!typed.empty()) {
                answer = typed.front();
                typed.pop_front();
            }
            return answer;
        });
        settings.SetDefaults(dir_.path(), 96);
    }
    void TearDown() override {
        ui::SetTextInputHook(previousHook_);
        ui::SetAnswerer(previousAnswerer_);
        ForgetImuServiceAuthorisation();
    }
    // The messages shown, as "caption: text".
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const ui::Question& q : answers.Asked()) out.push_back(q.caption + ": " + q.text);
        return out;
    }
    void Type(std::optional<std::string> text) { typed.push_back(std::move(text)); }

    test::TempDir dir_;
    SetupStore settings;
    AttitudeStore attitude;
    FakeLink link;
    ui::ScriptedAnswerer answers;
    std::deque<std::optional<std::string>> typed;
    std::vector<std::string> prompts;

private:
    ui::Answerer* previousAnswerer_ = nullptr;
    ui::TextInputHook previousHook_;
};

TEST_F(ImuPageTest, WithoutABoxEveryCommandSaysOptionNotInstalledAndDoesNothing) {
    FakeLink absent;
    absent.absent = true;
    for (ImuServiceLink* l : {static_cast<ImuServiceLink*>(nullptr), static_cast<ImuServiceLink*>(&absent)}) {
        CSKImuPage page(attitude, l, settings);
        attitude.Update([](AttitudeState& s) {
            s.rollTrim = 2.5;
            s.pitchTrim = -1.5;
        });
        page.ResetGyro();
        page.CalibrateAltitude();
        page.CalibrateSpeed();
        const AttitudeState s = attitude.Snapshot();
        EXPECT_EQ(s.rollTrim, 0.0);  // the trims go in any case
        EXPECT_EQ(s.pitchTrim, 0.0);
        EXPECT_EQ(s.gyroResetPending, 0);
    }
    EXPECT_EQ(Messages(), std::vector<std::string>(6, "Calibration: Option not installed !"));
    EXPECT_TRUE(prompts.empty());  // not even the password is asked
    EXPECT_EQ(absent.pauses, 0);
}

TEST_F(ImuPageTest, ThePasswordIsAskedOncePerRunAndAWrongOneStoresNothing) {
    CSKImuPage page(attitude, &link, settings);
    Type("KALX");
    page.CalibrateAltitude();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Calibration: Wrong password !"});
    EXPECT_EQ(prompts, std::vector<std::string>{"Password ?"});
    EXPECT_EQ(link.pauses, 0);
    EXPECT_TRUE(link.calibrations.empty());
    EXPECT_FALSE(ImuServiceAuthorised());

    // A cancelled question is no answer: nothing is said, nothing stored.
    Type(std::nullopt);
    page.CalibrateSpeed();
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(link.calibrations.empty());

    // The default password, then the pressure itself; the second calibration asks no password.
    prompts.clear();
    Type(kDefaultImuServicePassword);
    Type("M1005.5");
    page.CalibrateAltitude();
    Type("0");
    page.CalibrateSpeed();
    EXPECT_EQ(prompts, (std::vector<std::string>{"Password ?", "Alt. Value?", "Speed Value ?"}));
    ASSERT_EQ(link.calibrations.size(), 2u);
    EXPECT_EQ(link.calibrations[0], std::make_pair(PressureSensor::Static, 1005.5));
    EXPECT_EQ(link.calibrations[1], std::make_pair(PressureSensor::Pitot, 0.0));
    EXPECT_EQ(link.pauses, 2);
    EXPECT_FALSE(link.paused);
    EXPECT_EQ(Messages().back(), "Calibration finished: OK");
    EXPECT_TRUE(ImuServiceAuthorised());

    // Another page later in the same run: still no password.
    prompts.clear();
    CSKImuPage again(attitude, &link, settings);
    Type("M990");
    again.CalibrateAltitude();
    EXPECT_EQ(prompts, std::vector<std::string>{"Alt. Value?"});
}

TEST_F(ImuPageTest, ThePasswordIsTheSettingAndNeverLogged) {
    const std::string log = DebugLog::Log().FileName();
    const size_t logStart = log.empty() ? 0 : test::ReadFileBytes(log).size();
    settings.credentials.imuServicePassword = "QRST";
    CSKImuPage page(attitude, &link, settings);
    Type(kDefaultImuServicePassword);  // the default no longer opens it
    page.CalibrateAltitude();
    Type("QRS");
    page.CalibrateAltitude();
    Type("QRSTU");
    page.CalibrateAltitude();
    EXPECT_TRUE(link.calibrations.empty());
    Type("QRST");
    Type("M1000");
    page.CalibrateAltitude();
    EXPECT_EQ(link.calibrations.size(), 1u);

    // An empty password setting opens nothing, not even an empty answer.
    ForgetImuServiceAuthorisation();
    settings.credentials.imuServicePassword.clear();
    Type("");
    page.CalibrateAltitude();
    EXPECT_FALSE(ImuServiceAuthorised());
    EXPECT_EQ(link.calibrations.size(), 1u);

    const std::string logNow = DebugLog::Log().FileName();
    if (!logNow.empty()) {
        const std::string text = test::ReadFileBytes(logNow).substr(logNow == log ? logStart : 0);
        EXPECT_EQ(text.find("QRST"), std::string::npos);
        EXPECT_EQ(text.find(kDefaultImuServicePassword), std::string::npos);
    }
}

TEST_F(ImuPageTest, CalibrationAnswersAndResults) {
    CSKImuPage page(attitude, &link, settings);
    Type(kDefaultImuServicePassword);
    Type("3000");  // feet by default: the standard atmosphere below QNH 1013.25
    page.CalibrateAltitude();
    ASSERT_EQ(link.calibrations.size(), 1u);
    EXPECT_EQ(link.calibrations[0].first, PressureSensor::Static);
    EXPECT_NEAR(link.calibrations[0].second, 908.13307074791, 1e-9);
    EXPECT_LT(link.calibrations[0].second, settings.qnh);

    // Cancelled: silence; no number: said so; in both cases nothing is stored and the thread
    // runs again.
    const size_t before = Messages().size();
    Type(std::nullopt);
    page.CalibrateAltitude();
    EXPECT_EQ(Messages().size(), before);
    for (const char* bad : {"Alt. Value?", "3000 ft", "", "M"}) {
        Type(bad);
        page.CalibrateAltitude();
        EXPECT_EQ(Messages().back(), std::string("Calibration: ") + kImuInvalidValue);
    }
    EXPECT_EQ(link.calibrations.size(), 1u);
    EXPECT_FALSE(link.paused);

    // Speed in km/h; the outcome of the store gives the result text.
    settings.speedUnit = 1;
    const struct {
        CalibrationOutcome outcome;
        const char* text;
    } results[] = {
        {CalibrationOutcome::Stored, "Calibration finished: OK"},
        {CalibrationOutcome::WriteFailed, "Calibration finished: EEProm Error"},
        {CalibrationOutcome::ReadFailed, "Calibration finished: Converter Error"},
    };
    for (const auto& r : results) {
        link.outcome = r.outcome;
        Type("100");
        page.CalibrateSpeed();
        EXPECT_EQ(Messages().back(), r.text);
        EXPECT_NEAR(link.calibrations.back().second, 4.726080246913581, 1e-12);
    }
}

TEST_F(ImuPageTest, ABusyThreadMeansNothingIsDone) {
    link.busy = true;
    CSKImuPage page(attitude, &link, settings);
    page.ResetGyro();
    Type(kDefaultImuServicePassword);
    page.CalibrateAltitude();
    EXPECT_EQ(Messages(), std::vector<std::string>(2, std::string("Calibration: ") + kImuBusy));
    EXPECT_EQ(prompts, std::vector<std::string>{"Password ?"});  // no value asked
    EXPECT_EQ(link.resets, 0);
    EXPECT_TRUE(link.calibrations.empty());
    EXPECT_EQ(attitude.Snapshot().gyroResetPending, 0);
}

TEST_F(ImuPageTest, ResetGyroClearsTheTrimsAndRunsInsideThePause) {
    CSKImuPage page(attitude, &link, settings);
    attitude.Update([](AttitudeState& s) { s.rollTrim = 3.0; });
    page.ResetGyro();
    EXPECT_EQ(link.resets, 1);
    EXPECT_FALSE(link.paused);
    EXPECT_EQ(attitude.Snapshot().rollTrim, 0.0);
    EXPECT_EQ(attitude.Snapshot().gyroResetPending, 0);
    EXPECT_TRUE(Messages().empty());  // a reset that worked says nothing
    link.resetOk = false;
    page.ResetGyro();
    EXPECT_EQ(Messages(), std::vector<std::string>{std::string("Calibration: ") + kImuResetFailed});
    EXPECT_TRUE(prompts.empty());  // no password for a reset
}

TEST_F(ImuPageTest, TheMonitorGoesStaleAndTheKeysRunTheCommands) {
    const ui::Toolkit kit = Keys();
    ui::SkinnedPageHost host(kit);
    host.Layout(ui::Rect{0, 0, 800, 480});
    link.temperatures = ImuTemperatures{30.0, 20.0, 40.0};
    CSKImuPage page(attitude, &link, settings);
    EXPECT_EQ(page.ItemCount(), 1);  // "IMU Monitor:" only, without "ShowAHRSParams"
    host.AddPage(&page);

    attitude.Update([](AttitudeState& s) {
        s.ticksSinceAttitude = 0;
        s.roll = 10.0;
    });
    page.Activate();  // opening marks the record stale until the source answers again
    EXPECT_FALSE(page.Fresh());
    EXPECT_EQ(attitude.Snapshot().ticksSinceAttitude, 4);
    EXPECT_EQ(page.MonitorLines()[0], "Roll:\t\t ---");
    attitude.Update([](AttitudeState& s) { s.ticksSinceAttitude = 0; });
    for (int tick = 0; tick < 4; ++tick) {
        page.OnTimer(kImuPageTimer);
        EXPECT_TRUE(page.Fresh());
        EXPECT_EQ(page.MonitorLines()[0], "Roll:\t\t10.0\xC2\xB0");
        EXPECT_EQ(page.MonitorLines()[8], "Temp.:\t\t30.0\xC2\xB0" "C (20.0 - 40.0)");
        EXPECT_EQ(attitude.Snapshot().ticksSinceAttitude, tick + 1);
    }
    page.OnTimer(kImuPageTimer);
    EXPECT_FALSE(page.Fresh());

    // Drawn: the page title, "Gyro Data:" with a red light, the lines and the key labels.
    platform::RecordingCanvas canvas({800, 480});
    host.OnPaint(canvas);
    std::string drawn;
    for (const std::string& call : canvas.Calls()) drawn += call + "\n";
    EXPECT_NE(drawn.find("\"IMU Page\""), std::string::npos);
    EXPECT_NE(drawn.find("\"Gyro Data:\""), std::string::npos);
    EXPECT_NE(drawn.find("#FF0000"), std::string::npos);
    EXPECT_EQ(drawn.find("#00FF00"), std::string::npos);
    EXPECT_NE(drawn.find("\"Roll:\""), std::string::npos);
    EXPECT_NE(drawn.find("\" ---\""), std::string::npos);
    EXPECT_EQ(ImuPageKeyLabels(),
              (std::vector<std::string>{"Up", "Down", "Menu", "Reset\nGyro", "Cal.\nAltitude", "Cal.\nSpeed", "Return"}));
    EXPECT_NE(drawn.find("\"Return\""), std::string::npos);
    attitude.Update([](AttitudeState& s) { s.ticksSinceAttitude = 0; });
    page.Refresh();
    canvas.ClearCalls();
    host.OnPaint(canvas);
    drawn.clear();
    for (const std::string& call : canvas.Calls()) drawn += call + "\n";
    EXPECT_NE(drawn.find("#00FF00"), std::string::npos);

    // Right key 4 is Reset Gyro, 5 and 6 the calibrations, 7 leaves the page set.
    host.OnKeyDown(Right(4));
    EXPECT_EQ(link.resets, 1);
    Type(kDefaultImuServicePassword);
    Type("M1000");
    host.OnKeyDown(Right(5));
    Type("M1.5");
    host.OnKeyDown(host.RightKeyCode(5));  // the cell tapped
    ASSERT_EQ(link.calibrations.size(), 2u);
    EXPECT_EQ(link.calibrations[0], std::make_pair(PressureSensor::Static, 1000.0));
    EXPECT_EQ(link.calibrations[1], std::make_pair(PressureSensor::Pitot, 1.5));
    EXPECT_FALSE(page.HandleKey(Right(7)));
}

TEST_F(ImuPageTest, FilterSettingsAreItemsWhenTheParametersAreShown) {
    settings.showAhrsParams = true;
    CSKImuPage page(attitude, &link, settings);
    ASSERT_EQ(page.ItemCount(), 7);
    const char* labels[] = {"Steady Limit Y", "Steady Limit G", "Steady Limit P", "R_Angle", "Q_Angle", "Q_Gyro",
                            "IMU Monitor:"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(page.Item(i).label, labels[i]);
    EXPECT_EQ(page.Item(3).unitText, "rad");
    // A limit typed on the keyboard lands in the settings, clamped to 0..100.
    typed.clear();
    ui::SetTextInputHook([](const std::string&, const std::string&) {
        return std::optional<std::optional<std::string>>(std::optional<std::string>("250"));
    });
    page.SetCurrentRow(0);
    page.BeginEdit();
    EXPECT_EQ(settings.steadyLimY, 100);
}

// "Setup ..." shows the IMU page beside "Info". In the demonstration the simulated box flies
// with the replay: the page sees fresh data, and Reset Gyro runs on that box inside the pause
// without a word.
TEST(ImuPageRun, TheSetupPagesShowTheImuPageAndResetTheSimulatedBox) {
    constexpr int kSetupCommand = 2009;
    constexpr int kResetGyroKey = 139, kReturnKey = 142;  // SK_V4, SK_V7
    test::TempDir dir;
    ProgramOptions options;
    options.dataDirectory = viewtest::DemoCopy(dir);
    options.demo = true;
    ui::ScriptedAnswerer answers;
    answers.SetFallback(ui::Answer{ui::kIdOk, -1});
    std::string logBefore;
    viewtest::RunScript(options, {
        {10000, [&](CMapView& v, platform::HeadlessBackend&) {
             ui::SetAnswerer(&answers);
             ASSERT_NE(TheDocument()->ImuLink(), nullptr);
             EXPECT_FALSE(TheDocument()->ImuLink()->Absent());  // the simulated box runs
             v.PostMessage(ui::kCommandMessage, kSetupCommand);
         }},
        {10500, [&](CMapView& v, platform::HeadlessBackend& b) {
             ASSERT_NE(v.OpenMenu(), 0);
             b.PushKey(platform::vk::kRight);  // the next page: "IMU Setup"
         }},
        {13600, [&](CMapView&, platform::HeadlessBackend& b) {
             EXPECT_LT(TheDocument()->nmea.attitude.Snapshot().ticksSinceAttitude, 4);
             TheDocument()->nmea.attitude.Update([](AttitudeState& a) { a.rollTrim = 4.0; });
             b.PushKey(kResetGyroKey);
         }},
        {14000, [&](CMapView&, platform::HeadlessBackend& b) { b.PushKey(kReturnKey); }},
        {14500, [&](CMapView& v, platform::HeadlessBackend&) {
             EXPECT_EQ(v.OpenMenu(), 0);
             const AttitudeState a = TheDocument()->nmea.attitude.Snapshot();
             EXPECT_EQ(a.rollTrim, 0.0);
             EXPECT_EQ(a.gyroResetPending, 0);
         }},
    });
    ui::SetAnswerer(nullptr);
    for (const ui::Question& q : answers.Asked()) ADD_FAILURE() << q.caption << ": " << q.text;
    const std::string log = test::ReadFileBytes(options.dataDirectory / "trelvo_log.txt");
    EXPECT_EQ(log.find("CSKImuPage::OnResetGyro"), std::string::npos);
}

}  // namespace
}  // namespace trelvo
