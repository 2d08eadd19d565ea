#pragma once
// JSON output of the inspection tools: one object per line, so users and tests can read what
// the program loads. Only what the tools need: quoted strings and numbers.
#include <string>
#include <string_view>

namespace trelvo {

// The text as a quoted JSON string (UTF-8 passes through; control characters are escaped).
std::string JsonString(std::string_view text);
// A number in its shortest exact form; "null" for NaN and infinity.
std::string JsonNumber(double value);

}  // namespace trelvo
