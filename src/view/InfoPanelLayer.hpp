#pragma once
// The panel slot of the frame: every visible instrument panel in list order (the last on top),
// each a framed box with its caption, value and unit, opaque or combined with the map; and the
// rubber-band frame of a panel being dragged.
#include "navigation/PanelValues.hpp"
#include "platform/Canvas.hpp"
#include "view/PanelSet.hpp"

namespace trelvo {

struct PanelFonts {
    int caption = 12;
    int value = 18;
    int unit = 11;
};
// The fonts fitted to the "GS:" panel's rectangles ("ALT:", "9999" and "f/m" must fit).
PanelFonts FitPanelFonts(platform::Canvas& c, const PanelSet& panels);

void DrawPanels(platform::Canvas& c, const PanelSet& panels, const PanelTexts& texts, const PanelUnits& units);

// The caption a panel shows: its short caption, or the text that replaces it.
std::string PanelCaption(const InfoPanel& panel, const PanelTexts& texts);

// The drag frame over the window: inverted so that drawing it twice restores the picture;
// width 1 when the drag starts, 3 while it moves.
void DrawPanelDragFrame(platform::Canvas& c, const platform::Rect& frame, int width);

}  // namespace trelvo
