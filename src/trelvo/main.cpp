// trelvo: the moving-map program.
#include "foundation/DebugLog.hpp"
#include "platform/ProgramDirectory.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::filesystem::path dataDir = trelvo::platform::DefaultProgramDirectory();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) dataDir = argv[++i];
    }
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    trelvo::platform::SetProgramDirectory(dataDir, "trelvo");
    trelvo::DebugLog::Log().Format("trelvo %s starting in %s", TRELVO_VERSION, dataDir.c_str());
    std::printf("Trelvo %s: program directory %s\n", TRELVO_VERSION, dataDir.c_str());
    std::printf("The moving map is not built yet; this run only starts the foundation and writes the log.\n");
    trelvo::DebugLog::Log().Close();
    return 0;
}
