#pragma once
// Route files: the ".route" XML layout the program reads and writes, and the flight plans of
// the FliteStar/FliteMap planning program (".txt"), matched against the waypoint database.
#include "database/Waypoint.hpp"
#include "foundation/XmlFile.hpp"
#include "navigation/Route.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

inline constexpr const char* kFliteStarHeader = "# FliteStar/FliteMap generated flight plan.";
inline constexpr const char* kDefaultRouteFile = "default.route";
inline constexpr const char* kRouteFileCaption = "Trelvo";

// A name beginning with '\' (or '/') is a full path; any other is relative to the route folder.
std::filesystem::path ResolveRoutePath(const std::filesystem::path& routeFolder, const std::string& name);
bool IsFliteStarName(const std::string& name);

struct RouteReadResult {
    std::vector<RoutePoint> points;
    bool opened = false;
    // What the pilot must be told (FliteStar import only), else empty.
    std::string message;
};

// The points of a ".route" file's lines (XmlFile::Open, XmlFile::Lines), found as the
// path-addressed reader finds them. Reads ids 1 to 999 until a point without name and key; a
// point whose "Coord" has no comma is skipped.
std::vector<RoutePoint> ReadRoutePoints(const std::vector<std::string>& lines);
RouteReadResult ReadRouteFile(const std::filesystem::path& file);

// Writes the points as a ".route" file through `xml` (replacing the file only when the whole
// file was written). False with the reason in xml.LastError.
bool WriteRouteFile(XmlFile& xml, const std::filesystem::path& file, const std::vector<RoutePoint>& points);
// The stored "Coord" text of a position (whole seconds, ".0000" thousandths).
std::string RouteCoordText(std::int32_t latitude, std::int32_t longitude);

// A FliteStar plan's text: the first line must be the header; each "FWP..." line with all its
// fields gives a point, completed from the database point with the same locator.
RouteReadResult ParseFliteStarPlan(std::string_view text, const std::vector<Waypoint>& waypoints);
RouteReadResult ImportFliteStarFile(const std::filesystem::path& file, const std::vector<Waypoint>& waypoints);

}  // namespace trelvo
