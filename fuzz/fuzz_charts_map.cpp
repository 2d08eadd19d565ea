// MAP text descriptions from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charts/MapTextFormat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    trelvo::MapTextDescription description;
    // Only crash-freedom is tested: the description is filled and then discarded, with nothing
    // asserted about its content.
    trelvo::ParseMapText(std::string_view(reinterpret_cast<const char*>(data), size), description);
    return 0;
}
