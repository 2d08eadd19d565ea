// "maps.xml" and XMP descriptions from arbitrary bytes: the catalog reads the file, builds the
// sheets it describes and loads their tiles (files named in it do not exist).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "FuzzScratch.hpp"
#include "charts/ChartCatalog.hpp"

namespace {
const std::filesystem::path& Directory() {
    static const trelvo::fuzz::ScratchDirectory scratch("catalog");
    return scratch.Dir();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto dir = Directory();
    for (const char* name : {"maps.xml", "sheet.xmp"}) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    trelvo::ChartSettings settings;
    settings.mapDirectory = dir;
    trelvo::ChartCatalog catalog(settings);
    catalog.ReadMapConfig();
    const int index = catalog.ReadXMLMap("sheet.xmp", -1);
    if (index >= 0) catalog.ReadXMLMap("sheet.xmp", index);
    return 0;
}
