// PNG files of bitmaps through libpng. Frames are written often (a headless run writes one per
// simulated second), so the encoder runs at its fastest setting: no row filter, the fastest
// deflate level and run-length matches only; map frames with large even areas still come out
// small. The pixels are the
// same as at any other setting.
#include "foundation/DebugLog.hpp"
#include "platform/Bitmap.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace trelvo::platform {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

struct PngError {
    std::jmp_buf jump;
    char text[200] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    std::longjmp(error->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything the non-local return could skip lives outside this function, so no destructor is
// left out; the caller closes the file.
bool WritePng(std::FILE* file, const Bitmap& bitmap, PngError& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(error.jump)) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!error.text[0]) std::snprintf(error.text, sizeof error.text, "out of memory");
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width()), static_cast<png_uint_32>(bitmap.Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    // Matches of runs only: about twice as fast again on chart frames, for files about a third
    // larger.
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    // The rows are handed over as they are: pixel words are blue, green, red and an unused
    // byte in memory, which libpng reorders and drops.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < bitmap.Height(); ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(bitmap.Row(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool Bitmap::SavePng(const std::filesystem::path& file) const {
    if (IsEmpty()) {
        DebugLog::Log().Format("Bitmap::SavePng: %s: empty bitmap", file.c_str());
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
    if (!out) {
        DebugLog::Log().Format("Bitmap::SavePng: %s: cannot create the file", file.c_str());
        return false;
    }
    PngError error;
    const bool written = WritePng(out.get(), *this, error);
    const bool closed = std::fclose(out.release()) == 0;
    if (!written || !closed) {
        DebugLog::Log().Format("Bitmap::SavePng: %s: %s", file.c_str(), written ? "write error" : error.text);
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return false;
    }
    return true;
}

std::optional<Bitmap> Bitmap::LoadPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        DebugLog::Log().Format("Bitmap::LoadPng: %s: %s", file.c_str(), image.message);
        return std::nullopt;
    }
    // Blue, green, red, alpha in memory: the pixel word with the alpha in the unused byte.
    image.format = PNG_FORMAT_BGRA;
    Bitmap bitmap;
    if (!bitmap.CreateForOverwrite(static_cast<int>(image.width), static_cast<int>(image.height))) {
        png_image_free(&image);
        DebugLog::Log().Format("Bitmap::LoadPng: %s: unusable size %ux%u", file.c_str(), image.width, image.height);
        return std::nullopt;
    }
    if (!png_image_finish_read(&image, nullptr, bitmap.Data(), bitmap.Width() * 4, nullptr)) {
        DebugLog::Log().Format("Bitmap::LoadPng: %s: %s", file.c_str(), image.message);
        return std::nullopt;
    }
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) row[x] &= 0x00FFFFFF;
    }
    return bitmap;
}

}  // namespace trelvo::platform
