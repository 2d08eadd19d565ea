#pragma once
// "Waypoints.db": the binary cache of the waypoint database, little-endian, no padding:
//   int32 version marker -3
//   int32 file count,     then that many 76-byte PtsFileEntry records
//   int32 country count,  then that many 48-byte CountryEntry records
//   int32 waypoint count, then that many 208-byte Waypoint records
// Texts are NUL-terminated UTF-16LE in fixed fields. Every count is checked against the bytes
// that remain, and type and country indices are range-checked, so a damaged cache is reported
// and rebuilt instead of being trusted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/Waypoint.hpp"

namespace trelvo {

inline constexpr std::int32_t kWaypointCacheVersion = -3;
inline constexpr std::size_t kPtsFileRecordSize = 76;
inline constexpr std::size_t kCountryRecordSize = 48;
inline constexpr std::size_t kWaypointRecordSize = 208;

struct WaypointCacheContent {
    std::vector<PtsFileEntry> files;
    std::vector<CountryEntry> countries;
    std::vector<Waypoint> waypoints;
};

enum class WaypointCacheStatus {
    kOk,
    kWrongVersion,  // the first word is not -3: ignored without a message
    kDamaged,       // short, or a record failed validation
};

// Decodes the whole cache. On kDamaged, `error` says where; `out` then holds what was read so far
// and must not be used.
WaypointCacheStatus DecodeWaypointCache(std::string_view bytes, WaypointCacheContent& out, std::string* error);

// The size EncodeWaypointCache gives for these arrays.
std::size_t EncodedWaypointCacheSize(const WaypointCacheContent& content);

// The cache bytes for the three arrays. Texts longer than their fields are cut at a character
// boundary (file names keep their first 31 characters).
std::string EncodeWaypointCache(const std::vector<PtsFileEntry>& files, const std::vector<CountryEntry>& countries,
                                const std::vector<Waypoint>& waypoints);

}  // namespace trelvo
