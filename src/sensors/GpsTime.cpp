/*
 * Turns the receiver's "hhmmss[ddmmyy]" text into checked numbers and builds the current UTC time
 * from it. CurrentTime starts from system time and replaces the time, then the date, with what
 * ReadGpsTimeText accepts from the live fix. The first complete GPS date and time of a run may set
 * the system clock once, unless it is earlier than earliestValidUtcMs; atomic flags in the context
 * guard this. BuildDateUtcMilliseconds gives the build date in UTC milliseconds.
 */
#include "sensors/GpsTime.hpp"

#include "foundation/DebugLog.hpp"

#include <cstring>
#include <string>

namespace trelvo {

std::int64_t BuildDateUtcMilliseconds() {
    // __DATE__ is "Mmm dd yyyy".
    static const std::int64_t value = [] {
        const char* date = __DATE__;
        static const char* const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const char* found = std::strstr(kMonths, std::string(date, 3).c_str());
        platform::CivilTime t;
        t.month = found ? static_cast<int>((found - kMonths) / 3) + 1 : 1;
        t.day = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
        t.year = (date[7] - '0') * 1000 + (date[8] - '0') * 100 + (date[9] - '0') * 10 + (date[10] - '0');
        return platform::MillisecondsFromCivil(t);
    }();
    return value;
}

namespace {

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February has 29 days in years divisible by 4, except those divisible by 100 but not by 400.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

}  // namespace

GpsTimeText ReadGpsTimeText(std::string_view text) {
    int numbers[6] = {};
    int count = 0;
    // Pairs are read until a non-digit or the end: "1234" stops at count 2 and yields count 0,
    // while "123456" gives 12:34:56 with count 3.
    while (count < 6 && text.size() >= 2 * static_cast<std::size_t>(count) + 2) {
        const char a = text[2 * count], b = text[2 * count + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') break;
        numbers[count++] = (a - '0') * 10 + (b - '0');
    }
    GpsTimeText result;
    if (count < 3) return result;
    // A leap second (60) is accepted as the last second of its minute.
    if (numbers[0] > 23 || numbers[1] > 59 || numbers[2] > 60) return result;
    result.count = 3;
    result.hour = numbers[0];
    result.minute = numbers[1];
    result.second = numbers[2] == 60 ? 59 : numbers[2];
    if (count < 6) return result;
    const int day = numbers[3], month = numbers[4], year = 2000 + numbers[5];
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return result;
    result.count = 6;
    result.day = day;
    result.month = month;
    result.year = year;
    return result;
}

platform::CivilTime CurrentTime(NmeaContext& context) {
    platform::CivilTime now = platform::CurrentClock().UtcNow();
    const GpsFix fix = context.fix.Snapshot();
    if (!fix.positionValid || context.Source() == PositionSource::Simulation) return now;
    const GpsTimeText gps = ReadGpsTimeText(fix.UtcTimeDate());
    if (gps.count < 3) return now;
    now.hour = gps.hour;
    now.minute = gps.minute;
    now.second = gps.second;
    // The GPS text carries whole seconds only.
    now.millisecond = 0;
    if (gps.count < 6) return now;
    now.day = gps.day;
    now.month = gps.month;
    now.year = gps.year;

    if (!context.Settings()->SystemTimeFromGPS) return now;
    if (context.clockSetFromGpsDone.load()) return now;
    // A replayed old log must not turn the clock back past the program's own build.
    if (platform::MillisecondsFromCivil(now) < context.earliestValidUtcMs.load()) {
        if (!context.clockRefusalLogged.exchange(true))
            DebugLog::Log().Format(
                "CurrentTime: GPS time %04d-%02d-%02d %02d:%02d:%02d is older than this program; the system time is kept",
                now.year, now.month, now.day, now.hour, now.minute, now.second);
        return now;
    }
    // The exchange lets a single caller attempt the setting, and a failed attempt is never
    // retried; only the first refusal of either kind is logged.
    if (context.clockSetFromGpsDone.exchange(true)) return now;
    SystemTimeService* service = context.systemTime.load();
    if (service != nullptr && service->SetUtc(now)) {
        DebugLog::Log().Format("CurrentTime: system time set from GPS to %04d-%02d-%02d %02d:%02d:%02d", now.year,
                               now.month, now.day, now.hour, now.minute, now.second);
    } else if (!context.clockRefusalLogged.exchange(true)) {
        const std::string why = service != nullptr ? service->RefusalReason() : "no clock service";
        DebugLog::Log().Format("CurrentTime: cannot set the system time from GPS (%s); time is kept", why.c_str());
    }
    return now;
}

}  // namespace trelvo
