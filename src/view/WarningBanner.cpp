/*
 * Decides which warning texts the map's bottom strip shows and draws the airspace warning banner
 * there. WarningBannerTexts and AirspaceBannerShown read the same state, so an active
 * minimum-altitude warning hides the airspace banner. WarningStrip gives the rectangle passed to
 * DrawAirspaceWarningBanner, which measures and draws the limit column first, then the optional
 * frequency column, and gives the name whatever lies between them.
 */
#include "view/WarningBanner.hpp"

#include <algorithm>

namespace trelvo {

namespace {
namespace colours = platform::colours;
// Heights at 96 DPI, scaled with ScaleToDpi to the actual DPI.
constexpr int kSmallFont96 = 14;
constexpr int kFrequencyFont96 = 18;
constexpr int kNameFont96 = 24;
constexpr int kColumnPad = 4;
}  // namespace

// Reminders appear only with neither warning active, and the fuel reminder wins over descent; a
// minimum-altitude warning without the optical flag produces no text.
std::vector<std::string> WarningBannerTexts(const WarningState& w, int warnFlags) {
    std::vector<std::string> out;
    const bool optical = (warnFlags & kWarnOptical) != 0;
    if (w.minAltWarning && optical) out.emplace_back("Min. Altitude !");
    if (!w.airspaceWarning && !w.minAltWarning) {
        if (w.fuelReminder)
            out.emplace_back("Switch Fuel Tank !");
        else if (w.descentReminder)
            out.emplace_back("Begin descent !");
    }
    return out;
}

bool AirspaceBannerShown(const WarningState& w, int warnFlags) {
    return (warnFlags & kWarnOptical) != 0 && w.airspaceWarning && !w.minAltWarning;
}

platform::Rect WarningStrip(const platform::Rect& mapRect, int dpi, bool onlyMenuBar, int menuBarWidth) {
    const int h = platform::ScaleToDpi(kWarningStripHeight96, dpi);
    platform::Rect strip{mapRect.left, mapRect.bottom - h, mapRect.right, mapRect.bottom};
    if (onlyMenuBar) strip.left += menuBarWidth;
    return strip;
}

void DrawAirspaceWarningBanner(platform::Canvas& c, const platform::Rect& strip, const Airspace& a,
                               const AirspaceBannerStyle& style) {
    // The saver restores the canvas state on return; the clip is cleared so the banner draws even
    // outside the map clip.
    platform::CanvasStateSaver saver(c);
    c.ClearClip();
    c.FillRect(strip, style.background);
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    const int half = strip.Height() / 2;
    const unsigned centred = platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine;

    // Limits on the right, as wide as the wider text.
    c.SetFont(platform::Font::Pixels("Tahoma", platform::ScaleToDpi(kSmallFont96, style.dpi)));
    const std::string upper = LimitText(a.upperLimit, a.upperLimitUnit);
    const std::string lower = LimitText(a.lowerLimit, a.lowerLimitUnit);
    // One column, as wide as the wider limit plus padding on both sides, holds both limits
    // centred.
    const int column = std::max(c.TextExtent(upper).width, c.TextExtent(lower).width) + 2 * kColumnPad;
    const platform::Rect limits{strip.right - column, strip.top, strip.right, strip.bottom};
    c.SetTextColour(style.infoColor1);
    c.DrawText(upper, {limits.left, limits.top, limits.right, limits.top + half}, centred);
    c.DrawText(lower, {limits.left, limits.top + half, limits.right, limits.bottom}, centred);
    c.SetPen(platform::Pen::Solid(colours::kWhite, 3));
    // A 3-pixel white line divides the upper limit from the lower.
    c.Line({limits.left, limits.top + half}, {limits.right, limits.top + half});

    // Frequency on the left.
    int left = strip.left;
    // Without a callsign the frequency column is skipped and the name starts at the strip's left
    // edge.
    if (!a.callsign.empty()) {
        c.SetFont(platform::Font::Pixels("Tahoma", platform::ScaleToDpi(kFrequencyFont96, style.dpi),
                                         platform::weights::kBold));
        const std::string frequency = FrequencyText(a.frequency);
        // Capped at a quarter of the map width, so a long callsign cannot take the name's space.
        const int width = std::min(std::max(c.TextExtent(a.callsign).width, c.TextExtent(frequency).width) + kColumnPad,
                                   style.mapWidth / 4);
        const unsigned leftAligned = platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine;
        c.SetTextColour(style.infoColor2);
        c.DrawText(a.callsign, {strip.left + kColumnPad, strip.top, strip.left + width, strip.top + half}, leftAligned);
        c.DrawText(frequency, {strip.left + kColumnPad, strip.top + half, strip.left + width, strip.bottom}, leftAligned);
        left += width + kColumnPad;
    }

    // The name in the middle, shrunk to fit.
    const platform::Rect middle{left, strip.top, limits.left, strip.bottom};
    int height = platform::ScaleToDpi(kNameFont96, style.dpi);
    c.SetFont(platform::Font::Pixels("Tahoma", height, platform::weights::kBold));
    const int width = c.TextExtent(a.name).width;
    // Shrinks the height in proportion, e.g. 24 with a 300 px name in a 200 px middle gives 16,
    // never below 1; the checks keep a zero or negative width out of the division.
    if (width > middle.Width() && width > 0 && middle.Width() > 0) {
        height = std::max(1, height * middle.Width() / width);
        c.SetFont(platform::Font::Pixels("Tahoma", height, platform::weights::kBold));
    }
    c.SetTextColour(style.infoColor2);
    c.DrawText(a.name, middle, centred);
}

}  // namespace trelvo
