#include "foundation/CoordinateFormat.hpp"

#include <cstdio>
#include <cstdlib>

#include "foundation/GeoPos.hpp"
#include "foundation/Rounding.hpp"

namespace trelvo {
namespace {

// Components of a magnitude in milliseconds of arc. Computed in 64 bits so that the most
// negative 32-bit value has a magnitude too.
struct ArcParts {
    long long degrees;
    int minutes;
    int seconds;
    int thousandths;
    int masInDegree;
    int masInMinute;
};

ArcParts SplitArc(std::int32_t value) {
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    ArcParts parts{};
    parts.degrees = magnitude / kMasPerDegree;
    parts.masInDegree = static_cast<int>(magnitude % kMasPerDegree);
    parts.minutes = parts.masInDegree / kMasPerMinute;
    parts.masInMinute = parts.masInDegree % kMasPerMinute;
    parts.seconds = parts.masInMinute / kMasPerSecond;
    parts.thousandths = parts.masInMinute % kMasPerSecond;
    return parts;
}

char Hemisphere(std::int32_t value, bool isLatitude) {
    if (isLatitude) {
        return value < 0 ? 'S' : 'N';
    }
    return value < 0 ? 'W' : 'E';
}

char SignCharacter(std::int32_t value) {
    return value < 0 ? '-' : ' ';
}

template <typename... Args>
std::string Printf(const char* format, Args... args) {
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, format, args...);
    if (length < 0) {
        return {};
    }
    if (static_cast<size_t>(length) >= sizeof buffer) {
        length = sizeof buffer - 1;
    }
    return std::string(buffer, static_cast<size_t>(length));
}

// Parts of any integer are bounded here; every bound is far beyond a valid coordinate, and the
// sums of bounded parts fit in 64 bits.
constexpr long long kPartLimit = 1000000000LL;

// atoi-shaped: leading blanks, an optional sign, digits; anything else ends the number.
// Saturates instead of overflowing.
long long LeadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < kPartLimit) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (value > kPartLimit) {
        value = kPartLimit;
    }
    return negative ? -value : value;
}

bool ContainsAny(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

// A value beyond 180 degrees is not a coordinate: callers get 0, as for any malformed text.
std::int32_t CheckedCoordinate(long long value) {
    if (value > kMaxLongitudeMas || value < -static_cast<long long>(kMaxLongitudeMas)) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::string FormatDms(std::int32_t value, bool isLatitude, bool withThousandths) {
    ArcParts p = SplitArc(value);
    char hemisphere = Hemisphere(value, isLatitude);
    if (withThousandths) {
        return Printf("%02lld.%02d.%02d.%03d0 %c", p.degrees, p.minutes, p.seconds, p.thousandths,
                      hemisphere);
    }
    return Printf("%02lld.%02d.%02d %c", p.degrees, p.minutes, p.seconds, hemisphere);
}

std::string FormatDegMin(std::int32_t value, bool isLatitude, bool compact) {
    ArcParts p = SplitArc(value);
    char hemisphere = Hemisphere(value, isLatitude);
    if (compact) {
        return Printf("%02lld%02d%c", p.degrees, p.minutes, hemisphere);
    }
    return Printf("%02lld\u00B0%02d' %c", p.degrees, p.minutes, hemisphere);
}

std::string FormatFileCoordinate(std::int32_t value, bool withThousandths) {
    ArcParts p = SplitArc(value);
    char sign = SignCharacter(value);
    if (withThousandths) {
        return Printf("%c%03lld.%02d.%02d.%03d0", sign, p.degrees, p.minutes, p.seconds,
                      p.thousandths);
    }
    return Printf("%c%03lld.%02d.%02d", sign, p.degrees, p.minutes, p.seconds);
}

std::string FormatTrackCoordinate(std::int32_t value) {
    ArcParts p = SplitArc(value);
    // Ten-thousandths of a minute: 60 000 mas per minute / 10 000, truncated.
    return Printf("%c%02lld\u00B0%02d.%04d", SignCharacter(value), p.degrees, p.minutes,
                  p.masInMinute / 6);
}

std::string FormatNmeaCoordinate(std::int32_t value, bool isLatitude) {
    ArcParts p = SplitArc(value);
    char hemisphere = Hemisphere(value, isLatitude);
    double minutes = p.masInDegree * 1.6666666666666667e-5;
    long long degrees = p.degrees;
    // Minutes from 59.9995 up print as "60.000", which no receiver or autopilot accepts:
    // carry them into the degrees. Decided on the printed text so the carry matches the
    // rounding of the formatter exactly.
    if (Printf("%06.3f", minutes).rfind("60", 0) == 0) {
        degrees += 1;
        minutes = 0.0;
    }
    if (isLatitude) {
        return Printf("%02lld%06.3f,%c", degrees, minutes, hemisphere);
    }
    return Printf("%03lld%06.3f,%c", degrees, minutes, hemisphere);
}

std::int32_t ParseDms(std::string_view text, bool withThousandths) {
    size_t first = text.find('.');
    if (first == std::string_view::npos) {
        return 0;
    }
    size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    long long degrees = std::llabs(LeadingInteger(text.substr(0, first)));
    long long minutes = LeadingInteger(text.substr(first + 1));
    long long seconds = LeadingInteger(text.substr(second + 1));
    long long thousandths = 0;
    if (withThousandths) {
        size_t third = text.find('.', second + 1);
        if (third != std::string_view::npos) {
            thousandths = LeadingInteger(text.substr(third + 1, 3));
        }
    }
    long long value = degrees * kMasPerDegree + minutes * kMasPerMinute +
                      seconds * kMasPerSecond + thousandths;
    if (ContainsAny(text, "-SW")) {
        value = -value;
    }
    return CheckedCoordinate(value);
}

std::int32_t ParseNmeaCoordinate(std::string_view text) {
    size_t p = text.find('.');
    if (p == std::string_view::npos) {
        p = text.find_first_of("NSEW");
    }
    // The two minute digits stand before p; a point or letter at position 0 or 1 leaves no
    // room for them.
    if (p == std::string_view::npos || p < 2) {
        return 0;
    }
    long long degrees = LeadingInteger(text.substr(0, p - 2));
    long long minutes = LeadingInteger(text.substr(p - 2, 2));
    // Decimal fraction of a minute: the point and the digits after it, read without the C
    // library so that no locale and no exponent can change the value.
    // Digits are gathered as an integer and divided once, which rounds exactly like strtod
    // for the 15 digits that can matter.
    double fraction = 0.0;
    if (text[p] == '.') {
        unsigned long long digits = 0;
        double divisor = 1.0;
        for (size_t i = p + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (divisor < 1e15) {
                digits = digits * 10 + static_cast<unsigned>(text[i] - '0');
                divisor *= 10.0;
            }
        }
        fraction = static_cast<double>(digits) / divisor;
    }
    long long value = degrees * kMasPerDegree + minutes * kMasPerMinute +
                      RoundHalfUpTruncate(fraction * kMasPerMinute);
    if (ContainsAny(text, "SW")) {
        value = -value;
    }
    return CheckedCoordinate(value);
}

}  // namespace trelvo
