#pragma once
// The deviation instruments' arithmetic: how far the bearing to the active point lies off the
// leg's course, and where the CDI strip's bar and the HSI's deviation bar go for it. Pure, so
// each side of a leg in every quadrant is testable without a window.
namespace trelvo {

// bearing - legCourse in degrees, normalised to (-180, 180]: a leg of 355 degrees with the point
// at 5 degrees is 10 degrees right, not 350 degrees left. Positive: the point lies right of the
// course, i.e. the aircraft is left of the leg and the bar is drawn right of the centre.
double CourseDeviation(double bearingDegrees, double legCourseDegrees);

// The CDI strip: eight degrees fill its half-width; the bar's offset from the centre in pixels
// (truncated), and whether the deviation is beyond three quarters of the half-width (the red
// triangle instead of the bar).
int CdiBarOffset(double deviationDegrees, int halfWidth);
bool CdiBeyondScale(int barOffset, int halfWidth);

// The HSI: one dot every cardRadius / 6 pixels stands for 2 degrees; the bar's offset is
// truncated and limited to four dots (2 x cardRadius / 3).
int HsiBarOffset(double deviationDegrees, int cardRadius);

}  // namespace trelvo
