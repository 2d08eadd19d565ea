#pragma once
// The waypoint database of one waypoint folder: every point of its ".pts" files, the countries
// they name and the list of point files, kept in the binary cache "Waypoints.db" beside them and
// rebuilt from the point files when one is new or newer than the cache.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/Waypoint.hpp"
#include "database/WaypointReporter.hpp"

namespace trelvo {

inline constexpr const char* kWaypointCacheFileName = "Waypoints.db";
inline constexpr const char* kUserPointsFileName = "User.pts";
inline constexpr const char* kUserPointsBackupFileName = "User.pts.bak";

// Last-write time of a file as a file time (100 ns units since 1601-01-01 UTC); nullopt when it
// does not exist.
std::optional<std::int64_t> PointFileWriteTime(const std::filesystem::path& file);

class WaypointDatabase {
public:
    // reporter may be null (nothing is shown).
    explicit WaypointDatabase(std::filesystem::path waypointFolder, WaypointReporter* reporter = nullptr);

    const std::filesystem::path& Folder() const { return folder_; }
    void SetReporter(WaypointReporter* reporter) { reporter_ = reporter; }

    // The three arrays. Other code reads them directly and may edit the waypoints (user points);
    // after an edit, sort and save the cache.
    std::vector<Waypoint>& Waypoints() { return waypoints_; }
    const std::vector<Waypoint>& Waypoints() const { return waypoints_; }
    std::vector<CountryEntry>& Countries() { return countries_; }
    const std::vector<CountryEntry>& Countries() const { return countries_; }
    std::vector<PtsFileEntry>& Files() { return files_; }
    const std::vector<PtsFileEntry>& Files() const { return files_; }

    // Start-up: empties the arrays, applies the "EDairfields.pts" migration and reads the cache.
    // Returns true when the database must be rebuilt. A missing, short or damaged cache is
    // reported ("Cannot load waypoint database\n(path)") and always leads to a rebuild.
    bool LoadWaypointCache();

    // Lists the folder's ".pts" files, appending new ones; true if any file is new or newer.
    bool MakePTSArray();

    // Parses one point file and merges its points; false when it cannot be opened.
    bool XMLLoadWaypoints(const std::filesystem::path& file);

    // Rebuild step 1: writes the user points to "User.pts" so they survive the rebuild. Keeps the
    // existing file when the user points in memory are not known to be complete (the cache was
    // not read) or when the file does not read cleanly; reads a "User.pts" that is newer than the
    // cache into the array first; keeps the previous file as "User.pts.bak". Returns false when
    // writing failed.
    bool XMLSaveUserWaypoints();

    // The "Update Database" action: parses every listed file in list order (all get load = 1).
    // With an empty list nothing changes.
    void UpdateDatabase();

    // Sorts the waypoints by name ignoring case (ties in a fixed order, so runs are repeatable).
    void SortWaypoints();

    // Writes "Waypoints.db"; drops entries of files that are gone and records the current file
    // times. Reports "Cannot save waypoint database\n(path)" and returns false on failure.
    bool SaveWaypointCache();

    // The whole rebuild with its progress texts: save user points, update, sort, save.
    bool Rebuild();

    // True when the user points in memory are complete (the cache was read, or a rebuild read the
    // point files), so "User.pts" may be rewritten from them.
    bool UserPointsComplete() const { return userPointsComplete_; }

    // Writes exactly the user points of the array to a file (atomic rewrite); no rules applied.
    bool WriteUserPointsFile(const std::filesystem::path& file) const;

private:
    std::filesystem::path Resolve(const std::string& name) const;
    void ShowMessage(const std::string& text);
    void Progress(const std::string& text);
    void MigrateLegacyFile();

    std::filesystem::path folder_;
    WaypointReporter* reporter_ = nullptr;
    std::vector<Waypoint> waypoints_;
    std::vector<CountryEntry> countries_;
    std::vector<PtsFileEntry> files_;
    bool userPointsComplete_ = false;
};

}  // namespace trelvo
