// BMP decoding of untrusted files (button pictures, skins, chart tiles): any input must be
// refused or decoded without reading outside the data.
#include "platform/Bitmap.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto bitmap = trelvo::platform::Bitmap::DecodeBmp(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (bitmap) {
        // Touch every pixel so a wrong size would show.
        uint32_t sum = 0;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x) sum += bitmap->Row(y)[x];
        (void)sum;
    }
    return 0;
}
