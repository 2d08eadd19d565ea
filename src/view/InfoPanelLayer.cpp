/*
 * Draws the instrument panels in three steps. FitPanelFonts sizes a caption, a value and a unit
 * font against the ground-speed panel's boxes. DrawPanels paints every visible panel in list order
 * with those fonts, shrinking the value font again only for a value too wide for its own box.
 * DrawPanelDragFrame inverts a four-sided band with XOR so that a second call erases it. The
 * fitting and drawing functions restore the canvas state they change through a CanvasStateSaver.
 */
#include "view/InfoPanelLayer.hpp"

#include <algorithm>

namespace trelvo {

namespace {

using platform::Canvas;
using platform::Rect;

constexpr const char* kFace = "Arial";

// A height reduced so that `sample` fits `width`.
int FitHeight(Canvas& c, int height, int weight, const char* sample, int width) {
    // A zero or negative box height still gives a usable one-pixel font instead of an invalid one.
    height = std::max(1, height);
    c.SetFont(platform::Font::Pixels(kFace, height, weight));
    const int textWidth = c.TextExtent(sample).width;
    // The height shrinks by the ratio of box to text width. Example: height 20, "ALT:" measuring
    // 120 px, box 90 px gives 20*90/120 = 15, truncated by integer division. The textWidth > 0
    // test keeps the division safe, and a zero-width box counts as 1 px, so the result is never
    // below 1.
    if (textWidth > width && textWidth > 0) height = std::max(1, height * std::max(1, width) / textWidth);
    return height;
}

}  // namespace

PanelFonts FitPanelFonts(Canvas& c, const PanelSet& panels) {
    PanelFonts f;
    // Every panel is sized from the ground-speed panel's rectangles, so the panels share one set
    // of fonts.
    const InfoPanel* gs = panels.Find(kPanelGroundSpeed);
    // Without a "GS:" panel the struct's defaults (12, 18 and 11 px) are returned unfitted.
    if (gs == nullptr) return f;
    const PanelGeometry& g = gs->geometry;
    // FitHeight leaves the last fitted font selected; the saver puts the caller's font back when
    // the function returns.
    platform::CanvasStateSaver saver(c);
    f.caption = FitHeight(c, g.caption.Height(), platform::weights::kBold, "ALT:", g.caption.Width());
    f.value = FitHeight(c, g.value.Height(), platform::weights::kBold, "9999", g.value.Width());
    // The unit font starts from half the panel frame's height rather than the unit box's. Its
    // width is the unit box's less 4 px scaled to the display's dpi, leaving a margin beside the
    // value.
    f.unit = FitHeight(c, gs->frame.Height() / 2, platform::weights::kNormal, "f/m",
                       g.unit.Width() - platform::ScaleToDpi(4, panels.Dpi()));
    return f;
}

// Only the position, FIS and next-frequency panels take their caption from the live texts; every
// other item uses the fixed short caption of its table entry.
std::string PanelCaption(const InfoPanel& panel, const PanelTexts& texts) {
    switch (panel.item) {
        case kPanelPosition: return texts.positionCaption;
        case kPanelFis: return texts.fisCaption;
        case kPanelFrequencyNext: return texts.frequencyCaption;
        default: return PanelItemTable(panel.item).shortCaption;
    }
}

void DrawPanels(Canvas& c, const PanelSet& panels, const PanelTexts& texts, const PanelUnits& units) {
    platform::CanvasStateSaver saver(c);
    // The clip is cleared so that panels placed anywhere in the window are drawn in full.
    c.ClearClip();
    const PanelFonts fonts = FitPanelFonts(c, panels);
    const platform::Font captionFont = platform::Font::Pixels(kFace, fonts.caption, platform::weights::kBold);
    const platform::Font valueFont = platform::Font::Pixels(kFace, fonts.value, platform::weights::kBold);
    const platform::Font unitFont = platform::Font::Pixels(kFace, fonts.unit, platform::weights::kNormal);
    c.SetBrush(platform::Brush::Solid(panels.backgroundColour));
    c.SetPen(platform::Pen::Solid(panels.borderColour, 1));
    c.SetBackgroundMode(platform::BackgroundMode::Transparent);
    for (const InfoPanel& p : panels.Panels()) {
        if (!p.visible) continue;
        const PanelItemInfo& info = PanelItemTable(p.item);
        // A transparent panel's frame is filled with the And raster operation, combining the
        // background brush with the map already drawn underneath. The mode goes back to Copy at
        // once so the text is drawn opaquely.
        c.SetDrawMode(panels.transparent ? platform::RasterOp::And : platform::RasterOp::Copy);
        c.Rectangle(p.frame);
        c.SetDrawMode(platform::RasterOp::Copy);

        c.SetTextColour(panels.captionColour);
        c.SetFont(captionFont);
        c.DrawText(PanelCaption(p, texts), p.geometry.caption,
                   platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);

        // texts.values is indexed by the panel's item number, so it must hold an entry for every
        // item a panel can show.
        const std::string& value = texts.values[static_cast<size_t>(p.item)];
        const bool hasUnit = info.unit != PanelUnit::None;
        c.SetTextColour(panels.valueColour);
        c.SetFont(valueFont);
        const int width = c.TextExtent(value).width;
        const Rect& vr = p.geometry.value;
        // Example: value font 18 px, box 60 px wide, text 90 px wide gives 18*60/90 = 12 px. The
        // shrunken font applies to this panel only; the next panel selects valueFont again.
        if (width > vr.Width() && width > 0) {
            // Too wide for its box: a proportionally smaller font, never an overflow.
            c.SetFont(platform::Font::Pixels(kFace, std::max(1, fonts.value * std::max(1, vr.Width()) / width),
                                             platform::weights::kBold));
        }
        // With a unit, the value is right-aligned so it sits against the unit text to its right;
        // without one it is centred in its box.
        c.DrawText(value, vr,
                   (hasUnit ? platform::text::kRight : platform::text::kCentre) | platform::text::kVCentre |
                       platform::text::kSingleLine);

        if (hasUnit) {
            const std::string unit = PanelUnitText(info.unit, units);
            Rect ur = p.geometry.unit;
            // Only a speed unit with speedUnit 1 is drawn lower, by a fifth of the unit box's
            // height; every other unit starts at the top of its box.
            if (info.unit == PanelUnit::Speed && units.speedUnit == 1) ur.top += ur.Height() / 5;
            c.SetFont(unitFont);
            c.DrawText(unit, ur, platform::text::kWordBreak);
        }
    }
}

void DrawPanelDragFrame(Canvas& c, const Rect& r, int width) {
    if (r.IsEmpty()) return;
    platform::CanvasStateSaver saver(c);
    c.ClearClip();
    // The band width is clamped to half the rectangle's smaller side and to at least 1. Example:
    // width 3 on a 4x10 rectangle gives min(3, 2, 5) = 2, so opposite bands meet but never
    // overlap.
    const int w = std::max(1, std::min({width, r.Width() / 2, r.Height() / 2}));
    const platform::Colour invert = platform::colours::kWhite;
    // The top and bottom bands span the full width while the side bands run only between them, so
    // no pixel is inverted twice; a doubly inverted pixel would cancel out.
    c.FillRect({r.left, r.top, r.right, r.top + w}, invert, platform::RasterOp::Xor);
    c.FillRect({r.left, r.bottom - w, r.right, r.bottom}, invert, platform::RasterOp::Xor);
    c.FillRect({r.left, r.top + w, r.left + w, r.bottom - w}, invert, platform::RasterOp::Xor);
    c.FillRect({r.right - w, r.top + w, r.right, r.bottom - w}, invert, platform::RasterOp::Xor);
}

}  // namespace trelvo
