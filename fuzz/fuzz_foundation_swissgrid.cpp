// Swiss grid texts are typed by the user. Input: the north text, a line feed, the east text.
// Besides memory safety, checks that the grid texts written for the result read back as the
// metres they were made from.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/SwissGrid.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\n');
    std::string_view north = input.substr(0, split);
    std::string_view east = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    trelvo::GeoPos position = trelvo::SwissGridToGeo(north, east);
    trelvo::SwissGridMetres metres =
        trelvo::GeoToSwissGridMetres(position.latitude, position.longitude);
    trelvo::SwissGridText text = trelvo::GeoToSwissGrid(position.latitude, position.longitude);
    if (trelvo::ParseSwissGridValue(text.east) != metres.east ||
        trelvo::ParseSwissGridValue(text.north) != metres.north) {
        std::abort();
    }
    return 0;
}
