/*
 * Sets the machine's real-time clock from a UTC civil time. It refuses while the current clock is
 * not the system clock, and records why each refusal happened for RefusalReason.
 */
#include "sensors/SystemTime.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace trelvo {

bool LinuxSystemTime::SetUtc(const platform::CivilTime& utc) {
    if (dynamic_cast<platform::SystemClock*>(&platform::CurrentClock()) == nullptr) {
        reason_ = "the program runs on a simulated clock";
        return false;
    }
    const std::int64_t ms = platform::MillisecondsFromCivil(utc);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    // Splits the milliseconds into whole seconds and nanoseconds: 1234567 ms gives 1234 s and
    // 567000000 ns.
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (::clock_settime(CLOCK_REALTIME, &ts) == 0) return true;
    const int error = errno;
    reason_ = error == EPERM ? "no permission" : std::strerror(error);
    return false;
}

}  // namespace trelvo
