#pragma once
// "Airspace.db": the parsed airspaces in a binary file, so that start-up need not parse the
// ".air" files again. Little-endian: int32 marker -1, int32 count and 216-byte records, int32
// point count and 8-byte points. The earlier layout has no marker and 140-byte records
// (no frequency, no callsign); it is still read.
#include "database/AirspaceDatabase.hpp"
#include "database/AirspaceFeedback.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trelvo {

inline constexpr int32_t kAirspaceCacheMarker = -1;
inline constexpr size_t kAirspaceRecordSize = 216;
inline constexpr size_t kAirspaceOldRecordSize = 140;
inline constexpr size_t kAirspacePointSize = 8;

// The whole cache file in the current layout.
std::string EncodeAirspaceCache(const AirspaceDatabase& db);
// The earlier layout (tests and migration checks).
std::string EncodeAirspaceCacheOldLayout(const AirspaceDatabase& db);

// Parses either layout. nullopt for a short file, counts that do not fit the file, or an
// airspace whose point range lies outside the point array: such a cache is rebuilt, never
// read out of range.
std::optional<AirspaceDatabase> DecodeAirspaceCache(std::string_view bytes, std::string* error = nullptr);

// Reads the cache into db; true when it was read completely. On failure db is emptied and the
// log gets "CMovingMapDoc::LoadAirspace: Cannot load airspace database\n(<path>)".
bool LoadAirspaceCache(AirspaceDatabase& db, const std::filesystem::path& cacheFile);

// Writes the cache through an atomic rewrite; on failure the pilot is told
// "Cannot save airspace database\n(<path>)" with a warning icon and the result is false.
bool SaveAirspaceCache(const AirspaceDatabase& db, const std::filesystem::path& cacheFile, LoadFeedback& feedback);

}  // namespace trelvo
