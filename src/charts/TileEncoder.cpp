/*
 * Turns TileImages into encoded bytes held in a std::string: baseline JPEG through libjpeg, in
 * colour or as a single gray component, and whole BMP files at 8, 24 or 32 bits. Both JPEG entry
 * points go through EncodeWith, which passes the image to Compress and copies libjpeg's memory
 * buffer into the result. Fatal libjpeg errors jump back into Compress instead of ending the
 * process. An empty image, an unsupported option or any failure gives nullopt, never partial
 * bytes.
 */
#include "charts/TileEncoder.hpp"

#include <csetjmp>
#include <cstdlib>
#include <map>
#include <vector>

#include <jpeglib.h>

#include "charts/ByteIo.hpp"

namespace trelvo {

namespace {

// pub must be the first member: cinfo->err points at it, and EncodeErrorExit casts that pointer
// back to the whole struct to reach the jump buffer.
struct EncodeError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Replaces libjpeg's default exit on a fatal error with a jump to the setjmp in Compress, which
// destroys the compressor and returns false.
void EncodeErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<EncodeError*>(cinfo->err)->jump, 1);
}

bool Compress(const TileImage& image, int quality, bool gray, unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct cinfo;
    EncodeError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = EncodeErrorExit;
    // Volatile so that the value set after setjmp is still seen after a longjmp, and a struct that
    // was never created is not destroyed.
    volatile bool created = false;
    std::vector<uint8_t> line(size_t(image.Width()) * 3);
    if (setjmp(err.jump)) {
        if (created) jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    created = true;
    // libjpeg allocates and grows *buffer itself, and it may hold memory even after a failure, so
    // EncodeWith frees it in every case.
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(image.Width());
    cinfo.image_height = JDIMENSION(image.Height());
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Setting full-resolution luma sampling next to the default chroma sampling gives 4:4:4
    // instead of 4:2:0.
    if (!gray && quality >= 90) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* src = image.Row(int(cinfo.next_scanline));
        for (int x = 0; x < image.Width(); ++x) {
            const uint32_t v = src[x];
            const unsigned r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
            if (gray) {
                // Integer luma with rounding: pure red gives (255*299 + 500) / 1000 = 76.
                line[size_t(x)] = uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
            } else {
                line[size_t(x) * 3] = uint8_t(r);
                line[size_t(x) * 3 + 1] = uint8_t(g);
                line[size_t(x) * 3 + 2] = uint8_t(b);
            }
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

std::optional<std::string> EncodeWith(const TileImage& image, int quality, bool gray) {
    if (image.Width() <= 0 || image.Height() <= 0) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(image, quality, gray, &buffer, &size);
    std::optional<std::string> out;
    // A null buffer still yields nullopt, even when Compress reported success.
    if (ok && buffer) out = std::string(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace

std::optional<std::string> EncodeJpeg(const TileImage& image, int quality) { return EncodeWith(image, quality, false); }
std::optional<std::string> EncodeJpegGray(const TileImage& image, int quality) { return EncodeWith(image, quality, true); }

std::optional<std::string> EncodeBmp(const TileImage& image, const BmpOptions& options) {
    if (image.Width() <= 0 || image.Height() <= 0) return std::nullopt;
    const int bits = options.bitCount;
    if (bits != 8 && bits != 24 && bits != 32) return std::nullopt;
    // Maps each distinct colour to its index in order of first appearance; a 257th colour fails
    // the whole encode.
    std::map<uint32_t, uint8_t> palette;
    if (bits == 8) {
        for (int32_t y = 0; y < image.Height(); ++y)
            for (int32_t x = 0; x < image.Width(); ++x) {
                // The top byte is masked off, so pixels that differ only there share one entry.
                const uint32_t c = image.Row(y)[x] & 0xffffffu;
                if (!palette.count(c)) {
                    if (palette.size() == 256) return std::nullopt;
                    palette.emplace(c, uint8_t(palette.size()));
                }
            }
    }
    // Rows are padded to a multiple of four bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 =
    // 16.
    const uint32_t stride = ((uint32_t(image.Width()) * bits + 31) / 32) * 4;
    const uint32_t paletteBytes = bits == 8 ? uint32_t(palette.size()) * 4 : 0;
    const uint32_t offBits = 14 + 40 + paletteBytes;
    const uint32_t imageSize = stride * uint32_t(image.Height());
    // The string starts zero-filled, so header fields not written below, such as compression, stay
    // zero.
    std::string out(offBits + imageSize, '\0');
    auto* d = reinterpret_cast<uint8_t*>(out.data());
    d[0] = 'B';
    d[1] = 'M';
    PutU32(d + 2, uint32_t(out.size()));
    PutU32(d + 10, offBits);
    PutU32(d + 14, 40);
    PutI32(d + 18, image.Width());
    PutI32(d + 22, options.topDown ? -image.Height() : image.Height());
    PutU16(d + 26, 1);
    PutU16(d + 28, uint16_t(bits));
    PutU32(d + 34, imageSize);
    PutI32(d + 38, 3780);
    PutI32(d + 42, 3780);
    PutU32(d + 46, uint32_t(palette.size()));
    // Entries go out in the map's colour order but land at their stored index, as blue, green, red
    // and a zero byte.
    for (const auto& [c, i] : palette) {
        uint8_t* q = d + 54 + size_t(i) * 4;
        q[0] = uint8_t(c);
        q[1] = uint8_t(c >> 8);
        q[2] = uint8_t(c >> 16);
    }
    for (int32_t y = 0; y < image.Height(); ++y) {
        // Bottom-up files store the last image row first; top-down files, flagged by the negative
        // height, keep image order.
        const int32_t fileRow = options.topDown ? y : image.Height() - 1 - y;
        uint8_t* dst = d + offBits + size_t(fileRow) * stride;
        const uint32_t* src = image.Row(y);
        for (int32_t x = 0; x < image.Width(); ++x) {
            const uint32_t c = src[x] & 0xffffffu;
            if (bits == 8) {
                dst[x] = palette.at(c);
            } else {
                // 32-bit pixels use the 24-bit byte order and leave the fourth byte zero.
                uint8_t* q = dst + size_t(x) * (bits / 8);
                q[0] = uint8_t(c);
                q[1] = uint8_t(c >> 8);
                q[2] = uint8_t(c >> 16);
            }
        }
    }
    return out;
}

}  // namespace trelvo
