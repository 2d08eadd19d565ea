/*
 * Parses the calibration text line by line. The byte-order mark is skipped, the magic line
 * checked, and the text split at newlines with each line trimmed. Fixed positions give the title,
 * image name and datum. From the sixth line on, keyed comma-separated lines fill the projection,
 * the points, the projection setup, the border and the image size. A result needs an image name
 * and at least two points that carry latitude/longitude or grid data.
 */
#include "charts/CalibrationFile.hpp"

#include <cmath>
#include <cstdlib>

#include "platform/Text.hpp"

namespace trelvo {

namespace {

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// Splits at every comma and trims each field, so the result always has at least one element and
// f[0] exists for every line: "a, b," gives "a", "b" and "".
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(Trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

// A number only when the whole field parses and is finite: "12.5" gives 12.5, while "12x", "" and
// "inf" give nullopt.
std::optional<double> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string_view SkipBom(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

}  // namespace

bool LooksLikeCalibrationFile(std::string_view firstBytes) {
    return SkipBom(firstBytes).substr(0, kCalibrationMagic.size()) == kCalibrationMagic;
}

std::optional<CalibrationFile> ParseCalibrationFile(std::string_view text, std::string& error) {
    text = SkipBom(text);
    if (!LooksLikeCalibrationFile(text)) {
        error = "not a calibration file";
        return std::nullopt;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= keeps a last line that has no newline; text that ends in a newline yields one extra
    // empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(Trim(text.substr(start, end - start)));
        start = end + 1;
    }
    CalibrationFile file;
    if (lines.size() < 5) {
        error = "the calibration file ends before its datum line";
        return std::nullopt;
    }
    // Indices 1, 2 and 4 hold the title, the image name and the datum, and the datum is the first
    // comma field of its line.
    file.title = lines[1];
    file.imageName = lines[2];
    file.datum = SplitFields(lines[4])[0];
    if (file.imageName.empty()) {
        error = "the calibration file names no image";
        return std::nullopt;
    }
    for (size_t i = 5; i < lines.size(); ++i) {
        const std::vector<std::string> f = SplitFields(lines[i]);
        const std::string key = platform::ToLowerAscii(f[0]);
        if (key == "map projection" && f.size() > 1) {
            file.projection = f[1];
        } else if (key.rfind("point", 0) == 0 && key.size() > 5 && f.size() >= 12 && f[1] == "xy") {
            // Point lines need at least 12 fields with "xy" second. Fields 2-3 are the pixel, 6-8
            // the latitude degrees, minutes and hemisphere, and 9-11 the longitude likewise: 47,
            // 30, "S" gives -47.5.
            const auto x = Number(f[2]), y = Number(f[3]);
            if (!x || !y) continue;  // an unused slot
            CalibrationPoint p;
            p.x = *x;
            p.y = *y;
            const auto latDeg = Number(f[6]), lonDeg = Number(f[9]);
            if (latDeg && lonDeg) {
                p.hasLatLon = true;
                p.latitude = *latDeg + Number(f[7]).value_or(0) / 60.0;
                p.longitude = *lonDeg + Number(f[10]).value_or(0) / 60.0;
                if (platform::EqualsNoCase(f[8], "S")) p.latitude = -p.latitude;
                if (platform::EqualsNoCase(f[11], "W")) p.longitude = -p.longitude;
            }
            // Grid positions take fields 13-15 (zone, easting, northing) with an optional
            // hemisphere in 16; a missing zone is stored as 0.
            if (f.size() >= 16) {
                const auto zone = Number(f[13]), easting = Number(f[14]), northing = Number(f[15]);
                if (easting && northing) {
                    p.hasGrid = true;
                    p.zone = zone ? int(*zone) : 0;
                    p.easting = *easting;
                    p.northing = *northing;
                    p.south = f.size() > 16 && platform::EqualsNoCase(f[16], "S");
                }
            }
            if (p.hasLatLon || p.hasGrid) file.points.push_back(p);
        } else if (key == "projection setup") {
            // Up to seven values, with empty fields kept as nullopt so each value stays at its
            // position.
            for (size_t k = 1; k < f.size() && k <= 7; ++k) file.projectionSetup.push_back(Number(f[k]));
        } else if (key == "mmpxy" && f.size() >= 4) {
            const auto x = Number(f[2]), y = Number(f[3]);
            if (x && y) file.border.emplace_back(*x, *y);
        } else if (key == "iwh" && f.size() >= 4) {
            file.imageWidth = int(Number(f[2]).value_or(0));
            file.imageHeight = int(Number(f[3]).value_or(0));
        }
    }
    // Fixed at seven entries: missing ones become nullopt, and extra values from a repeated setup
    // line are cut off.
    file.projectionSetup.resize(7);
    if (file.points.size() < 2) {
        error = "the calibration file has " + std::to_string(file.points.size()) +
                " calibration point" + (file.points.size() == 1 ? "" : "s") + "; at least two are needed";
        return std::nullopt;
    }
    // A file without a projection line is taken as plain latitude/longitude.
    if (file.projection.empty()) file.projection = "Latitude/Longitude";
    return file;
}

}  // namespace trelvo
