#pragma once
// "User.pts": the points the pilot created, written in the point-file format so that a rebuild
// reads them back like any other point file.
#include <string>
#include <string_view>
#include <vector>

#include "database/Waypoint.hpp"

namespace trelvo {

// The whole file (ISO-8859-1 bytes) for every point with userPoint set, in array order.
// '&', '<' and '>' are written as character references, as is a '"' inside an attribute value;
// an apostrophe is written as a double quote; "ä", "ö", "ü", "ß" and characters outside
// ISO-8859-1 as numeric character references.
std::string FormatUserPointsFile(const std::vector<Waypoint>& waypoints);

// One value in the file's encoding; exposed for tests.
std::string EncodeUserPointsValue(std::string_view utf8, bool attribute);

}  // namespace trelvo
