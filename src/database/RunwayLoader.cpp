/*
 * Loads the runways and frequencies of one aerodrome by streaming its country's point file through
 * Expat, with three handlers sharing one RunwayState. OnStart remembers the locator of each "AFL"
 * element; OnEnd starts collecting when the "name" inside it ends and the locator matches the key,
 * builds a Runway or AerodromeFrequency from the child elements' text, and appends it at the
 * child's end tag. At the end of the matched "AFL" it stops the parser, which FeedInChunks treats
 * as success. XMLLoadRunways picks the file, reads it whole and logs any failure.
 */
#include "database/Runway.hpp"

#include <cstdio>
#include <optional>

#include "database/WaypointText.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

namespace trelvo {
namespace fs = std::filesystem;

namespace {

// ASCII-only test, independent of the C locale.
bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reached by the handlers through Expat's user data. The list pointers refer to the caller's
// vectors, and the parser is kept so OnEnd can stop it.
struct RunwayState {
    std::string key;
    std::vector<Runway>* runways = nullptr;
    std::vector<AerodromeFrequency>* frequencies = nullptr;
    XML_Parser parser = nullptr;
    std::string locator;  // of the last "AFL" element begun
    bool collecting = false;
    bool found = false;
    bool inRunway = false;
    Runway runway;
    AerodromeFrequency frequency;
    pointfile::TextBuffer text;
};

std::string Attribute(const XML_Char** attributes, std::string_view name) {
    const XML_Char* value = pointfile::FindAttribute(attributes, name);
    return value ? std::string(value) : std::string();
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = *static_cast<RunwayState*>(data);
    s.text.Clear();
    if (pointfile::NameIs(name, "AFL")) {
        // Truncated to 9 units like a waypoint locator, so a key longer than 9 units never
        // matches.
        s.locator = TruncateToUtf16Units(Attribute(attributes, "locator"), 9);
        return;
    }
    // Other point elements do not carry runway data; forget the last aerodrome's locator so a
    // following point's "name" cannot start collecting for it.
    if (pointfile::NameIs(name, "WP") || pointfile::NameIs(name, "MiscPoint") || pointfile::NameIs(name, "NavAid")) {
        s.locator.clear();
        return;
    }
    // Runway and frequency children are read only inside the matched aerodrome.
    if (!s.collecting) return;
    if (pointfile::NameIs(name, "Runway")) {
        // Reset so that a runway missing some elements keeps zeros there, not the previous
        // runway's values.
        s.runway = Runway{};
        s.runway.designator = TruncateToUtf16Units(Attribute(attributes, "locator"), kRunwayDesignatorChars);
        s.inRunway = true;
    } else if (pointfile::NameIs(name, "frequency")) {
        s.frequency = AerodromeFrequency{};
        s.frequency.callsign = Attribute(attributes, "callsign");
        s.frequency.remarks = Attribute(attributes, "remarks");
        s.frequency.type = Attribute(attributes, "type");
    }
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
    auto& s = *static_cast<RunwayState*>(data);
    // The buffer is cleared at every start and end tag, so it holds only the text directly before
    // this end tag.
    const std::string& text = s.text.Text();
    if (pointfile::NameIs(name, "name")) {
        // Collecting starts at most once; found stays set for the result even after collecting
        // ends.
        if (!s.collecting && !s.locator.empty() && platform::EqualsNoCase(s.locator, s.key)) {
            s.collecting = true;
            s.found = true;
        }
    } else if (s.collecting) {
        if (pointfile::NameIs(name, "length")) {
            // ParseLeadingInt reads leading digits: "1200 m" gives 1200, and text without digits
            // gives 0.
            s.runway.length = pointfile::ParseLeadingInt(text);
        } else if (pointfile::NameIs(name, "width")) {
            s.runway.width = pointfile::ParseLeadingInt(text);
        } else if (pointfile::NameIs(name, "tora")) {
            s.runway.tora = pointfile::ParseLeadingInt(text);
        } else if (pointfile::NameIs(name, "lda")) {
            s.runway.lda = pointfile::ParseLeadingInt(text);
        } else if (pointfile::NameIs(name, "magnetic")) {
            s.runway.magnetic = pointfile::ParseLeadingInt(text);
        } else if (pointfile::NameIs(name, "strength")) {
            s.runway.strength = pointfile::ParseLeadingInt(text);
        } else if (pointfile::NameIs(name, "runwaysurface")) {
            s.runway.surface = TruncateToUtf16Units(text, kRunwaySurfaceChars);
        } else if (pointfile::NameIs(name, "Runway")) {
            // Appended only at the end tag, so a Runway cut off by a parse error is not kept.
            s.runways->push_back(std::move(s.runway));
            s.runway = Runway{};
            s.inRunway = false;
        } else if (pointfile::NameIs(name, "frequency")) {
            // For example, "122.500" gives 122.5; the value is taken at the end tag because the
            // number is element text, not an attribute.
            s.frequency.frequency = pointfile::ParseLeadingDouble(text);
            s.frequencies->push_back(std::move(s.frequency));
            s.frequency = AerodromeFrequency{};
        } else if (pointfile::NameIs(name, "AFL")) {
            s.collecting = false;
            // A non-resumable stop makes XML_Parse fail with XML_ERROR_ABORTED, which FeedInChunks
            // ends on without reporting an error, so the rest of the file is never parsed.
            XML_StopParser(s.parser, XML_FALSE);
        }
    }
    s.text.Clear();
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    static_cast<RunwayState*>(data)->text.Append(text, length);
}

}  // namespace

fs::path RunwayFileName(const fs::path& waypointFolder, std::string_view key) {
    // Only two leading letters or digits can name a file: "EDDF" and "ETNL" both give
    // "EDPublic.pts", while "E/" or "x" give an empty path.
    if (key.size() < 2 || !IsAlnum(key[0]) || !IsAlnum(key[1])) return {};
    // Upper-cased so that "eddf" names the same file as "EDDF".
    std::string prefix = platform::ToUpperAscii(key.substr(0, 2));
    if (prefix == "ET") prefix = "ED";
    const std::string name = prefix + "Public.pts";
    // Data cards come from FAT file systems: the name may be spelled in any case.
    if (auto found = platform::FindEntryNoCase(waypointFolder, name)) return *found;
    return waypointFolder / name;
}

RunwayParseResult ParseRunwayData(std::string_view bytes, std::string_view key, std::vector<Runway>& runways,
                                  std::vector<AerodromeFrequency>& frequencies) {
    RunwayParseResult result;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        result.error.failed = true;
        result.error.message = "out of memory";
        return result;
    }
    // The state lives on this stack frame; the handlers run only inside FeedInChunks, and the
    // parser is freed before the function returns.
    RunwayState state;
    state.key = std::string(key);
    state.runways = &runways;
    state.frequencies = &frequencies;
    state.parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    result.error = pointfile::FeedInChunks(parser, bytes);
    XML_ParserFree(parser);
    // found is reported even when a parse error came later; the lists keep whatever was appended
    // before the error.
    result.found = state.found;
    return result;
}

bool XMLLoadRunways(const fs::path& waypointFolder, std::string_view key, std::vector<Runway>& runways,
                    std::vector<AerodromeFrequency>& frequencies) {
    // Cleared first, so every failure path leaves both lists empty or holding only what was
    // parsed.
    runways.clear();
    frequencies.clear();
    const fs::path file = RunwayFileName(waypointFolder, key);
    // An empty path means the key was rejected, so no read is attempted.
    const std::optional<std::string> bytes = file.empty() ? std::nullopt : platform::ReadFile(file);
    if (!bytes) {
        const std::string shown = file.empty() ? std::string(key) : file.string();
        DebugLog::Log().Format("CMovingMapDoc::XMLLoadRunways: Cannot Load %s", shown.c_str());
        return false;
    }
    const RunwayParseResult result = ParseRunwayData(*bytes, key, runways, frequencies);
    // A parse error is only logged: the function still returns true, as it does when the key is
    // never found and both lists stay empty.
    if (result.error.failed) {
        char detail[600];
        // Messages that do not fit the 600-byte buffer are cut off by snprintf.
        std::snprintf(detail, sizeof detail, "%s at line %d\n", result.error.message.c_str(), result.error.line);
        DebugLog::Log().Format("CMovingMapDoc::XMLLoadRunways: Error loading %s:%s", file.c_str(), detail);
    }
    return true;
}

}  // namespace trelvo
