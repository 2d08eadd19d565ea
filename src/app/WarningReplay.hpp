#pragma once
// The warnings along a recorded flight, without a window: an NMEA log or a track file checked
// once per second of log time with the settings and terrain of a program directory, the same
// check the view runs every tick. The warnings tool prints the result.
#include "database/AirspaceFeedback.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

// One JSON line per change: {"utc":"hh:mm:ss","event":"warning"|"inside"|"minimum-altitude"|
// "clear","name":...,"typ":...}. Settings from dir/TrelvoSetup.xml (SafetyMargin, HeadingLineLen
// and HeadingLineUnit, MinAltitude, MinSpeed); marginFeet replaces SafetyMargin. nullopt with
// the reason when the log cannot be read or holds no position.
std::optional<std::vector<std::string>> WarningLinesAlongLog(const std::filesystem::path& dir,
                                                             const std::filesystem::path& log,
                                                             std::optional<int> marginFeet, LoadFeedback& feedback,
                                                             std::string* error);

}  // namespace trelvo
