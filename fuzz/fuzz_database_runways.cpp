// Runway data of the country point files: any bytes, for the key in the first four bytes.
#include <cstdint>
#include <string_view>

#include "database/Runway.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view key = all.substr(0, 4);
    std::vector<trelvo::Runway> runways;
    std::vector<trelvo::AerodromeFrequency> frequencies;
    trelvo::ParseRunwayData(all.substr(key.size()), key, runways, frequencies);
    trelvo::ParseRunwayData(all, "EDQD", runways, frequencies);
    return 0;
}
