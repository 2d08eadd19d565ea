#pragma once
// The geometry of the attitude display, apart from any drawing: the horizon's sky polygon
// clipped to the display, the pitch ladder, the tape scales and the speed bands. Pure, so
// every bank and pitch is testable without a window.
#include "platform/Canvas.hpp"

#include <vector>

namespace trelvo {

// Bank (degrees) folded into (-180, 180].
double NormalisedBank(double bank);

// The horizon in a display rectangle: the line through the display centre moved by
// pitch x pixelsPerDegree (down for a positive pitch), turned clockwise by the bank.
struct Horizon {
    // Painted over the whole rectangle first, then the polygon in the other colour: the sky
    // is the background when the display is upside down (|bank| > 90).
    bool skyIsBackground = false;
    // The part of the rectangle above the line on the screen (the sky when upright, the
    // ground when inverted): empty, or 3, 4 or 5 corners.
    std::vector<platform::Point> polygon;
};
Horizon ComputeHorizon(const platform::Rect& display, double bankDegrees, double pitchDegrees, double pixelsPerDegree);

// A rectangle clipped to the half plane left of the directed line from a through a + direction
// (the side a clockwise turn of the direction by -90 degrees points to on the screen).
std::vector<platform::Point> ClipRectToHalfPlane(const platform::Rect& r, double ax, double ay, double nx, double ny);

// One rung of the pitch ladder: its pitch, the ends of its line and whether it carries the
// number.
struct LadderRung {
    int degrees = 0;
    platform::Point left;
    platform::Point right;
    bool labelled = false;
};
// The rungs at the pitch cut to tens and at 5, 10 and 15 degrees above and below it; the half
// widths are given for multiples of 10 and for the others.
std::vector<LadderRung> PitchLadder(platform::Point centre, double bankDegrees, double pitchDegrees,
                                    double pixelsPerDegree, int halfWidthTens, int halfWidthFives);

// A vertical tape: `span` units over its height, the current value at its middle.
struct TapeMark {
    int value = 0;
    int y = 0;
    bool labelled = false;
};
// The marks every `step` units that fall on the tape, numbered every `labelStep` units.
std::vector<TapeMark> TapeMarks(const platform::Rect& tape, double value, double span, int step, int labelStep);
// The screen row of a value on the tape (unclamped).
double TapeY(const platform::Rect& tape, double value, double current, double span);

// The speed tape's coloured bands.
enum class SpeedBand { White, WhiteGreen, Green, Yellow, Red };
struct SpeedMarks {
    double stall = 36;
    double stall1 = 39;
    double vf = 60;
    double vno = 88;
    double vne = 110;
};
struct SpeedBandRange {
    SpeedBand band;
    double from;
    double to;  // the red band goes on for ever: a large value
};
std::vector<SpeedBandRange> SpeedBands(const SpeedMarks& marks);

}  // namespace trelvo
