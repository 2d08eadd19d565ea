#pragma once
// The program directory: where the settings file, the log, the caches and (by default) the data
// folders live. It is the directory given with --data; never the directory of the executable,
// which may be read-only.
#include <filesystem>
#include <string>
#include <string_view>

namespace trelvo::platform {

// Set once at start-up (and by tests). Also records the executable's file name, from which the
// log file name is made.
void SetProgramDirectory(const std::filesystem::path& dir, const std::string& executableName = "trelvo");
const std::filesystem::path& ProgramDirectory();
const std::string& ExecutableName();

// The data shipped with the program (skins, button pictures): not the pilot's data, and found
// whatever program directory is used. In order: the folder set with SetProgramDataDirectory,
// "share/trelvo" beside the executable's folder (an installed program: bin/../share/trelvo), the
// same one level further up (the build tree: build/src/trelvo/../../share/trelvo), then the
// folder the build was configured with. Empty when none exists.
std::filesystem::path ProgramDataDirectory();
// Overrides the search (tests; an empty path restores it).
void SetProgramDataDirectory(const std::filesystem::path& dir);
// A file of the program's data: first below `dataDirectory` (the pilot's own copy wins), then
// below ProgramDataDirectory(). Device-style names ("\\Skin\\Menu.xml"), case-insensitive.
// The path below dataDirectory when neither has it.
std::filesystem::path FindProgramFile(const std::filesystem::path& dataDirectory, std::string_view deviceName);

// Default when no --data is given: $XDG_DATA_HOME/trelvo (or ~/.local/share/trelvo).
std::filesystem::path DefaultProgramDirectory();

// The read-only data an installation carries (the demo data in "demo"), found from the
// executable's own place (bin/ -> share/trelvo); empty when the program runs from a build tree.
std::filesystem::path InstalledDataDirectory();
// The same from a given executable path (tests).
std::filesystem::path InstalledDataDirectoryFor(const std::filesystem::path& executable);

}  // namespace trelvo::platform
