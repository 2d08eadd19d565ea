/*
 * Keeps the pixels in a vector sized only through Resize, plus a canvas that GetCanvas makes on
 * first use. The canvas is dropped whenever the size changes or the pixels are moved away. Loading
 * reads the file and hands its bytes to DecodeBmp, logging on failure. Saving either writes a PNG
 * through cairo or encodes a 24-bit BMP in memory.
 */
#include "platform/Bitmap.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"

#include <cairo.h>

#include <algorithm>

namespace trelvo::platform {

Bitmap::Bitmap() = default;

Bitmap::Bitmap(int width, int height, Colour fill) { Create(width, height, fill); }

Bitmap::~Bitmap() = default;

// The canvas is not taken over, since it draws through the source bitmap. The new bitmap makes its
// own on demand, and the source is left empty with none.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(other.width_), height_(other.height_), pixels_(std::move(other.pixels_)) {
    other.width_ = other.height_ = 0;
    other.pixels_.clear();
    other.canvas_.reset();
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        canvas_.reset();
        width_ = other.width_;
        height_ = other.height_;
        pixels_ = std::move(other.pixels_);
        other.width_ = other.height_ = 0;
        other.pixels_.clear();
        // The other bitmap's canvas drew into the moved pixels through its own reference;
        // it is dropped and a new one is made on demand.
        other.canvas_.reset();
    }
    return *this;
}

// Size and pixels are copied; the copy gets its own canvas only when it asks for one.
Bitmap Bitmap::Clone() const {
    Bitmap copy;
    copy.width_ = width_;
    copy.height_ = height_;
    copy.pixels_ = pixels_;
    return copy;
}

bool Bitmap::Resize(int width, int height) {
    // An out-of-range size empties the bitmap completely, dropping the canvas, size and pixels.
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        canvas_.reset();
        width_ = height_ = 0;
        pixels_.clear();
        return false;
    }
    // At an unchanged size the canvas and the existing pixels are kept. After growing, the new
    // pixels are left uninitialised by the allocator.
    if (width != width_ || height != height_) canvas_.reset();
    width_ = width;
    height_ = height;
    pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    return true;
}

bool Bitmap::Create(int width, int height, Colour fill) {
    if (!Resize(width, height)) return false;
    // Filling happens only after a successful Resize, so a failed Create leaves the bitmap empty.
    Fill(fill);
    return true;
}

bool Bitmap::CreateForOverwrite(int width, int height) { return Resize(width, height); }

void Bitmap::Fill(Colour colour) { std::fill(pixels_.begin(), pixels_.end(), PixelFromColour(colour)); }

Colour Bitmap::GetPixel(int x, int y) const {
    // Reads outside the bitmap return kInvalidColour, and writes outside it are ignored.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColour;
    return ColourFromPixel(Row(y)[x]);
}

void Bitmap::SetPixel(int x, int y, Colour colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Row(y)[x] = PixelFromColour(colour);
}

Canvas& Bitmap::GetCanvas() {
    if (!canvas_) canvas_ = CreateBitmapCanvas(*this);
    return *canvas_;
}

std::optional<Bitmap> Bitmap::LoadBmp(const std::filesystem::path& file) {
    const std::optional<std::string> bytes = ReadFile(file);
    if (!bytes) {
        DebugLog::Log().Format("Bitmap::LoadBmp: cannot read %s", file.c_str());
        return std::nullopt;
    }
    std::string error;
    std::optional<Bitmap> bitmap = DecodeBmp(*bytes, &error);
    if (!bitmap) DebugLog::Log().Format("Bitmap::LoadBmp: %s: %s", file.c_str(), error.c_str());
    return bitmap;
}

bool Bitmap::SavePngCairo(const std::filesystem::path& file) const {
    if (IsEmpty()) {
        DebugLog::Log().Format("Bitmap::SavePngCairo: %s: empty bitmap", file.c_str());
        return false;
    }
    // cairo reads the pixels only; the cast does not lead to a write.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels_.data())), CAIRO_FORMAT_RGB24, width_, height_,
        width_ * 4);
    const cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
    // The surface is destroyed before the status is checked, so it is released on failure too.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        DebugLog::Log().Format("Bitmap::SavePngCairo: %s: %s", file.c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

std::string Bitmap::EncodeBmp24() const {
    // Each BMP row is padded to a multiple of four bytes. For width 5, 15 bytes round up to 16.
    const uint32_t stride = (static_cast<uint32_t>(width_) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(height_);
    std::string out;
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out += "BM";
    // The 14-byte file header plus the 40-byte info header put the pixels at offset 54, so the
    // file size is 54 plus the image size.
    u32(54 + imageSize);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<uint32_t>(width_));
    // A positive height marks the rows as stored bottom-up.
    u32(static_cast<uint32_t>(height_));
    u16(1);
    u16(24);
    // Compression 0 means uncompressed.
    u32(0);
    u32(imageSize);
    // Horizontal and vertical resolution fields, in pixels per metre.
    u32(3780);
    u32(3780);
    // No palette entries and no "important colours" count.
    u32(0);
    u32(0);
    // Rows are written last to first. Each pixel is written as its blue, green and red bytes,
    // taken from the low byte up.
    for (int y = height_ - 1; y >= 0; --y) {
        const uint32_t* row = Row(y);
        for (int x = 0; x < width_; ++x) {
            out.push_back(static_cast<char>(row[x] & 0xFF));
            out.push_back(static_cast<char>((row[x] >> 8) & 0xFF));
            out.push_back(static_cast<char>((row[x] >> 16) & 0xFF));
        }
        for (uint32_t pad = static_cast<uint32_t>(width_) * 3; pad < stride; ++pad) out.push_back('\0');
    }
    return out;
}

}  // namespace trelvo::platform
