/*
 * Keeps the process-wide program directory and executable name in function-local statics, filled
 * with defaults on first use. It also locates the read-only data shipped with the program by
 * probing folders derived from /proc/self/exe and a build-time path. FindProgramFile layers the
 * two, with the pilot's data directory first and the shipped data second. All filesystem probes
 * pass an error_code, so a failed probe counts as "not there" instead of throwing.
 */
#include "platform/ProgramDirectory.hpp"

#include "platform/Files.hpp"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace trelvo::platform {

namespace {
std::filesystem::path& Dir() {
    // Until the program sets it: the per-user directory (a log is only written there when it
    // exists), never the current directory or the directory of a read-only executable.
    static std::filesystem::path dir = DefaultProgramDirectory();
    return dir;
}
std::string& Exe() {
    static std::string name = "trelvo";
    return name;
}
}  // namespace

void SetProgramDirectory(const std::filesystem::path& dir, const std::string& executableName) {
    Dir() = dir;
    Exe() = executableName;
}

const std::filesystem::path& ProgramDirectory() { return Dir(); }
const std::string& ExecutableName() { return Exe(); }

namespace {
std::filesystem::path& DataOverride() {
    // An empty path means no override, so ProgramDataDirectory searches.
    static std::filesystem::path dir;
    return dir;
}
}  // namespace

void SetProgramDataDirectory(const std::filesystem::path& dir) { DataOverride() = dir; }

std::filesystem::path ProgramDataDirectory() {
    std::error_code ec;
    if (!DataOverride().empty()) return DataOverride();
    std::vector<std::filesystem::path> candidates;
    // If the link cannot be read, both executable-based candidates are skipped.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For example, /usr/bin/trelvo gives /usr/share/trelvo here and /share/trelvo on the next
        // line.
        candidates.push_back(exe.parent_path().parent_path() / "share" / "trelvo");
        candidates.push_back(exe.parent_path().parent_path().parent_path() / "share" / "trelvo");
    }
#ifdef TRELVO_PROGRAM_DATA
    candidates.emplace_back(TRELVO_PROGRAM_DATA);
#endif
    // The first candidate that is an existing directory wins.
    for (const auto& dir : candidates)
        if (std::filesystem::is_directory(dir, ec)) return dir;
    return {};
}

std::filesystem::path FindProgramFile(const std::filesystem::path& dataDirectory, std::string_view deviceName) {
    std::error_code ec;
    const std::filesystem::path own = ResolvePath(dataDirectory, deviceName);
    if (std::filesystem::exists(own, ec)) return own;
    const std::filesystem::path shipped = ProgramDataDirectory();
    // Without shipped data only the pilot's own path is tried.
    if (!shipped.empty()) {
        const std::filesystem::path file = ResolvePath(shipped, deviceName);
        if (std::filesystem::exists(file, ec)) return file;
    }
    return own;
}

std::filesystem::path DefaultProgramDirectory() {
    // An empty variable is treated as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return std::filesystem::path(xdg) / "trelvo";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".local/share/trelvo";
    // This is the last resort when neither XDG_DATA_HOME nor HOME is usable.
    return std::filesystem::current_path() / "trelvo-data";
}

#ifndef TRELVO_DATA_FROM_BIN
// The path is relative to the executable's folder, and the build may override it.
#define TRELVO_DATA_FROM_BIN "../share/trelvo"
#endif

std::filesystem::path InstalledDataDirectoryFor(const std::filesystem::path& executable) {
    std::error_code ec;
    // lexically_normal removes the ".." without touching the filesystem. For example,
    // /opt/t/bin/trelvo gives /opt/t/share/trelvo.
    const std::filesystem::path dir = (executable.parent_path() / TRELVO_DATA_FROM_BIN).lexically_normal();
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

std::filesystem::path InstalledDataDirectory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An executable path that cannot be read gives an empty result.
    return ec ? std::filesystem::path() : InstalledDataDirectoryFor(exe);
}

}  // namespace trelvo::platform
