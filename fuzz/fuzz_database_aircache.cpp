// "Airspace.db" in both layouts: a decoded cache must only hold point ranges that can be read,
// and must encode back to what it was read from (current layout).
#include "database/AirspaceCache.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto db = trelvo::DecodeAirspaceCache(bytes);
    if (!db) return 0;
    int64_t sum = 0;
    for (const auto& a : db->airspaces) {
        const trelvo::AirspacePoint* p = db->Outline(a);
        for (int32_t i = 0; i < a.pointCount; ++i) sum += p[i].latitude;
    }
    const auto again = trelvo::DecodeAirspaceCache(trelvo::EncodeAirspaceCache(*db));
    if (!again || again->points != db->points || again->airspaces.size() != db->airspaces.size()) __builtin_trap();
    return static_cast<int>(sum & 0);
}
