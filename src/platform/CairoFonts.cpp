/*
 * Turns font requests into cairo faces through fontconfig, and rewrites text so cairo only gets
 * valid UTF-8. LookUpFontFace builds a fontconfig pattern and matches it, then wraps the match in
 * a cairo face, falling back to cairo's toy sans-serif face. It measures that face with
 * MeasureCellPerEm and stores the result for the life of the process, keyed by family, weight and
 * slant under one mutex. SanitiseUtf8 shares no state with the cache.
 */
#include "platform/CairoFonts.hpp"

#include "foundation/DebugLog.hpp"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

namespace trelvo::platform::detail {

namespace {

struct Key {
    std::string family;
    int weight;
    bool italic;
    // Compares the three fields in order, so std::map can sort keys by family, then weight, then
    // slant.
    bool operator<(const Key& o) const {
        return std::tie(family, weight, italic) < std::tie(o.family, o.weight, o.italic);
    }
};

std::mutex cacheLock;
std::map<Key, FontFace>& Cache() {
    // The map is allocated once and never freed, so the faces it holds are never released.
    static auto* cache = new std::map<Key, FontFace>();
    return *cache;
}

double MeasureCellPerEm(cairo_font_face_t* face) {
    cairo_matrix_t size, identity;
    // Measuring at size 100 and dividing by 100 gives the cell height per unit of size, e.g.
    // ascent 92.8 plus descent 23.6 gives 1.164. Metric hinting is off so the extents are not
    // rounded to whole pixels.
    cairo_matrix_init_scale(&size, 100.0, 100.0);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_extents_t extents{};
    cairo_scaled_font_extents(scaled, &extents);
    const bool ok = cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS;
    cairo_scaled_font_destroy(scaled);
    cairo_font_options_destroy(options);
    const double cell = (extents.ascent + extents.descent) / 100.0;
    // A failed scaled font, or a ratio outside 0.1..10, gives 1.0.
    return ok && cell > 0.1 && cell < 10.0 ? cell : 1.0;
}

}  // namespace

FontFace LookUpFontFace(const std::string& family, int weight, bool italic) {
    // The lock is held across the whole fontconfig match, so concurrent requests for one key
    // create only one face.
    std::lock_guard<std::mutex> guard(cacheLock);
    const Key key{family, weight, italic};
    auto it = Cache().find(key);
    if (it != Cache().end()) return it->second;

    FontFace result;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // A second family is added so fontconfig prefers DejaVu Sans when the requested family is not
    // installed.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    // A weight below 1 counts as 400. FcWeightFromOpenType maps the 100..900 scale onto
    // fontconfig's.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight < 1 ? 400 : weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The substitutions must fill in defaults before FcFontMatch reads the pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult matchResult = FcResultNoMatch;
    FcPattern* matched = FcFontMatch(nullptr, pattern, &matchResult);
    FcPatternDestroy(pattern);
    if (matched) {
        result.face = cairo_ft_font_face_create_for_pattern(matched);
        FcPatternDestroy(matched);  // the face keeps its own reference
    }
    if (!result.face || cairo_font_face_status(result.face) != CAIRO_STATUS_SUCCESS) {
        DebugLog::Log().Format("LookUpFontFace: no font for \"%s\", using cairo's default", family.c_str());
        if (result.face) cairo_font_face_destroy(result.face);
        result.face = cairo_toy_font_face_create("sans-serif", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                                 weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }
    result.cellPerEm = MeasureCellPerEm(result.face);
    // Fallback faces are cached too, so the warning is logged once per key.
    Cache().emplace(key, result);
    return result;
}

std::string SanitiseUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        int length = 0;
        uint32_t min = 0;
        // Continuation bytes and lead bytes 0xF8..0xFF match none of these patterns, so length
        // stays 0 and the byte becomes '?'.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            min = 0x10000;
        }
        bool valid = length > 0 && i + static_cast<size_t>(length) <= n;
        // 0x7F >> length keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3
        // bytes, 0x07 for 4 bytes.
        uint32_t code = length > 0 ? (c & (0x7F >> length)) : 0;
        for (int k = 1; valid && k < length; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (cc & 0x3F);
        }
        // This rejects overlong forms, values past U+10FFFF and surrogates. For example, C0 80
        // decodes to 0, which is below 0x80.
        if (valid && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (valid) {
            out.append(text.substr(i, static_cast<size_t>(length)));
            i += static_cast<size_t>(length);
        } else {
            // Only the lead byte is replaced, so each following stray byte is checked again and
            // becomes its own '?'.
            out.push_back('?');
            ++i;
        }
    }
    return out;
}

}  // namespace trelvo::platform::detail

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps parts of its parsed configuration in blocks it no longer points to; those
// one-time allocations are not ours to free. Every program that draws text links this file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
