#pragma once
// The waypoint slot of the frame: a symbol for every point of the kinds WpOvFlags selects, the
// location indicator above it at large scales, glide range rings around aerodromes, and the
// position report with its marked reference point. Draws only the points the grid index finds
// inside the visible area.
#include "database/Waypoint.hpp"
#include "database/WaypointOverlay.hpp"
#include "platform/Bitmap.hpp"
#include "platform/Canvas.hpp"
#include "view/ViewState.hpp"

#include <filesystem>
#include <span>
#include <vector>

namespace trelvo {

// Below these latScale values the overlay, the labels and the rings are drawn.
inline constexpr double kWaypointOverlayMaxScale = 12000.0;
inline constexpr double kWaypointLabelMaxScale = 8000.0;

// The symbol pictures: one square cell per point type, left to right, white transparent.
class WaypointSymbols {
public:
    // "\WaypointSymbols16.bmp" and "\WaypointSymbols32.bmp" of the data folder, else the
    // program's own.
    void Load(const std::filesystem::path& dataDirectory);
    // The picture for the screen (32-pixel cells above 129 dpi), or nullptr.
    const platform::Bitmap* ForDpi(int dpi) const;
    static int CellSize(int dpi) { return dpi > 129 ? 32 : 16; }
    void Set(platform::Bitmap small, platform::Bitmap large);  // for tests

private:
    std::optional<platform::Bitmap> small_;
    std::optional<platform::Bitmap> large_;
};

struct WaypointLayerInput {
    const ViewState* state = nullptr;
    const std::vector<Waypoint>* points = nullptr;
    std::span<const std::uint32_t> visible;  // indices inside viewExtent, array order
    int wpOvFlags = 0;
    int glidefactor = -10;
    std::int32_t altitudeMetres = 0;
    bool kilometres = true;
    int dpi = 96;
    const WaypointSymbols* symbols = nullptr;
    platform::Point origin;  // of the drawing surface against the projection
};

// Draws the overlay and returns the position report of the visible points.
PositionReport DrawWaypointOverlay(platform::Canvas& c, const WaypointLayerInput& in);

}  // namespace trelvo
