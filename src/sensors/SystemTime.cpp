#include "sensors/SystemTime.hpp"

#include <ctime>

namespace trelvo {

bool LinuxSystemTime::SetUtc(const platform::CivilTime& utc) {
    const std::int64_t ms = platform::MillisecondsFromCivil(utc);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    return ::clock_settime(CLOCK_REALTIME, &ts) == 0;
}

}  // namespace trelvo
