// FMP approach charts and FPK packages from arbitrary bytes, the way the program meets them:
// the catalog reads the sheet's header, then its single tile, which is laid onto two views as
// the paint step would (the image is never decoded).
#include "ChartFuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const trelvo::fuzz::ScratchMaps maps("fmp", {"AIP", "FPK"});
    // The same bytes as an approach chart and as a package: the two differ in format number,
    // z-order and scale range.
    for (const char* name : {"AIP/chart.fmp", "FPK/chart.fpk"}) maps.Put(name, data, size);
    trelvo::ChartSettings settings;
    settings.mapDirectory = maps.Dir();
    trelvo::ChartCatalog catalog(settings);
    for (const char* name : {"chart.fmp", "chart.fpk"}) {
        const int index = catalog.ReadFMPMap(name, -1);
        if (index < 0) continue;
        if (catalog.ReadFMPMap(name, index) != index) __builtin_trap();  // the header read before
    }
    trelvo::fuzz::CheckAndLayTiles(catalog, size);
    return 0;
}
