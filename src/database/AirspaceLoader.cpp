/*
 * Loads the airspaces at start-up, either from the cache or by parsing every ".air" file of the
 * airspace folder. The cache is used only when no readable ".air" file has a write time at or
 * after the cache's and the cache loads. Otherwise db is cleared and each file is parsed into it
 * in turn. Read and XML errors are collected in the result and shown together in one warning box.
 * The cache is written only when no file had an error and the folder exists.
 */
#include "database/AirspaceLoader.hpp"

#include "database/AirspaceCache.hpp"
#include "database/AirspaceParser.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"

#include <system_error>

namespace trelvo {

namespace fs = std::filesystem;

namespace {

std::string FileErrorMessage(const std::vector<AirspaceFileError>& errors) {
    std::string text;
    for (const auto& e : errors) {
        if (e.line > 0)
            text += "Error in airspace file " + e.file + " at line " + std::to_string(e.line) +
                    ":\nthe airspaces after it are missing.\n";
        else
            text += "Cannot read airspace file " + e.file + ":\nits airspaces are missing.\n";
    }
    return text;
}

}  // namespace

fs::path AirspaceFolder(const fs::path& configuredDataDirectory) {
    return platform::ResolvePath(configuredDataDirectory, kAirspaceFolder);
}

AirspaceLoadResult XMLLoadAirspace(AirspaceDatabase& db, const fs::path& configuredDataDirectory, LoadFeedback& feedback) {
    AirspaceLoadResult result;
    db.Clear();
    const fs::path folder = AirspaceFolder(configuredDataDirectory);
    const fs::path cacheFile = folder / kAirspaceCacheName;

    // Seconds are all a memory card's file system keeps, so a file written in the same second
    // as the cache counts as newer: at worst one extra rebuild, never a stale cache.
    const int64_t cacheTime = platform::LastWriteTime(cacheFile).value_or(0);
    const std::vector<fs::path> files = platform::GlobNoCase(folder, "*.air");
    bool stale = false;
    for (const auto& file : files) {
        const auto t = platform::LastWriteTime(file);
        // A file whose write time cannot be read never marks the cache stale. Without a cache,
        // cacheTime is 0, so any file with a readable time marks it stale.
        if (t && *t >= cacheTime) stale = true;
    }
    if (!stale && LoadAirspaceCache(db, cacheFile)) {
        result.fromCache = true;
        return result;
    }

    feedback.Progress("Create Airspace.db ...");
    // Cleared again so nothing a failed cache load may have left in db is mixed with the parsed
    // airspaces.
    db.Clear();
    result.parsed = true;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        const auto bytes = platform::ReadFile(file);
        if (!bytes) {
            DebugLog::Log().Format("CMovingMapDoc::XMLLoadAirspace: Cannot Load %s", file.c_str());
            result.errors.push_back({name, 0, "cannot open"});
            continue;
        }
        const AirspaceParseResult parsed = ParseAirspaceXml(*bytes, db, name);
        // Counts files that were read, including those whose XML broke off.
        ++result.filesParsed;
        if (!parsed.ok) {
            DebugLog::Log().Format("CMovingMapDoc::XMLLoadAirspace: Error loading %s:%s", file.c_str(),
                                   parsed.errorText.c_str());
            result.errors.push_back({name, parsed.errorLine, parsed.errorText});
        }
    }

    if (!result.errors.empty()) {
        // Returning here skips the cache write.
        feedback.Message(FileErrorMessage(result.errors), LoadFeedback::Icon::Warning);
        return result;
    }
    std::error_code ec;
    // A missing folder means there were no files to parse.
    if (!fs::is_directory(folder, ec)) return result;  // no airspace data installed: nothing to cache
    result.cacheWritten = SaveAirspaceCache(db, cacheFile, feedback);
    return result;
}

}  // namespace trelvo
