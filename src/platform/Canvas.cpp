#include "platform/Canvas.hpp"

#include "platform/Bitmap.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <atomic>

namespace trelvo::platform {

namespace {
std::atomic<bool> defaultAntialias{false};
}  // namespace

Rect Rect::Intersect(const Rect& other) const {
    Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
           std::min(bottom, other.bottom)};
    if (r.IsEmpty()) return Rect{};
    return r;
}

void SetDefaultAntialias(bool on) { defaultAntialias = on; }
bool DefaultAntialias() { return defaultAntialias; }

std::string ResolveFontFamily(std::string_view face) {
    // The device fonts do not exist here; DejaVu Sans (fonts-dejavu-core) is on every machine
    // the program is set up on, so frames look the same in a window and headless.
    static constexpr std::string_view kMapped[] = {"tahoma", "arial", "comic sans ms", "ms sans serif",
                                                   "microsoft sans serif", "segoe ui", "verdana", ""};
    const std::string lower = ToLowerAscii(face);
    for (std::string_view m : kMapped) {
        if (lower == m) return "DejaVu Sans";
    }
    if (lower == "courier new" || lower == "courier") return "DejaVu Sans Mono";
    if (lower == "times new roman") return "DejaVu Serif";
    return std::string(face);
}

void Canvas::Blit(Point dest, const Bitmap& source, RasterOp op) {
    Blit(Rect::FromSize(dest.x, dest.y, source.Width(), source.Height()), source, Point{0, 0}, op);
}

}  // namespace trelvo::platform
