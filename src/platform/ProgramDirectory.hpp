#pragma once
// The program directory: where the settings file, the log, the caches and (by default) the data
// folders live. It is the directory given with --data; never the directory of the executable,
// which may be read-only.
#include <filesystem>
#include <string>

namespace trelvo::platform {

// Set once at start-up (and by tests). Also records the executable's file name, from which the
// log file name is made.
void SetProgramDirectory(const std::filesystem::path& dir, const std::string& executableName = "trelvo");
const std::filesystem::path& ProgramDirectory();
const std::string& ExecutableName();

// Default when no --data is given: $XDG_DATA_HOME/trelvo (or ~/.local/share/trelvo).
std::filesystem::path DefaultProgramDirectory();

// The read-only data an installation carries (the demo data in "demo"), found from the
// executable's own place (bin/ -> share/trelvo); empty when the program runs from a build tree.
std::filesystem::path InstalledDataDirectory();
// The same from a given executable path (tests).
std::filesystem::path InstalledDataDirectoryFor(const std::filesystem::path& executable);

}  // namespace trelvo::platform
