#pragma once
// The attitude thread of the USB IMU box: it owns the box, runs the acquisition loop (burst
// reads, the attitude filter, the air data every 17th cycle) and publishes into the attitude
// record. The user-interface thread uses the box only inside a pause (ImuPause), which holds
// the box's mutex: never two threads on one handle.
#include "sensors/AttitudeFilter.hpp"
#include "sensors/AttitudeState.hpp"
#include "sensors/ImuBox.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace trelvo {

// The handshake word shared with the user commands.
enum ImuRunStateValue : int {
    kImuAbsent = -1,          // the box failed its first initialisation (or the thread stopped)
    kImuRunning = 0,
    kImuPauseRequested = 1,
    kImuPaused = 2,           // acknowledged by the thread
};

enum class ImuPauseResult {
    Paused,  // the caller has the box to itself
    Busy,    // the thread did not acknowledge in time: the box must not be touched
    Absent,  // no box (or the thread has stopped)
};

class AttitudeThread;

// Exclusive use of the box while the attitude thread waits; the thread resumes when this is
// destroyed (or Resume is called). Movable, not copyable.
class ImuPause {
public:
    ImuPause() = default;
    ImuPause(ImuPause&& other) noexcept;
    ImuPause& operator=(ImuPause&& other) noexcept;
    ImuPause(const ImuPause&) = delete;
    ImuPause& operator=(const ImuPause&) = delete;
    ~ImuPause() { Resume(); }

    ImuPauseResult Result() const { return result_; }
    explicit operator bool() const { return owner_ != nullptr; }
    // The box; null unless paused.
    ImuBox* Box() const;
    // The filter starts over when the thread resumes (after a gyro reset).
    void ResetFilter();
    void Resume();

private:
    friend class AttitudeThread;
    ImuPause(AttitudeThread* owner, std::unique_lock<std::timed_mutex> device, ImuPauseResult result)
        : owner_(owner), device_(std::move(device)), result_(result) {}
    explicit ImuPause(ImuPauseResult result) : result_(result) {}

    AttitudeThread* owner_ = nullptr;
    std::unique_lock<std::timed_mutex> device_;
    ImuPauseResult result_ = ImuPauseResult::Absent;
};

class AttitudeThread {
public:
    using GpsSource = std::function<AttitudeGpsInput()>;
    // Runs on the thread before each burst read (the demo drives its simulated box here).
    using CycleHook = std::function<void()>;

    static constexpr int kLoggedIntervals = 50;  // "dt %g" for the first cycles
    static constexpr auto kPauseStep = std::chrono::milliseconds(100);
    static constexpr auto kPauseTimeout = std::chrono::milliseconds(1000);

    // The box and the record must outlive the thread. The box's counter becomes a steady
    // real-time counter (the sample intervals are real time even when the program's clock is
    // simulated) and its filter-reset hook is wired to this filter.
    AttitudeThread(ImuBox& box, AttitudeStore& store, GpsSource gps);
    ~AttitudeThread();
    AttitudeThread(const AttitudeThread&) = delete;
    AttitudeThread& operator=(const AttitudeThread&) = delete;

    // Configuration before Start.
    void SetCycleHook(CycleHook hook) { hook_ = std::move(hook); }
    // Minimum time between two cycles (a simulated box answers at once). Default: none for a
    // real box, 10 ms for a simulated one.
    void SetCycleInterval(std::chrono::microseconds interval) { cycleInterval_ = interval; }

    // The clock of the sample intervals and of the vertical speed: real time by default. A
    // simulated box flying a replayed flight follows the program's clock instead, which a
    // headless run simulates (set before Start).
    void UseProgramClock();
    // Seconds on that clock.
    double Now() const;

    // The filter settings; safe from any thread, taken at the next cycle.
    void SetSettings(const AttitudeFilterSettings& settings);
    AttitudeFilterSettings Settings() const;

    // Starts the loop. False when the thread cannot be created (logged).
    bool Start();
    // Stops and joins the thread; prompt (every wait of the loop is at most 100 ms and ends
    // early on a stop). Safe to call twice; also done by the destructor.
    void Stop();
    bool Running() const { return thread_.joinable() && !finished_.load(); }

    int RunState() const { return runState_.load(); }
    // A pause is held (a user command has the box).
    bool PauseHeld() const {
        std::lock_guard<std::mutex> guard(stateLock_);
        return pauseHeld_;
    }
    // Pauses the loop and hands the box over: the request is acknowledged within `timeout`
    // or reported Busy (the caller must then leave the box alone).
    ImuPause Pause(std::chrono::milliseconds timeout = kPauseTimeout);

    // The filter starts over at its next cycle (IMUInit, a gyro reset).
    void RequestFilterReset() { resetRequested_.store(true); }

    AttitudeDiagnostics Diagnostics() const;
    bool Simulated() const { return box_.IsSimulated(); }
    std::int64_t Cycles() const { return cycles_.load(); }

private:
    friend class ImuPause;
    void Run();
    void Cycle(ImuSampleSet& sample);
    void EndPause(bool resetFilter);
    // Waits up to `duration`, ending early on a stop. False when stopping.
    bool Wait(std::chrono::microseconds duration);
    double CounterFrequency() const;

    ImuBox& box_;
    AttitudeStore& store_;
    GpsSource gps_;
    CycleHook hook_;
    std::chrono::microseconds cycleInterval_;
    AttitudeFilter filter_;  // used by the thread only

    std::timed_mutex device_;  // held by whoever talks to the box
    mutable std::mutex stateLock_;
    std::condition_variable stateChanged_;
    std::atomic<int> runState_{kImuRunning};
    bool stop_ = false;          // under stateLock_
    bool pauseHeld_ = false;     // under stateLock_: one pause at a time
    bool resumed_ = false;       // under stateLock_: a pause ended, restart the interval

    std::atomic<bool> resetRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int64_t> cycles_{0};

    mutable std::mutex settingsLock_;
    AttitudeFilterSettings settings_;
    mutable std::mutex diagnosticsLock_;
    AttitudeDiagnostics diagnostics_;

    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    bool programClock_ = false;
    std::thread thread_;
};

}  // namespace trelvo
