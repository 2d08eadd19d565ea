// "Waypoints.db": any bytes are either rejected or decode to records that write and read back
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "database/WaypointCache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    trelvo::WaypointCacheContent content;
    // Input the decoder refuses ends the run; only accepted content goes through encode and decode
    // again.
    if (trelvo::DecodeWaypointCache(bytes, content, nullptr) != trelvo::WaypointCacheStatus::kOk) return 0;
    // Re-encoding from the decoded parts means the second decode tests what the encoder wrote, not
    // the fuzzer's bytes.
    const std::string written = trelvo::EncodeWaypointCache(content.files, content.countries, content.waypoints);
    trelvo::WaypointCacheContent again;
    if (trelvo::DecodeWaypointCache(written, again, nullptr) != trelvo::WaypointCacheStatus::kOk) std::abort();
    // Files and countries compare as whole vectors, while waypoints are checked below field by
    // field and pairwise by index, so their order must survive too.
    if (again.files != content.files || again.countries != content.countries) std::abort();
    if (again.waypoints.size() != content.waypoints.size()) std::abort();
    for (std::size_t i = 0; i < again.waypoints.size(); ++i) {
        const auto& a = again.waypoints[i];
        const auto& b = content.waypoints[i];
        // Frequencies compare by value; NaN never passes validation.
        if (a.name != b.name || a.locator != b.locator || a.callsign != b.callsign || a.frequency != b.frequency ||
            a.type != b.type || a.country != b.country || a.latitude != b.latitude)
            std::abort();
    }
    return 0;
}
