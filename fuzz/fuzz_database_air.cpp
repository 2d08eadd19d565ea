// ".air" airspace files: the parser must never leave a point range outside the point array.
#include "database/AirspaceParser.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    trelvo::AirspaceDatabase db;
    trelvo::ParseAirspaceXml(std::string_view(reinterpret_cast<const char*>(data), size), db, "fuzz.air");
    int64_t next = 0;
    for (const auto& a : db.airspaces) {
        if (a.firstPoint != next || a.pointCount < 0) __builtin_trap();
        next += a.pointCount;
    }
    if (next != static_cast<int64_t>(db.points.size())) __builtin_trap();
    return 0;
}
