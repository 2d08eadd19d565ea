#pragma once
// OpenAir, the text format airspace data is commonly distributed in, converted into the
// program's ".air" XML files. Used by the trelvo-airspace tool; the program itself reads only
// ".air" files.
#include "database/AirspaceDatabase.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

struct OpenAirElement {
    enum class Kind { Point, Circle, Arc };
    Kind kind = Kind::Point;
    AirspacePoint point;   // Point
    AirspacePoint centre;  // Circle, Arc
    AirspacePoint start;   // Arc
    AirspacePoint end;     // Arc
    double radiusKm = 0.0;  // Circle, Arc
    bool clockwise = true;  // Arc
};

struct OpenAirLimit {
    int32_t value = 0;
    std::string unit;  // "GND", "AGL", "MSL" or "FL" (value = flight level x 100)
};

struct OpenAirAirspace {
    std::string typ;   // the AC class as written: "R", "D", "CTR", "TMZ", ...
    std::string name;  // UTF-8
    OpenAirLimit lower;
    OpenAirLimit upper;
    double frequency = 0.0;
    std::string callsign;
    std::vector<OpenAirElement> elements;
    int line = 0;  // line of its AC record
};

struct OpenAirIssue {
    int line = 0;
    std::string text;
};

// Parses OpenAir text (UTF-8, or ISO-8859-1/CP1252 when it is not valid UTF-8). Records with
// errors are reported in issues; an airspace with an error is left out whole, never cut short.
std::vector<OpenAirAirspace> ParseOpenAir(std::string_view text, std::vector<OpenAirIssue>* issues);

// A limit text such as "GND", "FL65", "2500ft MSL", "1500 ft AGL", "600m", "UNL".
bool ParseOpenAirLimit(std::string_view text, OpenAirLimit* limit);
// "49:30:00 N 011:05:30 E" and the variants with decimal minutes or seconds.
bool ParseOpenAirPosition(std::string_view text, AirspacePoint* point);

// The ".air" XML text (ISO-8859-1) of the airspaces.
std::string WriteAirXml(const std::vector<OpenAirAirspace>& airspaces);

}  // namespace trelvo
