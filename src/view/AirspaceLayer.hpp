#pragma once
// The airspaces on the map: outlines by class (and the masked fills that show where no raster
// chart is active), the warned airspace highlighted with a circle where the heading line enters
// it. It only draws the result of the check the document ran this tick.
#include "database/AirspaceDatabase.hpp"
#include "navigation/Warnings.hpp"
#include "platform/Canvas.hpp"
#include "view/ViewState.hpp"

namespace trelvo {

struct AirspaceStyle {
    platform::Colour pen = 0;
    bool filled = false;
    platform::Colour fill = 0;
};
// Colour and fill by class text; "D" airspaces are filled when their name holds "CTR".
AirspaceStyle AirspaceStyleFor(const Airspace& a);
inline constexpr platform::Colour kWarnedAirspaceColour = platform::Rgb(255, 128, 0);
inline constexpr platform::Colour kWarningPointColour = platform::Rgb(255, 255, 0);

struct AirspaceLayerInputs {
    const AirspaceDatabase* db = nullptr;
    const WarningState* warnings = nullptr;
    const ViewState* state = nullptr;
    platform::Point origin;        // added to every projected point (the map pass's surface)
    bool showAirspace = false;     // "ShowAirspace"
    bool altSelective = false;     // "AsAltSelective": only airspaces within the vertical band
    int safetyMargin = 150;
    bool fillsAllowed = true;      // no approach chart and no active raster chart
    int dpi = 96;
};

// Draws into the map pass; returns the number of airspaces drawn (for tests and the log).
int DrawAirspaceLayer(platform::Canvas& c, const AirspaceLayerInputs& in);

}  // namespace trelvo
