#pragma once
// What the warnings leave behind: the sounds they play (the data set's own files first, else the
// program's shipped ones), and the record of every warning raised, acknowledged or ended, in the
// log and in the warnings file of the track folder.
#include "navigation/Warnings.hpp"
#include "platform/Clock.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace trelvo {

inline constexpr const char* kWarningsFileName = "Warnings.log";

// The sounds shipped with the program ("data/sounds" of the source tree or the installed share
// folder), found from the executable's place; empty when there are none.
const std::filesystem::path& ShippedSoundDirectory();
// Overrides the shipped folder (tests, tools); an empty path returns to the one found.
void SetShippedSoundDirectory(const std::filesystem::path& dir);

// The file to play: `file` in `folder` (names compared without regard to case), else the shipped
// file of that name; empty when neither exists.
std::filesystem::path FindSoundFile(const std::filesystem::path& folder, const std::string& file);

// The folders a warning's sound is looked for in: the airspace folder below the configured data
// directory, or the data directory.
struct SoundFolders {
    std::filesystem::path airspaces;
    std::filesystem::path data;
};
// Plays the sounds through the platform player (asynchronously); missing files play nothing.
void PlayWarningSounds(const std::vector<WarningSound>& sounds, const SoundFolders& folders);

// One JSON line of the record: {"utc":"hh:mm:ss","event":...,"name":...,"typ":...}
// (name and typ null for events without an airspace).
std::string WarningEventJson(const WarningEvent& e, const platform::CivilTime& utc);
// Writes each event to the log and appends it (with the date) to the warnings file of the
// track folder; a folder that cannot be written loses only the file lines.
void RecordWarningEvents(const std::vector<WarningEvent>& events, const platform::CivilTime& utc,
                         const std::filesystem::path& trackDirectory);

}  // namespace trelvo
