#include "sensors/AttitudeThread.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"

#include <system_error>

namespace trelvo {

namespace {
constexpr double kCounterFrequency = 1e9;  // the box's counter counts nanoseconds
constexpr auto kSimulatedInterval = std::chrono::milliseconds(10);
// A box unplugged after a good start fails every cycle; the retries are spaced out instead of
// spinning, growing to a second.
constexpr auto kFirstRetry = std::chrono::milliseconds(20);
constexpr auto kLongestRetry = std::chrono::milliseconds(1000);
}  // namespace

// ---- ImuPause ----------------------------------------------------------------------------

ImuPause::ImuPause(ImuPause&& other) noexcept
    : owner_(other.owner_), device_(std::move(other.device_)), result_(other.result_) {
    other.owner_ = nullptr;
}

ImuPause& ImuPause::operator=(ImuPause&& other) noexcept {
    if (this != &other) {
        Resume();
        owner_ = other.owner_;
        device_ = std::move(other.device_);
        result_ = other.result_;
        other.owner_ = nullptr;
    }
    return *this;
}

ImuBox* ImuPause::Box() const { return owner_ != nullptr ? &owner_->box_ : nullptr; }

void ImuPause::ResetFilter() {
    if (owner_ != nullptr) owner_->RequestFilterReset();
}

void ImuPause::Resume() {
    if (owner_ == nullptr) return;
    AttitudeThread* owner = owner_;
    owner_ = nullptr;
    if (device_.owns_lock()) device_.unlock();
    owner->EndPause(false);
}

// ---- AttitudeThread ----------------------------------------------------------------------

AttitudeThread::AttitudeThread(ImuBox& box, AttitudeStore& store, GpsSource gps)
    : box_(box),
      store_(store),
      gps_(std::move(gps)),
      cycleInterval_(box.IsSimulated() ? std::chrono::microseconds(kSimulatedInterval) : std::chrono::microseconds(0)) {
    const auto epoch = epoch_;
    box_.SetCounter([epoch] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - epoch).count();
    });
    // IMUInit may run on the user-interface thread inside a pause: the reset is only noted
    // here and done by the loop.
    box_.SetFilterReset([this] { RequestFilterReset(); });
}

AttitudeThread::~AttitudeThread() {
    Stop();
    box_.SetFilterReset(nullptr);
}

void AttitudeThread::SetSettings(const AttitudeFilterSettings& settings) {
    std::lock_guard<std::mutex> guard(settingsLock_);
    settings_ = settings;
}

AttitudeFilterSettings AttitudeThread::Settings() const {
    std::lock_guard<std::mutex> guard(settingsLock_);
    return settings_;
}

AttitudeDiagnostics AttitudeThread::Diagnostics() const {
    std::lock_guard<std::mutex> guard(diagnosticsLock_);
    return diagnostics_;
}

void AttitudeThread::UseProgramClock() {
    programClock_ = true;
    box_.SetCounter([] { return platform::CurrentClock().PerformanceCounter(); });
}

double AttitudeThread::Now() const {
    if (programClock_) return static_cast<double>(platform::CurrentClock().SteadyMilliseconds()) / 1000.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

double AttitudeThread::CounterFrequency() const {
    if (programClock_) return static_cast<double>(platform::CurrentClock().PerformanceFrequency());
    return kCounterFrequency;
}

bool AttitudeThread::Start() {
    if (thread_.joinable()) return true;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        stop_ = false;
    }
    finished_ = false;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        DebugLog::Log().Format("Cannot create Thread for IMU Communication");
        return false;
    }
    return true;
}

void AttitudeThread::Stop() {
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        stop_ = true;
    }
    stateChanged_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool AttitudeThread::Wait(std::chrono::microseconds duration) {
    std::unique_lock<std::mutex> lock(stateLock_);
    stateChanged_.wait_for(lock, duration, [this] { return stop_; });
    return !stop_;
}

ImuPause AttitudeThread::Pause(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(stateLock_);
    if (runState_.load() == kImuAbsent || finished_.load()) return ImuPause(ImuPauseResult::Absent);
    if (pauseHeld_) return ImuPause(ImuPauseResult::Busy);
    runState_ = kImuPauseRequested;
    stateChanged_.notify_all();
    const bool acknowledged = stateChanged_.wait_until(lock, deadline, [this] {
        return runState_.load() == kImuPaused || runState_.load() == kImuAbsent || finished_.load();
    });
    if (!acknowledged || runState_.load() != kImuPaused) {
        // Not acknowledged: the request is withdrawn and the box stays the thread's.
        const bool absent = runState_.load() == kImuAbsent || finished_.load();
        if (runState_.load() == kImuPauseRequested) runState_ = kImuRunning;
        stateChanged_.notify_all();
        return ImuPause(absent ? ImuPauseResult::Absent : ImuPauseResult::Busy);
    }
    pauseHeld_ = true;
    lock.unlock();
    // The thread has parked outside its cycle, so the device is free; the mutex makes sure.
    std::unique_lock<std::timed_mutex> device(device_, std::defer_lock);
    if (!device.try_lock_until(deadline) && !device.try_lock()) {
        EndPause(false);
        return ImuPause(ImuPauseResult::Busy);
    }
    return ImuPause(this, std::move(device), ImuPauseResult::Paused);
}

void AttitudeThread::EndPause(bool resetFilter) {
    if (resetFilter) RequestFilterReset();
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        pauseHeld_ = false;
        if (runState_.load() > kImuRunning) {
            runState_ = kImuRunning;
            resumed_ = true;
        }
    }
    stateChanged_.notify_all();
}

void AttitudeThread::Run() {
    filter_.Start(Now());
    {
        std::lock_guard<std::timed_mutex> device(device_);
        if (!box_.IMUInit()) {
            // IMUInit has logged why ("IMUInit: No IMU !"); the program runs on without attitude.
            {
                std::lock_guard<std::mutex> guard(stateLock_);
                runState_ = kImuAbsent;
                finished_ = true;
            }
            stateChanged_.notify_all();
            return;
        }
        filter_.ResetAxes();
        filter_.SetTemperatureExtremes(box_.TemperatureMin(), box_.TemperatureMax());
        resetRequested_ = false;
    }
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (runState_.load() != kImuPauseRequested) runState_ = kImuRunning;
    }

    ImuSampleSet sample;
    auto retry = std::chrono::microseconds(kFirstRetry);
    auto lastCycle = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(stateLock_);
            if (stop_) break;
            if (runState_.load() > kImuRunning) {
                if (runState_.load() != kImuPaused) {
                    runState_ = kImuPaused;
                    stateChanged_.notify_all();
                }
                stateChanged_.wait_for(lock, kPauseStep, [this] { return stop_ || runState_.load() == kImuRunning; });
                continue;
            }
        }
        if (cycleInterval_.count() > 0) {
            const auto next = lastCycle + cycleInterval_;
            const auto now = std::chrono::steady_clock::now();
            if (now < next && !Wait(std::chrono::duration_cast<std::chrono::microseconds>(next - now))) break;
            lastCycle = std::chrono::steady_clock::now();
        }
        bool ok = true;
        {
            std::lock_guard<std::timed_mutex> device(device_);
            bool resumed = false;
            {
                std::lock_guard<std::mutex> guard(stateLock_);
                std::swap(resumed, resumed_);
            }
            // A pause is no sample interval: the filter must not integrate the rates over it.
            if (resumed) box_.RestartSampleInterval();
            if (resetRequested_.exchange(false)) filter_.ResetAxes();
            if (hook_) hook_();
            ok = box_.IMUReadValues(sample);
            if (ok) Cycle(sample);
        }
        if (ok) {
            retry = kFirstRetry;
            continue;
        }
        // The box was re-initialised (or could not be); try again shortly.
        if (!Wait(retry)) break;
        retry = std::min<std::chrono::microseconds>(retry * 2, kLongestRetry);
    }
    finished_ = true;
}

void AttitudeThread::Cycle(ImuSampleSet& sample) {
    const double frequency = CounterFrequency();
    // A burst stamped at the same moment as the one before (the simulated box between two
    // moves of the program's clock) brings nothing new; as a measurement it would still shrink
    // the filter's uncertainty every cycle until the accelerometers could no longer correct the
    // drift of the integrated rates.
    if (frequency > 0.0 && sample.counter == sample.previousCounter) return;
    const std::int64_t n = cycles_.fetch_add(1);
    // No counter frequency: the nominal interval of the loop.
    double dt = frequency > 0.0 ? static_cast<double>(sample.counter - sample.previousCounter) / frequency : 0.01;
    if (!(dt >= 0.0)) dt = 0.01;
    if (n < kLoggedIntervals) DebugLog::Log().Format("dt %g", dt);

    const AttitudeFilterSettings settings = Settings();
    const AttitudeGpsInput gps = gps_ ? gps_() : AttitudeGpsInput{};
    if (filter_.Step(sample, dt, settings, gps)) {
        const int pitot = box_.IMUReadADC(0);
        const int pressure = box_.IMUReadADC(1);
        const ImuAirDataFactors& f = box_.Factors();
        filter_.AirData(pitot, pressure, AirDataFactors{f.SpeedScale, f.SpeedOffset, f.AltScale, f.AltOffset},
                        settings.qnh, Now());
    }
    store_.Update([this](AttitudeState& state) { filter_.Publish(state); });

    const AttitudeDiagnostics& d = filter_.Diagnostics();
    // The running extremes live in the block in memory, so a calibration written by the IMU
    // page keeps them.
    box_.Calibration().TemperatureMin = d.temperatureMin;
    box_.Calibration().TemperatureMax = d.temperatureMax;
    std::lock_guard<std::mutex> guard(diagnosticsLock_);
    diagnostics_ = d;
}

}  // namespace trelvo
