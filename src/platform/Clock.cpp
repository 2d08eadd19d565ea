/*
 * Converts between milliseconds since the Unix epoch and civil date and time in the proleptic
 * Gregorian calendar, and selects the process-wide clock. Clock::UtcNow and LocalNow build only on
 * the UtcMilliseconds and LocalOffsetSeconds of whatever subclass is current. SystemClock reads
 * std::chrono and POSIX local time, and CurrentClock returns the clock given to SetClock or else
 * one static SystemClock.
 */
#include "platform/Clock.hpp"

#include <atomic>
#include <chrono>
#include <ctime>

namespace trelvo::platform {

int64_t DaysFromCivil(int y, int m, int d) {
    // Howard Hinnant's days_from_civil.
    y -= m <= 2;
    // Years are counted from March so the leap day ends a year, and era is the floored 400-year
    // cycle of 146097 days. Example 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4*146097+135080-719468 gives 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CivilTime CivilFromMilliseconds(int64_t ms) {
    // Floors toward minus infinity so rest stays in 0..86399999; for ms = -1, days is -1 and rest
    // 86399999, giving 1969-12-31 23:59:59.999.
    int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rest = ms - days * 86400000;
    CivilTime t;
    t.millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    t.second = static_cast<int>(rest % 60);
    t.minute = static_cast<int>((rest / 60) % 60);
    t.hour = static_cast<int>(rest / 3600);
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (t.month <= 2));
    return t;
}

int64_t MillisecondsFromCivil(const CivilTime& t) {
    return ((DaysFromCivil(t.year, t.month, t.day) * 24 + t.hour) * 60 + t.minute) * 60000 +
           t.second * 1000 + t.millisecond;
}

CivilTime Clock::UtcNow() const { return CivilFromMilliseconds(UtcMilliseconds()); }

CivilTime Clock::LocalNow() const {
    const int64_t utc = UtcMilliseconds();
    // The offset is asked for at the very instant being converted, so an offset change takes
    // effect exactly when it applies.
    return CivilFromMilliseconds(utc + LocalOffsetSeconds(utc) * 1000);
}

int64_t SystemClock::UtcMilliseconds() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::SteadyMilliseconds() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::PerformanceCounter() const {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::PerformanceFrequency() const { return 1000000000; }

int64_t SystemClock::LocalOffsetSeconds(int64_t utcMilliseconds) const {
    const std::time_t seconds = static_cast<std::time_t>(utcMilliseconds / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local.tm_gmtoff;
}

namespace {
SystemClock& SystemInstance() {
    static SystemClock clock;
    return clock;
}
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

Clock& CurrentClock() {
    // Acquire pairs with the exchange in SetClock; the pointer is not owned, so a set clock must
    // outlive every reader.
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : SystemInstance();
}

Clock* SetClock(Clock* clock) {
    Clock* previous = g_clock.exchange(clock, std::memory_order_acq_rel);
    return previous;
}

}  // namespace trelvo::platform
