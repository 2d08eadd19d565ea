#pragma once
// Time for everything that must be testable: the program reads time only through a Clock.
#include <atomic>
#include <cstdint>

namespace trelvo::platform {

struct CivilTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch, UTC.
    virtual int64_t UtcMilliseconds() const = 0;
    // Monotonic milliseconds since an arbitrary start.
    virtual int64_t SteadyMilliseconds() const = 0;
    // A high-resolution counter and its frequency in counts per second.
    virtual int64_t PerformanceCounter() const = 0;
    virtual int64_t PerformanceFrequency() const = 0;
    // Local time zone offset from UTC in seconds at the given instant.
    virtual int64_t LocalOffsetSeconds(int64_t utcMilliseconds) const = 0;

    CivilTime UtcNow() const;
    CivilTime LocalNow() const;
};

class SystemClock final : public Clock {
public:
    int64_t UtcMilliseconds() const override;
    int64_t SteadyMilliseconds() const override;
    int64_t PerformanceCounter() const override;
    int64_t PerformanceFrequency() const override;
    int64_t LocalOffsetSeconds(int64_t utcMilliseconds) const override;
};

// A clock that moves only when told to (tests, simulated time of headless runs). It is moved
// on one thread and may be read on others (the attitude thread of a simulated IMU box, the
// log's time stamps), so its values are atomic.
class ManualClock final : public Clock {
public:
    explicit ManualClock(int64_t utcMilliseconds = 0) : utc_(utcMilliseconds) {}
    int64_t UtcMilliseconds() const override { return utc_.load(std::memory_order_relaxed); }
    int64_t SteadyMilliseconds() const override { return steady_.load(std::memory_order_relaxed); }
    int64_t PerformanceCounter() const override { return SteadyMilliseconds() * 1000; }
    int64_t PerformanceFrequency() const override { return 1000000; }
    int64_t LocalOffsetSeconds(int64_t) const override { return localOffset_.load(std::memory_order_relaxed); }
    void Advance(int64_t milliseconds) {
        utc_.fetch_add(milliseconds, std::memory_order_relaxed);
        steady_.fetch_add(milliseconds, std::memory_order_relaxed);
    }
    void SetUtc(int64_t utcMilliseconds) { utc_.store(utcMilliseconds, std::memory_order_relaxed); }
    void SetLocalOffset(int64_t seconds) { localOffset_.store(seconds, std::memory_order_relaxed); }

private:
    std::atomic<int64_t> utc_;
    std::atomic<int64_t> steady_{0};
    std::atomic<int64_t> localOffset_{0};
};

// Process-wide clock; the real one unless a test or the simulation sets another.
Clock& CurrentClock();
// nullptr restores the system clock. Returns the previous clock.
Clock* SetClock(Clock* clock);

// Days since 1970-01-01 <-> civil date (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day);
CivilTime CivilFromMilliseconds(int64_t millisecondsSinceEpoch);
int64_t MillisecondsFromCivil(const CivilTime& t);

}  // namespace trelvo::platform
