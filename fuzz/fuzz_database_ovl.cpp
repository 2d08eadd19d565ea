// ".ovl" overlay text: every stored object's points lie inside the point array.
#include "database/OverlayStore.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    trelvo::OverlaySet set;
    trelvo::ParseOverlayText(std::string_view(reinterpret_cast<const char*>(data), size), set);
    for (const auto& o : set.objects) {
        if (o.firstPoint < 0 || o.pointCount < 0 ||
            static_cast<size_t>(o.firstPoint) + static_cast<size_t>(o.pointCount) > set.points.size())
            __builtin_trap();
    }
    return 0;
}
