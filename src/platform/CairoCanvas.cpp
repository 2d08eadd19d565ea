// The cairo back end of Canvas, drawing into a Bitmap's pixels (CAIRO_FORMAT_RGB24 over the
// bitmap's own memory). Shapes drawn with Copy go straight through cairo; And/Or/Xor shapes are
// rendered by cairo into an alpha mask and the operation is applied to the covered pixels, since
// cairo has no bitwise operators. Blits, fills and pixel access work on the pixels directly so
// that they are exact.
#include "platform/Bitmap.hpp"
#include "platform/CairoFonts.hpp"
#include "platform/Canvas.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace trelvo::platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Pixel height used by SelectFont when the font's height is 0.
constexpr int kDefaultFontHeight = 13;

// Applies a raster operation to one pixel; Paint uses it for the And, Or and Xor shapes it masks.
uint32_t Combine(uint32_t dest, uint32_t src, RasterOp op) {
    switch (op) {
        case RasterOp::Copy: return src;
        case RasterOp::And: return dest & src;
        case RasterOp::Or: return dest | src;
        case RasterOp::Xor: return dest ^ src;
    }
    return src;
}

// Row loops with the raster operation chosen once per row; plain word loops the compiler turns
// into vector code.
void CombineRow(uint32_t* dst, uint32_t value, size_t n, RasterOp op) {
    switch (op) {
        case RasterOp::Copy: std::fill_n(dst, n, value); break;
        case RasterOp::And: for (size_t i = 0; i < n; ++i) dst[i] &= value; break;
        case RasterOp::Or: for (size_t i = 0; i < n; ++i) dst[i] |= value; break;
        case RasterOp::Xor: for (size_t i = 0; i < n; ++i) dst[i] ^= value; break;
    }
}

// __restrict promises that dst and src do not overlap; Blit copies overlapping parts of the same
// bitmap through a temporary so this promise holds.
void BlitRow(uint32_t* __restrict dst, const uint32_t* __restrict src, size_t n, RasterOp op) {
    switch (op) {
        case RasterOp::Copy: std::memcpy(dst, src, n * 4); break;
        case RasterOp::And: for (size_t i = 0; i < n; ++i) dst[i] &= src[i]; break;
        case RasterOp::Or: for (size_t i = 0; i < n; ++i) dst[i] |= src[i]; break;
        case RasterOp::Xor: for (size_t i = 0; i < n; ++i) dst[i] ^= src[i]; break;
    }
}

// Stretched pixels drop the source's unused byte, so a colour key compares the colour only.
constexpr uint32_t kColourBits = 0x00FFFFFF;

// cols holds the source column for each destination pixel; with a key, source pixels of the key
// colour leave the destination as it was, and op is not used.
void StretchRow(uint32_t* __restrict dst, const uint32_t* __restrict src, const uint32_t* __restrict cols, size_t n,
                RasterOp op, bool keyed, uint32_t key, bool sameWidth) {
    if (sameWidth) {
        // One source column per destination column: no look-up, and vector code.
        src += cols[0];
        if (keyed) {
            for (size_t i = 0; i < n; ++i) {
                const uint32_t s = src[i] & kColourBits;
                dst[i] = s == key ? dst[i] : s;
            }
            return;
        }
        switch (op) {
            case RasterOp::Copy: for (size_t i = 0; i < n; ++i) dst[i] = src[i] & kColourBits; break;
            case RasterOp::And: for (size_t i = 0; i < n; ++i) dst[i] &= src[i] & kColourBits; break;
            case RasterOp::Or: for (size_t i = 0; i < n; ++i) dst[i] |= src[i] & kColourBits; break;
            case RasterOp::Xor: for (size_t i = 0; i < n; ++i) dst[i] ^= src[i] & kColourBits; break;
        }
        return;
    }
    if (keyed) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t s = src[cols[i]] & kColourBits;
            dst[i] = s == key ? dst[i] : s;
        }
        return;
    }
    switch (op) {
        case RasterOp::Copy: for (size_t i = 0; i < n; ++i) dst[i] = src[cols[i]] & kColourBits; break;
        case RasterOp::And: for (size_t i = 0; i < n; ++i) dst[i] &= src[cols[i]] & kColourBits; break;
        case RasterOp::Or: for (size_t i = 0; i < n; ++i) dst[i] |= src[cols[i]] & kColourBits; break;
        case RasterOp::Xor: for (size_t i = 0; i < n; ++i) dst[i] ^= src[cols[i]] & kColourBits; break;
    }
}

// dest blended towards `value` by coverage/255 (only used with antialiasing on).
uint32_t Blend(uint32_t dest, uint32_t value, unsigned coverage) {
    // Full coverage gives value exactly; otherwise the three colour bytes are mixed separately and
    // the top byte is 0. d = 0, v = 255, coverage 128: (32640 + 127) / 255 = 128.
    if (coverage >= 255) return value;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned d = (dest >> shift) & 0xFF;
        const unsigned v = (value >> shift) & 0xFF;
        const unsigned c = (d * (255 - coverage) + v * coverage + 127) / 255;
        out |= c << shift;
    }
    return out;
}

// cairo takes channels as 0..1 doubles.
void SetSource(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

struct TextLine {
    std::string text;
    // Advance width in pixels, used for alignment, opaque backgrounds and ellipsis checks.
    double width = 0;
};

// Byte length of the UTF-8 sequence starting with c (1 for anything unexpected).
size_t Utf8Length(unsigned char c) {
    // Continuation bytes and invalid lead bytes give 1, so Wrap always moves forward by at least
    // one byte.
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// A Canvas over a Bitmap: the cairo surface wraps the bitmap's memory and is rebuilt when that
// memory or its size changes; direct pixel writes sit between Flush and MarkDirty, so cairo's
// drawing and the direct writes see each other's results.
class CairoCanvas final : public Canvas {
public:
    // If the target is empty, EnsureSurface makes no surface here; each drawing call tries again.
    explicit CairoCanvas(Bitmap& target) : target_(target), antialias_(DefaultAntialias()) {
        state_.font = Font{};
        EnsureSurface();
    }
    ~CairoCanvas() override { ReleaseSurface(); }

    Size TargetSize() const override { return target_.GetSize(); }
    int Dpi() const override { return dpi_; }
    // Zero or negative values fall back to kDefaultDpi.
    void SetDpi(int dpi) override { dpi_ = dpi > 0 ? dpi : kDefaultDpi; }
    void SetAntialias(bool on) override {
        antialias_ = on;
        // With no context yet, EnsureSurface applies the setting when it creates one.
        ApplyAntialias();
    }
    bool Antialias() const override { return antialias_; }

    // Each setter returns the previous value for the caller to put back; cairo reads state_ only
    // when something is drawn.
    Pen SetPen(const Pen& pen) override { return std::exchange(state_.pen, pen); }
    Brush SetBrush(const Brush& brush) override { return std::exchange(state_.brush, brush); }
    Font SetFont(const Font& font) override { return std::exchange(state_.font, font); }
    Colour SetTextColour(Colour c) override { return std::exchange(state_.textColour, c); }
    Colour SetBackgroundColour(Colour c) override { return std::exchange(state_.backgroundColour, c); }
    BackgroundMode SetBackgroundMode(BackgroundMode m) override { return std::exchange(state_.backgroundMode, m); }
    RasterOp SetDrawMode(RasterOp op) override { return std::exchange(state_.drawMode, op); }
    FillRule SetFillRule(FillRule rule) override { return std::exchange(state_.fillRule, rule); }
    unsigned SetTextAlign(unsigned flags) override { return std::exchange(state_.textAlign, flags); }
    const CanvasState& State() const override { return state_; }

    // The clip goes through the setters so the cairo context's clip matches the restored state.
    void Restore(const CanvasState& state) override {
        state_ = state;
        if (state.clipped) SetClipRect(state.clip);
        else ClearClip();
    }

    void SetClipRect(const Rect& clip) override {
        state_.clipped = true;
        state_.clip = clip;
        ApplyClip();
    }
    void ClearClip() override {
        state_.clipped = false;
        state_.clip = Rect{};
        ApplyClip();
    }

    // Only records the position; LineTo draws from it and Segments moves it.
    void MoveTo(Point p) override { state_.current = p; }
    void LineTo(Point p) override {
        const Point from = state_.current;
        state_.current = p;
        DrawShape([&](cairo_t* cr) {
            // The half-pixel offset puts 1-pixel lines on pixel centres, so they cover one column
            // of pixels instead of two half-covered ones.
            cairo_move_to(cr, from.x + 0.5, from.y + 0.5);
            cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
        }, false);
    }
    void Polyline(std::span<const Point> points) override {
        if (points.size() < 2) return;
        DrawShape([&](cairo_t* cr) {
            cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
            for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        }, false);
    }
    void Segments(std::span<const Point> ends) override {
        if (ends.size() < 2) return;
        // A trailing odd point is ignored: 5 points give count 4, two segments, and the current
        // point becomes ends[3].
        const std::size_t count = ends.size() / 2 * 2;
        state_.current = ends[count - 1];
        // One path of many sub-paths, stroked once: stroke set-up and rasterisation per call
        // are what separate lines cost.
        DrawShape([&](cairo_t* cr) {
            for (std::size_t i = 1; i < count; i += 2) {
                cairo_move_to(cr, ends[i - 1].x + 0.5, ends[i - 1].y + 0.5);
                cairo_line_to(cr, ends[i].x + 0.5, ends[i].y + 0.5);
            }
        }, false);
    }
    void Polygon(std::span<const Point> points) override {
        if (points.size() < 2) return;
        DrawShape([&](cairo_t* cr) {
            cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
            for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
            cairo_close_path(cr);
        }, true);
    }
    void Rectangle(const Rect& r) override {
        if (r.IsEmpty()) return;
        DrawShape([&](cairo_t* cr) {
            // The half-pixel inset and the size reduced by 1 keep the outline inside [left,
            // right): 0..10 is stroked from 0.5 to 9.5, covering columns 0 to 9.
            cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.Width() - 1, r.Height() - 1);
        }, true);
    }
    void RoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) override {
        if (r.IsEmpty()) return;
        const double w = r.Width() - 1, h = r.Height() - 1;
        // Radii are clamped to half the box so opposite corners never cross; zero or negative
        // ellipse sizes give a plain rectangle.
        const double rx = std::clamp(ellipseWidth / 2.0, 0.0, w / 2), ry = std::clamp(ellipseHeight / 2.0, 0.0, h / 2);
        const double x = r.left + 0.5, y = r.top + 0.5;
        DrawShape([&](cairo_t* cr) {
            if (rx <= 0 || ry <= 0) {
                cairo_rectangle(cr, x, y, w, h);
                return;
            }
            // Each corner is drawn as a unit arc in a translated and scaled space to make a
            // quarter ellipse; restore brings back the normal matrix, so the stroke width set
            // later is not scaled.
            auto corner = [&](double cx, double cy, double a1, double a2) {
                cairo_save(cr);
                cairo_translate(cr, cx, cy);
                cairo_scale(cr, rx, ry);
                cairo_arc(cr, 0, 0, 1, a1, a2);
                cairo_restore(cr);
            };
            // A new sub-path keeps the first arc from being joined by a line to a previous point.
            cairo_new_sub_path(cr);
            // Corners are traced top right, bottom right, bottom left and top left, with angles
            // increasing downward in cairo's y-down space.
            corner(x + w - rx, y + ry, -kPi / 2, 0);
            corner(x + w - rx, y + h - ry, 0, kPi / 2);
            corner(x + rx, y + h - ry, kPi / 2, kPi);
            corner(x + rx, y + ry, kPi, 3 * kPi / 2);
            cairo_close_path(cr);
        }, true);
    }
    void Ellipse(const Rect& r) override {
        if (r.IsEmpty()) return;
        // A 1-pixel-wide rectangle gives rx = 0, which takes the degenerate branch below.
        const double rx = (r.Width() - 1) / 2.0, ry = (r.Height() - 1) / 2.0;
        const double cx = r.left + 0.5 + rx, cy = r.top + 0.5 + ry;
        DrawShape([&](cairo_t* cr) {
            cairo_new_sub_path(cr);
            if (rx <= 0 || ry <= 0) {
                cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, std::max(rx * 2, 0.0), std::max(ry * 2, 0.0));
                return;
            }
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
            cairo_restore(cr);
            cairo_close_path(cr);
        }, true);
    }

    void FillRect(const Rect& r, Colour colour, RasterOp op) override {
        // Bypasses cairo so the raster operation is exact; ClipArea keeps every row and column
        // inside the bitmap.
        const Rect area = r.Intersect(ClipArea());
        if (area.IsEmpty()) return;
        // Flush first so pending cairo drawing reaches memory; MarkDirty afterwards tells cairo
        // the memory changed.
        Flush();
        const uint32_t src = PixelFromColour(colour);
        const size_t n = static_cast<size_t>(area.Width());
        for (int y = area.top; y < area.bottom; ++y) CombineRow(target_.Row(y) + area.left, src, n, op);
        MarkDirty();
    }

    void Draw3dRect(const Rect& r, Colour topLeft, Colour bottomRight) override {
        if (r.IsEmpty()) return;
        // The top and left edges stop one pixel short, so the bottom-right colour, drawn last,
        // owns the top-right and bottom-left corners.
        FillRect({r.left, r.top, r.right - 1, r.top + 1}, topLeft, RasterOp::Copy);
        FillRect({r.left, r.top, r.left + 1, r.bottom - 1}, topLeft, RasterOp::Copy);
        FillRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight, RasterOp::Copy);
        FillRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight, RasterOp::Copy);
    }

    void SetPixel(Point p, Colour colour) override {
        // Points outside the clip are ignored.
        if (!ClipArea().Contains(p)) return;
        Flush();
        target_.Row(p.y)[p.x] = PixelFromColour(colour);
        MarkDirty();
    }
    Colour GetPixel(Point p) const override {
        // Points outside the bitmap give kInvalidColour; the surface is flushed so pending cairo
        // drawing is what gets read.
        if (!target_.Bounds().Contains(p)) return kInvalidColour;
        if (surface_) cairo_surface_flush(surface_);
        return ColourFromPixel(target_.Row(p.y)[p.x]);
    }

    // --- text ------------------------------------------------------------------------------------
    void TextOut(Point p, std::string_view utf8) override {
        if (!EnsureSurface()) return;
        // The text goes through detail::SanitiseUtf8 before cairo sees it.
        const std::string text = detail::SanitiseUtf8(utf8);
        SelectFont();
        cairo_font_extents_t fe;
        cairo_font_extents(cr_, &fe);
        const double width = Advance(text);
        double dx = 0, dy = fe.ascent;
        // The horizontal alignment is in bits 0x06 and the vertical in bits 0x18; the default dy =
        // ascent makes p the top of the text.
        const unsigned h = state_.textAlign & 0x06, v = state_.textAlign & 0x18;
        if (h == textalign::kCentre) dx = -width / 2;
        else if (h == textalign::kRight) dx = -width;
        if (v == textalign::kBaseline) dy = 0;
        else if (v == textalign::kBottom) dy = -fe.descent;
        cairo_save(cr_);
        cairo_translate(cr_, p.x, p.y);
        // Escapement is in tenths of a degree; it is negated because positive cairo rotation turns
        // clockwise in y-down space, so 900 gives -pi/2, and the text turns about p.
        if (state_.font.escapement != 0) cairo_rotate(cr_, -state_.font.escapement / 10.0 * kPi / 180.0);
        if (state_.backgroundMode == BackgroundMode::Opaque) {
            SetSource(cr_, state_.backgroundColour);
            // The opaque background covers the advance width and ascent plus descent, in the
            // rotated frame.
            cairo_rectangle(cr_, dx, dy - fe.ascent, width, fe.ascent + fe.descent);
            cairo_fill(cr_);
        }
        SetSource(cr_, state_.textColour);
        cairo_move_to(cr_, dx, dy);
        cairo_show_text(cr_, text.c_str());
        cairo_restore(cr_);
        CheckContext();
    }

    // Lays the text out to the width of r, aligns the block and each line in r, and returns the
    // block's height, which can exceed r.
    int DrawText(std::string_view utf8, const Rect& r, unsigned format) override {
        if (!EnsureSurface()) return 0;
        SelectFont();
        const std::vector<TextLine> lines = Layout(detail::SanitiseUtf8(utf8), r.Width(), format);
        cairo_font_extents_t fe;
        cairo_font_extents(cr_, &fe);
        const int lineHeight = LineHeightOfSelected();
        const int blockHeight = lineHeight * static_cast<int>(lines.size());
        int y = r.top;
        // kBottom is tested before kVCentre, so it wins when both are set; a block taller than r
        // starts above r.top.
        if (format & text::kBottom) y = r.bottom - blockHeight;
        else if (format & text::kVCentre) y = r.top + (r.Height() - blockHeight) / 2;

        cairo_save(cr_);
        // The clip is set inside save and restore, so the canvas clip returns afterwards.
        if (!(format & text::kNoClip)) {
            cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
            cairo_clip(cr_);
        }
        for (const TextLine& line : lines) {
            double x = r.left;
            if (format & text::kRight) x = r.right - line.width;
            else if (format & text::kCentre) x = r.left + (r.Width() - line.width) / 2.0;
            // Lines start on whole pixels; the baseline is the rounded ascent below the line's
            // top.
            x = std::floor(x);
            if (state_.backgroundMode == BackgroundMode::Opaque && !line.text.empty()) {
                SetSource(cr_, state_.backgroundColour);
                cairo_rectangle(cr_, x, y, std::ceil(line.width), lineHeight);
                cairo_fill(cr_);
            }
            SetSource(cr_, state_.textColour);
            cairo_move_to(cr_, x, y + std::round(fe.ascent));
            cairo_show_text(cr_, line.text.c_str());
            y += lineHeight;
        }
        cairo_restore(cr_);
        CheckContext();
        return blockHeight;
    }

    Size TextExtent(std::string_view utf8) override {
        if (!EnsureSurface()) return {};
        SelectFont();
        const std::string text = detail::SanitiseUtf8(utf8);
        // Width is rounded up; height is always one line.
        return {static_cast<int>(std::ceil(Advance(text))), LineHeightOfSelected()};
    }

    Size MeasureText(std::string_view utf8, int width, unsigned format) override {
        if (!EnsureSurface()) return {};
        SelectFont();
        // Uses the same Layout as DrawText, so the measured size matches the drawn one.
        const std::vector<TextLine> lines = Layout(detail::SanitiseUtf8(utf8), width, format);
        double widest = 0;
        for (const TextLine& line : lines) widest = std::max(widest, line.width);
        return {static_cast<int>(std::ceil(widest)), LineHeightOfSelected() * static_cast<int>(lines.size())};
    }

    int LineHeight() override {
        if (!EnsureSurface()) return 0;
        SelectFont();
        return LineHeightOfSelected();
    }

    // --- blits ---------------------------------------------------------------------------------
    using Canvas::Blit;
    void Blit(const Rect& dest, const Bitmap& source, Point origin, RasterOp op) override {
        if (source.IsEmpty()) return;
        // Clipped once: to the target's clip and to the part of dest the source covers.
        const Rect covered = Rect::FromSize(dest.left - origin.x, dest.top - origin.y, source.Width(), source.Height());
        const Rect area = dest.Intersect(ClipArea()).Intersect(covered);
        if (area.IsEmpty()) return;
        Flush();
        // Source coordinates of the clipped area's top-left pixel.
        const int sx = origin.x + (area.left - dest.left);
        const int sy = origin.y + (area.top - dest.top);
        const size_t n = static_cast<size_t>(area.Width());
        // Only the same bitmap can overlap; the source rectangle (sx, sy and the area's size) is
        // tested against the area.
        if (&source == &target_ && (sy < area.bottom && area.top < sy + area.Height()) &&
            (sx < area.right && area.left < sx + area.Width())) {
            // Source and destination overlap in the same bitmap: read the source before it is
            // overwritten, as a screen-to-screen copy does.
            Bitmap copy(area.Width(), area.Height());
            for (int y = 0; y < area.Height(); ++y) std::memcpy(copy.Row(y), source.Row(sy + y) + sx, n * 4);
            for (int y = area.top; y < area.bottom; ++y) BlitRow(target_.Row(y) + area.left, copy.Row(y - area.top), n, op);
        } else {
            for (int y = area.top; y < area.bottom; ++y) {
                int l = area.left, r = area.right;
                // LimitRow narrows each row to the columns LimitBitmapRows allows, or skips the
                // row.
                if (!LimitRow(y, l, r)) continue;
                BlitRow(target_.Row(y) + l, source.Row(sy + (y - area.top)) + sx + (l - area.left),
                        static_cast<size_t>(r - l), op);
            }
        }
        MarkDirty();
    }

    // Spans are stored per row from top; an empty list lifts every limit.
    void LimitBitmapRows(int top, std::span<const RowSpan> spans) override {
        rowsTop_ = top;
        rows_.assign(spans.begin(), spans.end());
    }

    void StretchBlit(const Rect& dest, const Bitmap& source, const Rect& sourceRect, RasterOp op) override {
        Stretch(dest, source, sourceRect, op, false, 0);
    }

    void TransparentBlit(const Rect& dest, const Bitmap& source, const Rect& sourceRect, Colour transparent) override {
        // The key is converted once; StretchRow compares it with the masked colour bits of each
        // source pixel.
        Stretch(dest, source, sourceRect, RasterOp::Copy, true, PixelFromColour(transparent));
    }

private:
    // Always lies within the bitmap's bounds, so rows and columns taken from it can be indexed.
    Rect ClipArea() const {
        const Rect all = target_.Bounds();
        return state_.clipped ? state_.clip.Intersect(all) : all;
    }

    // Narrows [l, r) of row y to the columns LimitBitmapRows says are read; false when none.
    bool LimitRow(int y, int& l, int& r) const {
        if (rows_.empty()) return l < r;
        // Rows outside the list of spans are skipped entirely.
        if (y < rowsTop_ || y - rowsTop_ >= static_cast<int>(rows_.size())) return false;
        const RowSpan& span = rows_[static_cast<size_t>(y - rowsTop_)];
        l = std::max(l, span.left);
        r = std::min(r, span.right);
        return l < r;
    }

    bool EnsureSurface() {
        if (target_.IsEmpty()) {
            ReleaseSurface();
            return false;
        }
        // A surface is kept only while it still matches the bitmap's memory and size.
        if (surface_ && surfaceData_ == target_.Data() && surfaceSize_ == target_.GetSize()) return true;
        ReleaseSurface();
        // A new context loses the antialias setting and the clip, so both are applied again below.
        surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target_.Data()),
                                                       CAIRO_FORMAT_RGB24, target_.Width(), target_.Height(),
                                                       target_.Width() * 4);
        surfaceData_ = target_.Data();
        surfaceSize_ = target_.GetSize();
        cr_ = cairo_create(surface_);
        fontOptions_ = cairo_font_options_create();
        ApplyAntialias();
        ApplyClip();
        return true;
    }

    // The context is destroyed before the surface it draws to; clearing surfaceData_ makes the
    // next EnsureSurface build a new surface.
    void ReleaseSurface() {
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
        if (fontOptions_) cairo_font_options_destroy(fontOptions_);
        cr_ = nullptr;
        surface_ = nullptr;
        fontOptions_ = nullptr;
        surfaceData_ = nullptr;
    }

    // A context in an error state refuses all further drawing; start a new one.
    void CheckContext() {
        // After the rebuild, EnsureSurface has set up antialias and clip again; fonts are selected
        // on each call, so nothing else is lost.
        if (cr_ && cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
            ReleaseSurface();
            EnsureSurface();
        }
    }

    void ApplyAntialias() {
        if (!cr_) return;
        // Turning antialias off gives hard-edged shapes and unsmoothed glyphs.
        cairo_set_antialias(cr_, antialias_ ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_antialias(fontOptions_, antialias_ ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(fontOptions_, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(fontOptions_, CAIRO_HINT_METRICS_ON);
        cairo_set_font_options(cr_, fontOptions_);
    }

    void ApplyClip() {
        if (!cr_) return;
        // The reset comes first because cairo_clip intersects with the existing clip, so clips
        // would otherwise pile up.
        cairo_reset_clip(cr_);
        if (state_.clipped) {
            const Rect c = ClipArea();
            cairo_rectangle(cr_, c.left, c.top, c.Width(), c.Height());
            cairo_clip(cr_);
        }
    }

    // cairo finishes its pending drawing into memory before the pixels are read or written
    // directly.
    void Flush() {
        EnsureSurface();
        if (surface_) cairo_surface_flush(surface_);
    }
    void MarkDirty() {
        if (surface_) cairo_surface_mark_dirty(surface_);
    }

    void SetupStroke(cairo_t* cr) const {
        const Pen& pen = state_.pen;
        // Widths of 0 or less are drawn 1 pixel wide.
        const double width = std::max(1, pen.width);
        cairo_set_line_width(cr, width);
        const bool wide = pen.width > 1;
        // Wide pens get round caps and joins; 1-pixel lines get butt caps and miter joins.
        cairo_set_line_cap(cr, wide ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, wide ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        std::vector<double> dashes;
        switch (pen.style) {
            // Dash lengths grow with the width: a 2-pixel dashed pen draws 12 on and 6 off.
            case PenStyle::Dash: dashes = {6 * width, 3 * width}; break;
            case PenStyle::Dot: dashes = {1 * width, 2 * width}; break;
            case PenStyle::DashDot: dashes = {6 * width, 2 * width, 1 * width, 2 * width}; break;
            default: break;
        }
        // An empty dash array turns dashing off, so a solid pen clears a dash left by an earlier
        // stroke.
        cairo_set_dash(cr, dashes.empty() ? nullptr : dashes.data(), static_cast<int>(dashes.size()), 0);
    }

    // Fills (brush) and outlines (pen) a path in the current draw mode.
    void DrawShape(const std::function<void(cairo_t*)>& path, bool closed) {
        // The path callback is replayed for each pass because filling and stroking use up the
        // path; the fill comes first so the outline lies on top.
        if (!EnsureSurface()) return;
        cairo_set_fill_rule(cr_, state_.fillRule == FillRule::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        // Only closed shapes are filled; lines and polylines only get the pen.
        const bool fill = closed && !state_.brush.null;
        const bool stroke = state_.pen.style != PenStyle::Null;
        if (fill) Paint(path, true, state_.brush.colour);
        if (stroke) Paint(path, false, state_.pen.colour);
        CheckContext();
    }

    void Paint(const std::function<void(cairo_t*)>& path, bool fill, Colour colour) {
        // Copy mode draws straight through cairo with its own antialiasing.
        if (state_.drawMode == RasterOp::Copy) {
            cairo_new_path(cr_);
            path(cr_);
            SetSource(cr_, colour);
            if (fill) {
                cairo_fill(cr_);
            } else {
                SetupStroke(cr_);
                cairo_stroke(cr_);
            }
            return;
        }
        // Extents of what the path covers, within the clip.
        cairo_new_path(cr_);
        path(cr_);
        double x1, y1, x2, y2;
        if (fill) {
            cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
        } else {
            // The stroke is set up before measuring, so the width and caps count in the extents.
            SetupStroke(cr_);
            cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
        }
        cairo_new_path(cr_);
        // Grown by one pixel on each side to cover antialiased spill, then clipped.
        Rect box{static_cast<int>(std::floor(x1)) - 1, static_cast<int>(std::floor(y1)) - 1,
                 static_cast<int>(std::ceil(x2)) + 1, static_cast<int>(std::ceil(y2)) + 1};
        box = box.Intersect(ClipArea());
        if (box.IsEmpty()) return;

        // An 8-bit alpha mask the size of the box; the translation puts box.left and box.top at
        // the mask's origin.
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, box.Width(), box.Height());
        cairo_t* mc = cairo_create(mask);
        cairo_set_antialias(mc, antialias_ ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        // Same fill rule as the main context, so the mask covers the same pixels.
        cairo_set_fill_rule(mc, cairo_get_fill_rule(cr_));
        cairo_translate(mc, -box.left, -box.top);
        path(mc);
        cairo_set_source_rgba(mc, 0, 0, 0, 1);
        if (fill) {
            cairo_fill(mc);
        } else {
            SetupStroke(mc);
            cairo_stroke(mc);
        }
        cairo_destroy(mc);
        // The mask is flushed before its memory is read.
        cairo_surface_flush(mask);
        const unsigned char* data = cairo_image_surface_get_data(mask);
        const int stride = cairo_image_surface_get_stride(mask);

        Flush();
        const uint32_t src = PixelFromColour(colour);
        for (int y = box.top; y < box.bottom; ++y) {
            const unsigned char* m = data + static_cast<size_t>(y - box.top) * static_cast<size_t>(stride);
            uint32_t* row = target_.Row(y);
            for (int x = box.left; x < box.right; ++x) {
                const unsigned coverage = m[x - box.left];
                if (coverage == 0) continue;
                // Full coverage gives the exact raster operation; partial coverage, which only
                // happens with antialias on, mixes the old pixel with the result.
                row[x] = Blend(row[x], Combine(row[x], src, state_.drawMode), coverage);
            }
        }
        MarkDirty();
        cairo_surface_destroy(mask);
    }

    // Nearest source pixel to each destination pixel's centre: source column sx of destination
    // column x is sourceRect.left + ((2k + 1) * sw) / (2 dw) with k = x - dest.left, and the same
    // for rows. The columns are worked out once per call; a destination row that takes the
    // same source row as the one above it is a copy of that row.
    void Stretch(const Rect& dest, const Bitmap& source, const Rect& sourceRect, RasterOp op, bool keyed, uint32_t key) {
        const int dw = dest.Width(), dh = dest.Height();
        const int sw = sourceRect.Width(), sh = sourceRect.Height();
        if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || source.IsEmpty()) return;
        Rect area = dest.Intersect(ClipArea());
        if (area.IsEmpty()) return;
        // __int128 keeps (2k + 1) * s from overflowing. With sw 2, dw 4 and start 0, k = 0..3 give
        // 0, 0, 1, 1.
        auto sourceIndex = [](int64_t start, int64_t k, int64_t s, int64_t d) {
            return start + static_cast<int64_t>((static_cast<__int128>(2 * k + 1) * s) / (2 * static_cast<__int128>(d)));
        };
        // The mapping never decreases, so the destination columns (and rows) whose source lies
        // inside the bitmap form one run; the rest is left as it is.
        const int64_t w = source.Width(), h = source.Height();
        columns_.clear();
        int firstX = area.right;
        for (int x = area.left; x < area.right; ++x) {
            const int64_t sx = sourceIndex(sourceRect.left, x - dest.left, sw, dw);
            // Columns before the source's left edge are skipped; the first one past its right edge
            // ends the run, since the mapping never decreases.
            if (sx < 0) continue;
            if (sx >= w) break;
            if (columns_.empty()) firstX = x;
            columns_.push_back(static_cast<uint32_t>(sx));
        }
        if (columns_.empty()) return;
        // The area is narrowed to the run, so cols[i] belongs to column area.left + i.
        area.left = firstX;
        area.right = firstX + static_cast<int>(columns_.size());
        const size_t n = columns_.size();
        const uint32_t* cols = columns_.data();
        // True when the columns are consecutive, as at equal widths: 3, 4, 5 gives 5 - 3 == 2.
        const bool sameWidth = cols[n - 1] - cols[0] == n - 1;
        Flush();
        // -1 matches no source row, so the first row is always stretched.
        int64_t previous = -1;
        uint32_t* previousRow = nullptr;
        // A row made from the same source row as the one before is a copy of what that row
        // got (its columns [previousLeft, previousRight)); the rest is stretched.
        int previousLeft = 0, previousRight = 0;
        // Converts bitmap columns l and r into offsets within the row and within cols.
        auto stretch = [&](uint32_t* row, const uint32_t* from, int l, int r) {
            if (l < r)
                StretchRow(row + (l - area.left), from, cols + (l - area.left), static_cast<size_t>(r - l), op, keyed,
                           key, sameWidth);
        };
        for (int y = area.top; y < area.bottom; ++y) {
            const int64_t sy = sourceIndex(sourceRect.top, y - dest.top, sh, dh);
            if (sy < 0) continue;
            if (sy >= h) break;
            int l = area.left, r = area.right;
            if (!LimitRow(y, l, r)) continue;
            uint32_t* row = target_.Row(y) + area.left;
            const uint32_t* from = source.Row(static_cast<int>(sy));
            // Overlap of this row's allowed columns with what the previous row received.
            const int cl = std::max(l, previousLeft), cr = std::min(r, previousRight);
            // Copying is allowed only for plain unkeyed Copy, where a row depends on the source
            // alone; with other operations or a key, the destination's own pixels change the
            // result.
            if (sy == previous && !keyed && op == RasterOp::Copy && cl < cr) {
                std::memcpy(row + (cl - area.left), previousRow + (cl - area.left), static_cast<size_t>(cr - cl) * 4);
                stretch(row, from, l, cl);
                stretch(row, from, cr, r);
            } else {
                stretch(row, from, l, r);
            }
            // Rows skipped by LimitRow leave these values alone, so a later row compares with the
            // last row actually drawn.
            previous = sy;
            previousRow = row;
            previousLeft = l;
            previousRight = r;
        }
        MarkDirty();
    }

    void SelectFont() {
        const Font& f = state_.font;
        const detail::FontFace face = detail::LookUpFontFace(ResolveFontFamily(f.face), f.weight, f.italic);
        double size;
        if (f.pointTenths > 0) {
            // Tenths of a point at dpi_, rounded to whole pixels: 100 tenths at 96 dpi give (9600
            // + 360) / 720 = 13.
            size = static_cast<double>((static_cast<int64_t>(f.pointTenths) * dpi_ + 360) / 720);
        } else if (f.height < 0) {
            // A negative height is the em size in pixels; a positive one is divided by the face's
            // cellPerEm.
            size = -static_cast<double>(f.height);
        } else {
            size = (f.height == 0 ? kDefaultFontHeight : f.height) / face.cellPerEm;
        }
        // Never below 1 pixel.
        if (size < 1) size = 1;
        cairo_set_font_face(cr_, face.face);
        cairo_set_font_size(cr_, size);
    }

    int LineHeightOfSelected() {
        cairo_font_extents_t fe;
        cairo_font_extents(cr_, &fe);
        return static_cast<int>(std::lround(fe.ascent + fe.descent));
    }

    // Uses the advance rather than the ink extent, so spaces, including trailing ones, count.
    double Advance(const std::string& text) {
        if (text.empty()) return 0;
        cairo_text_extents_t te;
        cairo_text_extents(cr_, text.c_str(), &te);
        return te.x_advance;
    }

    std::vector<TextLine> Layout(const std::string& text, int width, unsigned format) {
        std::vector<std::string> paragraphs;
        // In single-line mode, newlines become spaces and carriage returns are removed; otherwise
        // the text splits at each newline with a trailing carriage return dropped, so "a\n" gives
        // "a" and an empty line.
        if (format & text::kSingleLine) {
            std::string one = text;
            for (char& c : one) {
                if (c == '\n') c = ' ';
            }
            one.erase(std::remove(one.begin(), one.end(), '\r'), one.end());
            paragraphs.push_back(std::move(one));
        } else {
            size_t start = 0;
            while (true) {
                size_t nl = text.find('\n', start);
                std::string part = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                if (!part.empty() && part.back() == '\r') part.pop_back();
                paragraphs.push_back(std::move(part));
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
        }
        std::vector<TextLine> lines;
        // Wrapping needs kWordBreak, no kSingleLine and a positive width.
        const bool wrap = (format & text::kWordBreak) && !(format & text::kSingleLine) && width > 0;
        for (const std::string& paragraph : paragraphs) {
            if (wrap) Wrap(paragraph, width, lines);
            else lines.push_back({paragraph, Advance(paragraph)});
        }
        // Each line that is too wide loses whole characters until it fits with "..." after it; if
        // nothing fits, the line becomes "..." alone, which may still be too wide.
        if ((format & text::kEndEllipsis) && width > 0) {
            for (TextLine& line : lines) {
                if (line.width <= width) continue;
                std::string cut = line.text;
                while (!cut.empty()) {
                    size_t last = cut.size() - 1;
                    while (last > 0 && (static_cast<unsigned char>(cut[last]) & 0xC0) == 0x80) --last;
                    cut.resize(last);
                    if (Advance(cut + "...") <= width) break;
                }
                line.text = cut + "...";
                line.width = Advance(line.text);
            }
        }
        return lines;
    }

    void Wrap(const std::string& paragraph, int width, std::vector<TextLine>& lines) {
        const double whole = Advance(paragraph);
        // A paragraph that fits stays as it is, spaces and all; otherwise it is split at spaces,
        // so runs of spaces collapse to one, and filled greedily.
        if (whole <= width) {
            lines.push_back({paragraph, whole});
            return;
        }
        std::vector<std::string> words;
        size_t i = 0;
        while (i < paragraph.size()) {
            while (i < paragraph.size() && paragraph[i] == ' ') ++i;
            size_t j = i;
            while (j < paragraph.size() && paragraph[j] != ' ') ++j;
            if (j > i) words.push_back(paragraph.substr(i, j - i));
            i = j;
        }
        std::string current;
        for (const std::string& word : words) {
            const std::string candidate = current.empty() ? word : current + " " + word;
            if (Advance(candidate) <= width) {
                current = candidate;
                continue;
            }
            // The word does not fit after the current text, so that text becomes a line and the
            // word starts the next.
            if (!current.empty()) lines.push_back({current, Advance(current)});
            current.clear();
            if (Advance(word) <= width) {
                current = word;
                continue;
            }
            // A word wider than the line is broken between characters.
            size_t k = 0;
            while (k < word.size()) {
                const size_t len = std::min(Utf8Length(static_cast<unsigned char>(word[k])), word.size() - k);
                const std::string next = current + word.substr(k, len);
                // A character is always placed on an empty line even when it alone is too wide, so
                // the loop always advances.
                if (!current.empty() && Advance(next) > width) {
                    lines.push_back({current, Advance(current)});
                    current.clear();
                    continue;
                }
                current = next;
                k += len;
            }
        }
        // The last line is always pushed; a paragraph of spaces only that is wider than width
        // gives one empty line.
        lines.push_back({current, Advance(current)});
    }

    Bitmap& target_;
    // Target row that rows_[0] describes.
    int rowsTop_ = 0;
    std::vector<RowSpan> rows_;      // LimitBitmapRows; empty = every column of every row
    std::vector<uint32_t> columns_;  // source columns of a stretch, kept to spare an allocation per call
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    cairo_font_options_t* fontOptions_ = nullptr;
    // Memory and size the current surface was made for, compared by EnsureSurface.
    const uint32_t* surfaceData_ = nullptr;
    Size surfaceSize_;
    int dpi_ = kDefaultDpi;
    // Starts from DefaultAntialias() and is applied to every context EnsureSurface creates.
    bool antialias_;
    CanvasState state_;
};

}  // namespace

// The canvas keeps a reference to target, so the bitmap must outlive it.
std::unique_ptr<Canvas> CreateBitmapCanvas(Bitmap& target) { return std::make_unique<CairoCanvas>(target); }

}  // namespace trelvo::platform
