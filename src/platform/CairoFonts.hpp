#pragma once
// Internal to the cairo canvas: fontconfig lookup of font faces, cached for the process.
#include <cairo.h>

#include <string>

namespace trelvo::platform::detail {

struct FontFace {
    cairo_font_face_t* face = nullptr;  // owned by the cache, never released
    // (ascent + descent) per unit of font size, to turn a GDI cell height into a cairo size.
    double cellPerEm = 1.0;
};

// The face for an installed family (already resolved), weight 100..900 and slant.
FontFace LookUpFontFace(const std::string& family, int weight, bool italic);

// Replaces bytes that are not valid UTF-8 by '?' and drops NUL, so cairo never sees
// malformed text (which would put the drawing context into a permanent error state).
std::string SanitiseUtf8(std::string_view text);

}  // namespace trelvo::platform::detail
