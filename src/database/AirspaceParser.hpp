#pragma once
// ".air" airspace files: XML with one "Airspace" element per airspace, its limits, radio
// frequency and outline "Element"s (polygon points, circles and arcs). Parsing appends to an
// AirspaceDatabase; outlines are turned into points here.
#include "database/AirspaceDatabase.hpp"

#include <string>
#include <string_view>

namespace trelvo {

struct AirspaceParseResult {
    bool ok = true;          // false: the XML has an error; what followed it was not read
    int errorLine = 0;       // line of the XML error
    std::string errorText;   // "<expat message> at line <n>"
    int airspacesAdded = 0;
    int elementsSkipped = 0;  // arcs and circles without their centre, ends or radius
};

// Parses one file's bytes and appends its complete airspaces to db. An airspace that is still
// open when the text ends or breaks off is dropped with its points, so every stored point
// range stays consistent. `fileName` is only used in log lines.
AirspaceParseResult ParseAirspaceXml(std::string_view bytes, AirspaceDatabase& db, std::string_view fileName = {});

}  // namespace trelvo
