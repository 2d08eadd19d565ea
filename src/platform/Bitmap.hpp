#pragma once
// A 32-bit image in memory: the off-screen frame, chart tiles, button and symbol pictures. It is
// also a drawing target (GetCanvas). Pixels are stored as native 32-bit words 0x00RRGGBB (bytes
// blue, green, red, unused in memory, like a 32-bit device-independent bitmap); the Colour type
// of the canvas is 0x00BBGGRR, so convert with PixelFromColour / ColourFromPixel when touching
// rows directly.
#include "platform/Canvas.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvo::platform {

constexpr uint32_t PixelFromColour(Colour c) {
    return (static_cast<uint32_t>(RedOf(c)) << 16) | (static_cast<uint32_t>(GreenOf(c)) << 8) | BlueOf(c);
}
constexpr Colour ColourFromPixel(uint32_t pixel) {
    return Rgb(static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel));
}

// Largest accepted image side, so a corrupt header cannot ask for gigabytes.
constexpr int kMaxBitmapSide = 16384;

class Bitmap {
public:
    Bitmap();
    // width x height, every pixel `fill`. Sides outside 1..kMaxBitmapSide give an empty bitmap.
    Bitmap(int width, int height, Colour fill = colours::kWhite);
    ~Bitmap();
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    Bitmap Clone() const;

    // (Re)creates the pixels with every pixel `fill`; false (and empty) for sizes outside
    // 1..kMaxBitmapSide. A canvas obtained before stays valid only when the size is unchanged.
    bool Create(int width, int height, Colour fill = colours::kWhite);
    // Like Create, but the pixels are left as they come from the allocator: for decoders that
    // write every pixel anyway, where filling first would cost a whole extra pass.
    bool CreateForOverwrite(int width, int height);
    void Fill(Colour colour);

    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    Size GetSize() const { return {width_, height_}; }
    Rect Bounds() const { return {0, 0, width_, height_}; }
    // Pixels per row (rows are contiguous; no padding).
    int Stride() const { return width_; }

    // kInvalidColour outside.
    Colour GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Colour colour);
    uint32_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    const uint32_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    uint32_t* Data() { return pixels_.data(); }
    const uint32_t* Data() const { return pixels_.data(); }

    // The bitmap's own canvas, created on first use; its dpi and antialiasing can be set.
    Canvas& GetCanvas();

    // BMP files of 1, 4, 8 (palette), 16 (5-5-5), 24 and 32 bits per pixel, uncompressed,
    // bottom-up or top-down. Malformed or truncated data gives nullopt and a log line.
    static std::optional<Bitmap> LoadBmp(const std::filesystem::path& file);
    static std::optional<Bitmap> DecodeBmp(std::string_view bytes, std::string* error = nullptr);

    // An 8-bit RGB PNG at the encoder's fastest setting; false (and a log line, and no file)
    // when the file cannot be written.
    bool SavePng(const std::filesystem::path& file) const;
    // The same pixels through cairo's writer at its default compression: the earlier frame
    // writer, kept as the reference of the PNG benchmark and tests.
    bool SavePngCairo(const std::filesystem::path& file) const;
    // A PNG file of any kind, as 32-bit pixels (alpha dropped); nullopt and a log line when it
    // cannot be read.
    static std::optional<Bitmap> LoadPng(const std::filesystem::path& file);
    // A 24-bit bottom-up BMP, for tests and tools that make fixtures.
    std::string EncodeBmp24() const;

private:
    int width_ = 0;
    int height_ = 0;
    // Growing the vector leaves new pixels uninitialised; every public way of sizing it fills
    // them except CreateForOverwrite.
    template <typename T>
    struct DefaultInitAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = DefaultInitAllocator<U>;
        };
        using std::allocator<T>::allocator;
        template <typename U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    bool Resize(int width, int height);
    std::vector<uint32_t, DefaultInitAllocator<uint32_t>> pixels_;
    std::unique_ptr<Canvas> canvas_;
};

}  // namespace trelvo::platform
