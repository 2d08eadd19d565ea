#pragma once
// The calibration text that other moving-map programs keep beside a scanned chart ("OziExplorer
// Map Data File"): the image's name, the datum, the projection with its parameters, the
// calibration points (image pixel to latitude/longitude or grid position) and the border of
// the printed map inside the scan.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

struct CalibrationPoint {
    double x = 0, y = 0;  // image pixel
    bool hasLatLon = false;
    double latitude = 0, longitude = 0;  // degrees, north and east positive
    bool hasGrid = false;
    int zone = 0;  // 0 = not given
    double easting = 0, northing = 0;
    bool south = false;
};

struct CalibrationFile {
    std::string title;
    std::string imageName;  // as written (often a Windows path)
    std::string datum;
    std::string projection;
    // Latitude origin, longitude origin, scale factor, false easting, false northing, first and
    // second standard parallel; absent when the field is empty.
    std::vector<std::optional<double>> projectionSetup;
    std::vector<CalibrationPoint> points;
    std::vector<std::pair<double, double>> border;  // image pixels of the map's outline
    int imageWidth = 0, imageHeight = 0;             // 0 = not given
};

constexpr std::string_view kCalibrationMagic = "OziExplorer Map Data File";

bool LooksLikeCalibrationFile(std::string_view firstBytes);
// nullopt with the reason in `error` when the text is not a usable calibration (fewer than two
// points included).
std::optional<CalibrationFile> ParseCalibrationFile(std::string_view text, std::string& error);

}  // namespace trelvo
