/*
 * Turns terrain heights into a shaded, tinted image and describes where that image lies.
 * RenderRelief samples the terrain model once per pixel centre into a height grid with a one-pixel
 * border. It then derives each pixel's east and north slope in metres from its four neighbours,
 * lights the resulting surface normal from a fixed direction, and scales the HypsometricTint
 * colour of the centre height by that light. The two text functions take the same ReliefArea, so
 * the pixel size and edges they report match the image RenderRelief made from it.
 */
#include "charts/TerrainRelief.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace trelvo {

namespace {

constexpr double kMasPerDegree = 3600000.0;
// Metres per degree of latitude; a degree of longitude is taken as this times the cosine of the
// latitude (see dxMetres).
constexpr double kMetresPerDegreeLatitude = 111320.0;
constexpr double kPi = 3.14159265358979323846;
// Light from the north-west, 45 degrees above the horizon; slopes exaggerated so that the
// low hills of a 3" grid still show.
constexpr double kLightAzimuthDegrees = 315.0;
constexpr double kLightAltitudeDegrees = 45.0;
constexpr double kVerticalExaggeration = 2.0;
// Largest accepted width or height in pixels; a larger area yields an empty image instead of an
// allocation of that size.
constexpr int kMaxSide = 16384;

struct TintStop {
    int32_t metres;
    uint8_t r, g, b;
};
// Stops in ascending metres; heights between two stops blend linearly, e.g. 275 m lies halfway
// between 200 and 350 and gives (173, 201, 130).
constexpr TintStop kTints[] = {
    {0, 112, 164, 110},   {200, 150, 190, 120}, {350, 196, 212, 140}, {500, 226, 214, 150},
    {650, 222, 190, 132}, {800, 200, 158, 110}, {1000, 172, 130, 98}, {1500, 150, 124, 112},
    {2500, 236, 236, 236},
};

}  // namespace

uint32_t HypsometricTint(int32_t metres) {
    if (!IsKnownTerrainElevation(metres)) return PixelWord(200, 200, 200);
    // At or below the first stop, negative heights included, the lowest green is used unblended.
    if (metres <= kTints[0].metres) return PixelWord(kTints[0].r, kTints[0].g, kTints[0].b);
    for (size_t i = 1; i < std::size(kTints); ++i) {
        if (metres <= kTints[i].metres) {
            const TintStop& a = kTints[i - 1];
            const TintStop& b = kTints[i];
            const double t = double(metres - a.metres) / double(b.metres - a.metres);
            // (y - x) is computed as int, so a falling channel gives a negative step; the +0.5
            // rounds to nearest before the cast truncates.
            const auto mix = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (y - x) * t + 0.5); };
            return PixelWord(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
        }
    }
    // Above the highest stop (2500 m) the summit colour holds.
    const TintStop& last = kTints[std::size(kTints) - 1];
    return PixelWord(last.r, last.g, last.b);
}

TileImage RenderRelief(TerrainModel& terrain, const ReliefArea& area) {
    // Written as negated comparisons so that NaN pixel sizes are rejected as well.
    if (!(area.lonMsPerPixel > 0) || !(area.latMsPerPixel > 0) || area.east <= area.west || area.north <= area.south)
        return {};
    // Computed in double so the edge difference cannot overflow int32; e.g. one degree (3 600 000
    // ms) at 3000 ms per pixel gives 1200 pixels.
    const double widthD = std::round((double(area.east) - area.west) / area.lonMsPerPixel);
    const double heightD = std::round((double(area.north) - area.south) / area.latMsPerPixel);
    if (widthD < 1 || heightD < 1 || widthD > kMaxSide || heightD > kMaxSide) return {};
    const int width = static_cast<int>(widthD);
    const int height = static_cast<int>(heightD);

    // Heights at the pixel centres, with a border of one pixel for the slopes at the edges.
    const int gw = width + 2;
    const int gh = height + 2;
    std::vector<int32_t> grid(static_cast<size_t>(gw) * gh);
    for (int gy = 0; gy < gh; ++gy) {
        // Row gy = 1 is the centre of the first image row, half a pixel south of north; gy = 0 and
        // gy = gh - 1 lie half a pixel outside the area and only feed slopes.
        const double lat = area.north - (gy - 0.5) * area.latMsPerPixel;
        for (int gx = 0; gx < gw; ++gx) {
            const double lon = area.west + (gx - 0.5) * area.lonMsPerPixel;
            int32_t metres = kUnknownTerrainElevation;
            // floor, not truncation, so positions south or west of zero still go to the lower
            // millisecond; a failed lookup leaves metres unknown.
            terrain.TerrainElevation(static_cast<int32_t>(std::floor(lat)), static_cast<int32_t>(std::floor(lon)), &metres);
            grid[static_cast<size_t>(gy) * gw + gx] = metres;
        }
    }

    const double az = kLightAzimuthDegrees * kPi / 180.0;
    const double alt = kLightAltitudeDegrees * kPi / 180.0;
    // For azimuth 315 and altitude 45 this gives east -0.5, north 0.5 and up about 0.707.
    const double lightEast = std::sin(az) * std::cos(alt);
    const double lightNorth = std::cos(az) * std::cos(alt);
    const double lightUp = std::sin(alt);

    TileImage image(width, height);
    for (int y = 0; y < height; ++y) {
        const double latDegrees = (area.north - (y + 0.5) * area.latMsPerPixel) / kMasPerDegree;
        const double dyMetres = area.latMsPerPixel / kMasPerDegree * kMetresPerDegreeLatitude;
        // Cell spacing on the ground; the cosine is kept at 0.01 or more so dxMetres stays
        // positive towards the poles. At 3000 ms per pixel dyMetres is about 92.8 m.
        const double dxMetres = area.lonMsPerPixel / kMasPerDegree * kMetresPerDegreeLatitude *
                                std::max(0.01, std::cos(latDegrees * kPi / 180.0));
        uint32_t* row = image.Row(y);
        for (int x = 0; x < width; ++x) {
            const auto at = [&](int gx, int gy) {
                const int32_t v = grid[static_cast<size_t>(gy) * gw + gx];
                // Unknown neighbours count as the centre height: no false cliffs along voids.
                return IsKnownTerrainElevation(v) ? double(v) : double(grid[static_cast<size_t>(y + 1) * gw + x + 1]);
            };
            const int32_t centre = grid[static_cast<size_t>(y + 1) * gw + x + 1];
            double shade = 1.0;
            if (IsKnownTerrainElevation(centre)) {
                const double dzEast = (at(x + 2, y + 1) - at(x, y + 1)) / (2 * dxMetres) * kVerticalExaggeration;
                // Grid rows run north to south, so the northern neighbour is row y and the
                // southern one row y + 2.
                const double dzNorth = (at(x + 1, y) - at(x + 1, y + 2)) / (2 * dyMetres) * kVerticalExaggeration;
                const double norm = std::sqrt(dzEast * dzEast + dzNorth * dzNorth + 1.0);
                // Lambert term: the unit normal (-dzEast, -dzNorth, 1) / norm dotted with the
                // light; faces turned away clamp to 0.
                shade = std::max(0.0, (-dzEast * lightEast - dzNorth * lightNorth + lightUp) / norm);
                shade /= lightUp;  // flat ground keeps its tint
            }
            const uint32_t tint = HypsometricTint(centre);
            // Flat ground gives shade 1 and factor 1. A slope facing the light can reach a shade
            // of about 1.41, which is capped at factor 1.25, hence the clamp to 255 below. Shadow
            // bottoms out at 0.25 of the tint. Unknown centres skip shading and keep their grey.
            const double factor = std::clamp(0.25 + 0.75 * shade, 0.0, 1.25);
            const auto channel = [&](int shift) {
                return static_cast<uint8_t>(std::clamp(((tint >> shift) & 0xFF) * factor, 0.0, 255.0));
            };
            row[x] = PixelWord(channel(16), channel(8), channel(0));
        }
    }
    return image;
}

// Values are the area's own edges and pixel size divided by 1000 (ms to arc seconds); width and
// height are passed in and not checked against the area.
std::string ReliefGeoreferenceText(const ReliefArea& area, int width, int height) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "# north-up plate carree image; edges of the pixel area and pixel size in arc seconds\n"
                  "width %d\nheight %d\nnorth %.6f\nwest %.6f\nlatSecPerPixel %.6f\nlongSecPerPixel %.6f\n",
                  width, height, area.north / 1000.0, area.west / 1000.0, area.latMsPerPixel / 1000.0,
                  area.lonMsPerPixel / 1000.0);
    return text;
}

std::string ReliefWorldFileText(const ReliefArea& area) {
    char text[512];
    // Six lines: pixel width in degrees, two zero rotation terms, a negative pixel height since
    // rows run south, then the top-left pixel's centre, half a pixel in from the west and north
    // edges.
    std::snprintf(text, sizeof text, "%.12f\n0.0\n0.0\n%.12f\n%.12f\n%.12f\n", area.lonMsPerPixel / kMasPerDegree,
                  -area.latMsPerPixel / kMasPerDegree, (area.west + area.lonMsPerPixel / 2) / kMasPerDegree,
                  (area.north - area.latMsPerPixel / 2) / kMasPerDegree);
    return text;
}

}  // namespace trelvo
