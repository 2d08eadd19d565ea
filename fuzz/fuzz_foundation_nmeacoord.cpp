// NMEA coordinate fields come straight from a serial line. Besides memory safety, checks that
// every result is a coordinate and that it survives the formatter and the parser.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/CoordinateFormat.hpp"
#include "foundation/GeoPos.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::int32_t value = trelvo::ParseNmeaCoordinate(text);
    if (value > trelvo::kMaxLongitudeMas || value < -trelvo::kMaxLongitudeMas) {
        std::abort();
    }
    for (bool isLatitude : {true, false}) {
        std::int32_t back =
            trelvo::ParseNmeaCoordinate(trelvo::FormatNmeaCoordinate(value, isLatitude));
        if (std::llabs(static_cast<long long>(back) - value) > 30) {
            std::abort();
        }
    }
    return 0;
}
