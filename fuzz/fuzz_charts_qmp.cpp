// QMP chart files from arbitrary bytes, the way the program meets them: the catalog reads the
// sheet's header, then its tile tables, and every tile record is laid onto two views as the
// paint step would (the tile images are never decoded).
#include "ChartFuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const trelvo::fuzz::ScratchMaps maps("qmp", {});
    maps.Put("chart.qmp", data, size);
    trelvo::ChartSettings settings;
    settings.mapDirectory = maps.Dir();
    trelvo::ChartCatalog catalog(settings);
    const int index = catalog.ReadQMPMap("chart.qmp", -1);
    if (index < 0) return 0;
    if (catalog.ReadQMPMap("chart.qmp", index) != index) return 0;
    trelvo::fuzz::CheckAndLayTiles(catalog, size);
    return 0;
}
