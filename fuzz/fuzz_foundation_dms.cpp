// Degree.minute.second texts come from route and waypoint files. Besides memory safety, checks
// that every result is a coordinate and that the file notation reads back exactly.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/CoordinateFormat.hpp"
#include "foundation/GeoPos.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool withThousandths : {true, false}) {
        std::int32_t value = trelvo::ParseDms(text, withThousandths);
        if (value > trelvo::kMaxLongitudeMas || value < -trelvo::kMaxLongitudeMas) {
            std::abort();
        }
        if (trelvo::ParseDms(trelvo::FormatFileCoordinate(value, true), true) != value ||
            trelvo::ParseDms(trelvo::FormatDms(value, false, true), true) != value) {
            std::abort();
        }
    }
    return 0;
}
