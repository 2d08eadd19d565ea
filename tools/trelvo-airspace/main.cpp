// trelvo-airspace: converts OpenAir airspace files into ".air" files, and shows the airspaces
// and map overlays exactly as the program loads them.
//
//   trelvo-airspace convert INPUT.txt OUTPUT.air   OpenAir -> ".air"
//   trelvo-airspace list DIR                       airspaces below DIR/Data/Airspaces (through
//                                                  "Airspace.db", rebuilt when stale)
//   trelvo-airspace overlays DIR                   overlay objects of DIR/Overlays
//   trelvo-airspace warnings DIR LOG [--margin FT] the airspace and minimum-altitude warnings
//                                                  along an NMEA log or track file, checked once
//                                                  per second of log time with the settings and
//                                                  terrain of DIR: one JSON line per change
#include "app/WarningReplay.hpp"
#include "foundation/Json.hpp"
#include "database/AirspaceLoader.hpp"
#include "database/OpenAirConverter.hpp"
#include "database/OverlayStore.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"

#include <charconv>
#include <optional>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using namespace trelvo;

// Load feedback for the command line: progress is dropped and each message goes to stderr, with a
// newline added unless it already ends in one, so an empty message prints a bare newline. The icon
// is ignored.
class StderrFeedback : public LoadFeedback {
public:
    void Progress(std::string_view) override {}
    void Message(std::string_view text, Icon) override {
        std::cerr << text << (text.empty() || text.back() != '\n' ? "\n" : "");
    }
};

// Exit status 2 marks a malformed command line, as does a bad --margin in main.
int Usage() {
    std::cerr << "usage: trelvo-airspace convert INPUT.txt OUTPUT.air\n"
                 "       trelvo-airspace list DIR\n"
                 "       trelvo-airspace overlays DIR\n"
                 "       trelvo-airspace warnings DIR LOG [--margin FT]\n";
    return 2;
}

// Converts even when the parser reports issues: each is printed as input:line: text, the file is
// still written atomically, and the status is then 3 instead of 0; 1 means the input could not be
// read or the output not written.
int Convert(const char* input, const char* output) {
    const auto text = platform::ReadFile(input);
    if (!text) {
        std::cerr << "trelvo-airspace: cannot read " << input << "\n";
        return 1;
    }
    std::vector<OpenAirIssue> issues;
    const auto airspaces = ParseOpenAir(*text, &issues);
    for (const auto& issue : issues) std::cerr << input << ":" << issue.line << ": " << issue.text << "\n";
    std::string error;
    if (!platform::WriteFileAtomically(output, WriteAirXml(airspaces), &error)) {
        std::cerr << "trelvo-airspace: cannot write " << output << ": " << error << "\n";
        return 1;
    }
    std::cerr << airspaces.size() << " airspaces written to " << output << "\n";
    return issues.empty() ? 0 : 3;
}

// Prints one JSON line per loaded airspace to stdout while loader messages go to stderr, so stdout
// holds only JSON; the status is 1 when the loader reports errors, though whatever it loaded is
// still printed.
int List(const char* dir) {
    StderrFeedback feedback;
    AirspaceDatabase db;
    const auto result = XMLLoadAirspace(db, dir, feedback);
    for (const auto& a : db.airspaces) {
        // Bounds are listed longitude first (minLon, minLat, maxLon, maxLat), but each point below
        // is [latitude, longitude].
        std::string line = "{\"typ\":" + JsonString(a.typ) + ",\"name\":" + JsonString(a.name) +
                           ",\"lower\":{\"value\":" + std::to_string(a.lowerLimit) + ",\"unit\":" +
                           JsonString(a.lowerLimitUnit) + "},\"upper\":{\"value\":" + std::to_string(a.upperLimit) +
                           ",\"unit\":" + JsonString(a.upperLimitUnit) + "},\"bounds\":[" +
                           std::to_string(a.minLongitude) + "," + std::to_string(a.minLatitude) + "," +
                           std::to_string(a.maxLongitude) + "," + std::to_string(a.maxLatitude) +
                           "],\"frequency\":" + JsonNumber(a.frequency) + ",\"callsign\":" + JsonString(a.callsign) +
                           ",\"points\":[";
        // An airspace's points are the slice of db.points that starts at firstPoint and is
        // pointCount long.
        for (int32_t i = 0; i < a.pointCount; ++i) {
            const AirspacePoint& p = db.points[static_cast<size_t>(a.firstPoint + i)];
            if (i) line += ",";
            line += "[" + std::to_string(p.latitude) + "," + std::to_string(p.longitude) + "]";
        }
        line += "]}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return result.errors.empty() ? 0 : 1;
}

// Same output shape for overlay objects: type and colour come out as numbers, points are a slice
// of set.points, and the status is 1 when LoadOverlays returns false.
int Overlays(const char* dir) {
    StderrFeedback feedback;
    OverlaySet set;
    const bool loaded = LoadOverlays(set, dir, feedback);
    for (const auto& o : set.objects) {
        std::string line = "{\"typ\":" + std::to_string(o.typ) + ",\"color\":" + std::to_string(o.color) +
                           ",\"size\":" + std::to_string(o.size) + ",\"bounds\":[" + std::to_string(o.minLongitude) +
                           "," + std::to_string(o.minLatitude) + "," + std::to_string(o.maxLongitude) + "," +
                           std::to_string(o.maxLatitude) + "],\"points\":[";
        for (int32_t i = 0; i < o.pointCount; ++i) {
            const OverlayPoint& p = set.points[static_cast<size_t>(o.firstPoint + i)];
            if (i) line += ",";
            line += "[" + std::to_string(p.latitude) + "," + std::to_string(p.longitude) + "]";
        }
        line += "]}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return loaded ? 0 : 1;
}

int Warnings(const char* dir, const char* log, std::optional<int> margin) {
    StderrFeedback feedback;
    std::string error;
    // The margin stays empty when --margin was not given; on failure there are no lines and error
    // says why.
    const auto lines = WarningLinesAlongLog(dir, log, margin, feedback, &error);
    if (!lines) {
        std::cerr << "trelvo-airspace: " << error << "\n";
        return 1;
    }
    // One warning line per output line, and stdout carries nothing else.
    for (const std::string& line : *lines) std::cout << line << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Each command needs an exact argument count; anything else ends in Usage.
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    if (command == "convert" && argc == 4) return Convert(argv[2], argv[3]);
    if ((command == "list" || command == "overlays") && argc == 3) {
        // The directory is the program's data directory: the log goes there as well.
        platform::SetProgramDirectory(argv[2], "trelvo-airspace");
        return command == "list" ? List(argv[2]) : Overlays(argv[2]);
    }
    if (command == "warnings" && (argc == 4 || argc == 6)) {
        std::optional<int> margin;
        // With six arguments the fifth must be "--margin" and the sixth a whole number of feet.
        if (argc == 6) {
            int value = 0;
            const char* text = argv[5];
            // from_chars takes no leading plus or space, and the *end check rejects trailing text
            // such as "100ft"; negative values and values above 1000 are refused too.
            const auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
            if (std::strcmp(argv[4], "--margin") != 0 || ec != std::errc() || *end != '\0' || value < 0 || value > 1000) {
                std::cerr << "trelvo-airspace: --margin takes feet from 0 to 1000\n";
                return 2;
            }
            margin = value;
        }
        platform::SetProgramDirectory(argv[2], "trelvo-airspace");
        return Warnings(argv[2], argv[3], margin);
    }
    // Reached for unknown commands and for a known command with the wrong count, such as convert
    // with only one file.
    return Usage();
}
