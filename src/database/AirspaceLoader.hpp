#pragma once
// Start-up loading of the airspaces: the cache "Airspace.db" when it is current, otherwise
// every ".air" file of "Data/Airspaces" below the configured data directory, then the cache
// is written again.
#include "database/AirspaceDatabase.hpp"
#include "database/AirspaceFeedback.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace trelvo {

// Below the configured data directory, as the device names them.
inline constexpr const char* kAirspaceFolder = "\\Data\\Airspaces\\";
inline constexpr const char* kAirspaceCacheName = "Airspace.db";

struct AirspaceFileError {
    std::string file;  // file name inside the airspace folder
    int line = 0;      // 0: the file could not be read at all
    std::string text;
};

struct AirspaceLoadResult {
    bool fromCache = false;
    bool parsed = false;
    bool cacheWritten = false;
    int filesParsed = 0;
    std::vector<AirspaceFileError> errors;
};

std::filesystem::path AirspaceFolder(const std::filesystem::path& configuredDataDirectory);

// Loads db. A file with an XML error keeps the airspaces before the error, the rest of that
// file is missing: the pilot is told which file and line, and the cache is not written, so
// the next start tries again instead of keeping the shortened set for good.
AirspaceLoadResult XMLLoadAirspace(AirspaceDatabase& db, const std::filesystem::path& configuredDataDirectory,
                                   LoadFeedback& feedback);

}  // namespace trelvo
