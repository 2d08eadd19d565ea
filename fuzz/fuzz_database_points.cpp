// Point files (".pts"): any bytes must parse without harm, and the user points written from what
// was read must form a well-formed file again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "database/PointFileParser.hpp"
#include "database/UserPointsFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<trelvo::Waypoint> waypoints;
    std::vector<trelvo::CountryEntry> countries;
    {
        trelvo::WaypointMerger merger(waypoints, countries);
        trelvo::ParsePointFile(bytes, false, merger);
    }
    for (auto& w : waypoints) w.userPoint = true;
    const std::string user = trelvo::FormatUserPointsFile(waypoints);
    std::vector<trelvo::Waypoint> again;
    std::vector<trelvo::CountryEntry> againCountries;
    trelvo::WaypointMerger merger(again, againCountries);
    const trelvo::PointFileResult result = trelvo::ParsePointFile(user, true, merger);
    if (result.error.failed) std::abort();  // "User.pts" must always read back
    return 0;
}
