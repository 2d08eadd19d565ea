#pragma once
// The warning strip at the bottom of the map: which texts of the warnings and reminders it
// shows, and the airspace warning banner (name, limits, radio frequency).
#include "navigation/Warnings.hpp"
#include "platform/Canvas.hpp"

#include <string>
#include <vector>

namespace trelvo {

inline constexpr int kWarningStripHeight96 = 34;

// The plain text banners in drawing order: "Min. Altitude !" (optical warnings on), then with
// no airspace or minimum-altitude warning "Switch Fuel Tank !" or else "Begin descent !".
std::vector<std::string> WarningBannerTexts(const WarningState& w, int warnFlags);
// The airspace banner is shown (no minimum-altitude banner in its place).
bool AirspaceBannerShown(const WarningState& w, int warnFlags);

// The strip rectangle: the bottom of the map, after the menu key when only that bar is shown.
platform::Rect WarningStrip(const platform::Rect& mapRect, int dpi, bool onlyMenuBar, int menuBarWidth);

struct AirspaceBannerStyle {
    platform::Colour infoColor1 = 0x80ff00;
    platform::Colour infoColor2 = 0xffffff;
    platform::Colour background = 0;
    int dpi = 96;
    int mapWidth = 0;
};
// Right: upper over lower limit; left: the frequency label over the frequency (when there is a
// label); middle: the name, shrunk to fit.
void DrawAirspaceWarningBanner(platform::Canvas& c, const platform::Rect& strip, const Airspace& a,
                               const AirspaceBannerStyle& style);

}  // namespace trelvo
