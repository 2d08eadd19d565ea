/*
 * Seeds a new program directory by copying the installed demo tree recursively, keeping files
 * already present; it fails when there is no demo directory or the copy reports an error.
 */
#include "app/ProgramData.hpp"

namespace trelvo {

namespace fs = std::filesystem;

bool SeedProgramDirectory(const fs::path& programDirectory, const fs::path& installedData, std::string* error) {
    std::error_code ec;
    const fs::path demo = installedData / "demo";
    if (installedData.empty() || !fs::is_directory(demo, ec)) {
        if (error) *error = "no installed demo data";
        return false;
    }
    // An error here stays in ec and then makes the copy fail.
    fs::create_directories(programDirectory, ec);
    fs::copy(demo, programDirectory, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    return true;
}

}  // namespace trelvo
