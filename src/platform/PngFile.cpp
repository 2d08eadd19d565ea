/*
 * Reads a PNG with cairo's image-surface loader and copies its pixels row by row into a Bitmap. It
 * logs the reason and returns nullopt when cairo reports an error, the surface format is not RGB24
 * or ARGB32, or the bitmap cannot be allocated.
 */
#include "platform/PngFile.hpp"

#include "foundation/DebugLog.hpp"

#include <cairo.h>

namespace trelvo::platform {

std::optional<Bitmap> LoadPng(const std::filesystem::path& file) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
    // On failure cairo returns an error surface rather than null, so the status is checked and
    // that surface is still destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        DebugLog::Log().Format("Bitmap::LoadPng: %s: %s", file.c_str(),
                               cairo_status_to_string(cairo_surface_status(surface)));
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    // The surface is flushed before its pixel memory is read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    Bitmap bitmap;
    if ((format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) || !bitmap.CreateForOverwrite(width, height)) {
        DebugLog::Log().Format("Bitmap::LoadPng: %s: unsupported image", file.c_str());
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are addressed by stride, which can exceed width * 4. The product is computed in
        // size_t so large images do not overflow int.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        uint32_t* out = bitmap.Row(y);
        // The alpha byte is cleared, so 0xAARRGGBB becomes 0x00RRGGBB. Translucent ARGB32 pixels
        // keep cairo's premultiplied, darkened colour values.
        for (int x = 0; x < width; ++x) out[x] = row[x] & 0x00FFFFFFu;
    }
    cairo_surface_destroy(surface);
    return bitmap;
}

}  // namespace trelvo::platform
