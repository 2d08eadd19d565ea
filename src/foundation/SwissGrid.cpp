/*
 * Converts positions in milliseconds of arc to Swiss grid metres and back, using polynomial
 * approximations, and converts grid metres to and from display text. GeoToSwissGrid chains the
 * forward polynomial with FormatGridValue. SwissGridToGeo chains ParseSwissGridValue with the
 * inverse polynomial, so the texts one side writes are read back by the other. Both directions
 * hold grid values within kGridValueLimit.
 */
#include "foundation/SwissGrid.hpp"

#include <cstdio>

#include "foundation/Rounding.hpp"

namespace trelvo {
namespace {

// Grid values are a few hundred kilometres; anything longer than this is not a grid value and
// is clamped so the polynomial stays finite.
constexpr std::int64_t kGridValueLimit = 100000000000LL;

// NaN compares unequal to itself and gives 0. Values beyond the limit saturate, so the cast to 64
// bits never receives an out-of-range double.
std::int64_t TruncateMetres(double metres) {
    if (!(metres == metres)) {
        return 0;
    }
    if (metres >= static_cast<double>(kGridValueLimit)) {
        return kGridValueLimit;
    }
    if (metres <= -static_cast<double>(kGridValueLimit)) {
        return -kGridValueLimit;
    }
    return static_cast<std::int64_t>(metres);
}

// Writes the magnitude as kilometres, an apostrophe, three zero-padded metres and the sign letter.
// For example, 699999 gives "699'999 E" and -1500 with 'N'/'S' gives "1'500 S". Because of the
// clamp in TruncateMetres, the negation cannot overflow.
std::string FormatGridValue(std::int64_t metres, char positive, char negative) {
    std::int64_t magnitude = metres < 0 ? -metres : metres;
    char buffer[48];
    int length = std::snprintf(buffer, sizeof buffer, "%lld'%03lld %c",
                               static_cast<long long>(magnitude / 1000),
                               static_cast<long long>(magnitude % 1000),
                               metres < 0 ? negative : positive);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

}  // namespace

SwissGridMetres GeoToSwissGridMetres(std::int32_t latitude, std::int32_t longitude) {
    // Dividing by 1000 turns milliseconds of arc into seconds of arc before the offset and the
    // 1e-4 scaling feed the polynomials.
    double phi = (latitude / 1000.0 - 169028.66) * 1e-4;
    double lambda = (longitude / 1000.0 - 26782.5) * 1e-4;
    double east = 600072.37 + 211455.93 * lambda - 10938.51 * lambda * phi -
                  0.36 * lambda * phi * phi - 44.54 * lambda * lambda * lambda;
    double north = 200147.07 + 308807.95 * phi + 3745.25 * lambda * lambda + 76.63 * phi * phi -
                   194.56 * lambda * lambda * phi + 119.79 * phi * phi * phi;
    return SwissGridMetres{TruncateMetres(east), TruncateMetres(north)};
}

SwissGridText GeoToSwissGrid(std::int32_t latitude, std::int32_t longitude) {
    SwissGridMetres grid = GeoToSwissGridMetres(latitude, longitude);
    return SwissGridText{FormatGridValue(grid.east, 'E', 'W'),
                         FormatGridValue(grid.north, 'N', 'S')};
}

std::int64_t ParseSwissGridValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // The apostrophe is the thousands separator the grid texts are written with; it counts
    // only between digits, so "699'999 E" is 699 999 m and not 699 m.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        char ch = text[i];
        if (ch >= '0' && ch <= '9') {
            // Digits stop accumulating once the value reaches the limit, so long runs cannot
            // overflow. The clamp after the loop removes the excess of the last step.
            if (value < kGridValueLimit) {
                value = value * 10 + (ch - '0');
            }
        } else if (ch == '\'' && i > 0 && i + 1 < text.size() && text[i - 1] >= '0' &&
                   text[i - 1] <= '9' && text[i + 1] >= '0' && text[i + 1] <= '9') {
            continue;
        } else {
            break;
        }
    }
    if (value > kGridValueLimit) {
        value = kGridValueLimit;
    }
    // Any 'S' or 'W' after the number, as in "1'500 S", makes the value negative, whatever sign
    // came before.
    if (text.substr(i).find_first_of("SW") != std::string_view::npos) {
        negative = true;
    }
    return negative ? -value : value;
}

GeoPos SwissGridMetresToGeo(std::int64_t north, std::int64_t east) {
    double y = (static_cast<double>(east) - 600000.0) * 1e-6;
    double x = (static_cast<double>(north) - 200000.0) * 1e-6;
    double latitude = (16.9023892 + 3.238272 * x - 0.270978 * y * y - 0.002528 * x * x -
                       0.0447 * y * y * x - 0.0140 * x * x * x) *
                      1e7;
    double longitude =
        (2.6779094 + 4.728982 * y + 0.791484 * y * x + 0.1306 * y * x * x - 0.0436 * y * y * y) *
        1e7;
    // The polynomial results, scaled by 1e7, are in milliseconds of arc and are rounded by the
    // program's rule.
    return GeoPos{RoundHalfUpTruncate(latitude), RoundHalfUpTruncate(longitude)};
}

GeoPos SwissGridToGeo(std::string_view northText, std::string_view eastText) {
    return SwissGridMetresToGeo(ParseSwissGridValue(northText), ParseSwissGridValue(eastText));
}

}  // namespace trelvo
