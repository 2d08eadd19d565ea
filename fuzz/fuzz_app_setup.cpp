// Settings file from arbitrary bytes. The first byte picks the screen density; the rest is the
// file. Beyond not crashing: what a load gives must survive save -> load unchanged once the
// file has been written by the program (clamps are fixpoints, texts survive the encoding).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzScratch.hpp"
#include "app/SettingsTable.hpp"
#include "app/SetupStore.hpp"
#include "platform/Files.hpp"

namespace {

namespace fs = std::filesystem;

// Durability is not what is fuzzed here; skipping fsync makes each run hundreds of times faster.
struct NoSyncOps : trelvo::platform::FileOps {
    int Fsync(int) override { return 0; }
};

const fs::path& TempDirectory() {
    static const trelvo::fuzz::ScratchDirectory scratch("setup");
    return scratch.Dir();
}

std::string Text(const trelvo::SettingDescriptor& d, trelvo::SetupStore& s) {
    char buffer[64];
    switch (d.type) {
        case trelvo::SettingType::Text: return d.text(s);
        case trelvo::SettingType::Int: return std::to_string(d.integer(s));
        case trelvo::SettingType::Bool: return d.boolean(s) ? "1" : "0";
        case trelvo::SettingType::Double:
            std::snprintf(buffer, sizeof buffer, "%.17g", d.real(s));
            return buffer;
    }
    return {};
}

bool SameSettings(trelvo::SetupStore& a, trelvo::SetupStore& b) {
    for (const trelvo::SettingDescriptor& d : trelvo::SettingDescriptors()) {
        if (d.Has(trelvo::kAccount)) continue;
        if (Text(d, a) != Text(d, b)) {
            std::fprintf(stderr, "key %s id %d: \"%s\" then \"%s\"\n", d.key, d.id, Text(d, a).c_str(),
                         Text(d, b).c_str());
            return false;
        }
    }
    return a.panels == b.panels && a.configuredDataDirectory == b.configuredDataDirectory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int kDensities[] = {96, 120, 150, 192};
    const int dpi = kDensities[data[0] % 4];
    static NoSyncOps ops;
    static const bool installed = (trelvo::platform::SetFileOpsForTesting(&ops), true);
    (void)installed;
    const fs::path& dir = TempDirectory();
    const fs::path file = dir / trelvo::kSetupFileName;
    {
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) return 0;
        std::fwrite(data + 1, 1, size - 1, out);
        std::fclose(out);
    }

    trelvo::SetupStore first;
    first.Load(file, dir, dpi);
    if (!first.Save(file)) return 0;
    trelvo::SetupStore second;
    second.Load(file, dir, dpi);
    if (!second.Save(file)) return 0;
    trelvo::SetupStore third;
    third.Load(file, dir, dpi);
    if (!SameSettings(second, third)) std::abort();
    return 0;
}
