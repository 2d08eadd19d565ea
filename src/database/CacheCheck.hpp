#pragma once
// The check value the program appends to its binary caches ("Waypoints.db", "Airspace.db"),
// after their layout, which stays as it is: the CRC-32 of every byte before it, little-endian.
// A cache whose check value does not match was damaged on the card and is rebuilt from the
// source files instead of being used.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trelvo {

inline constexpr std::size_t kCacheCheckSize = 4;

// The bytes with their check value appended.
std::string AppendCacheCheck(std::string bytes);

// The layout part of a cache whose check value matches; nullopt when it does not (or the file is
// too short to hold one).
std::optional<std::string_view> CheckedCacheLayout(std::string_view bytes);

}  // namespace trelvo
