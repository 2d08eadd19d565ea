/*
 * Implements RecordingCanvas. Each state or drawing call first appends one text line to calls_,
 * then passes the call to forward_ when one is set, and finally updates the canvas's own
 * CanvasState copy. That copy supplies State() and the previous values the setters return. Calls
 * that return values, such as sizes, text metrics and pixels, come from the forward canvas when
 * there is one. Otherwise they come from simple estimates based on the current font and dpi_. The
 * helpers in the anonymous namespace build the text fragments used in the logged lines.
 */
#include "platform/RecordingCanvas.hpp"

#include "platform/Bitmap.hpp"

#include <cstdio>
#include <utility>

namespace trelvo::platform {

namespace {

std::string RectText(const Rect& r) {
    char buffer[64];
    // Four ints with separators need at most 48 characters, which fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return buffer;
}

std::string PointText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// Each point is preceded by a space, so "Polyline" plus this gives "Polyline 1,2 3,4". An empty
// span leaves the bare call name.
std::string Points(std::span<const Point> points) {
    std::string out;
    for (const Point& p : points) {
        out += ' ';
        out += PointText(p);
    }
    return out;
}

const char* PenStyleName(PenStyle s) {
    switch (s) {
        case PenStyle::Solid: return "Solid";
        case PenStyle::Dash: return "Dash";
        case PenStyle::Dot: return "Dot";
        case PenStyle::DashDot: return "DashDot";
        case PenStyle::Null: return "Null";
    }
    // This covers values outside the named enumerators.
    return "?";
}

// The text is inserted as it is, without escaping.
std::string Quoted(std::string_view text) {
    std::string out(1, '"');
    out += text;
    out += '"';
    return out;
}

std::string SourceText(const Bitmap& b) { return "of " + std::to_string(b.Width()) + "x" + std::to_string(b.Height()); }

}  // namespace

std::string ColourText(Colour c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
    return buffer;
}

const char* RasterOpName(RasterOp op) {
    switch (op) {
        case RasterOp::Copy: return "Copy";
        case RasterOp::And: return "And";
        case RasterOp::Or: return "Or";
        case RasterOp::Xor: return "Xor";
    }
    return "?";
}

RecordingCanvas::RecordingCanvas(Size size, Canvas* forward)
    : size_(size), forward_(forward), antialias_(DefaultAntialias()) {}

std::vector<std::string> RecordingCanvas::CallsStartingWith(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls_) {
        // This is a prefix match. An empty prefix returns every call, and a call shorter than the
        // prefix never matches.
        if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    }
    return out;
}

// With a forward canvas, size_ is ignored.
Size RecordingCanvas::TargetSize() const { return forward_ ? forward_->TargetSize() : size_; }
int RecordingCanvas::Dpi() const { return forward_ ? forward_->Dpi() : dpi_; }
void RecordingCanvas::SetDpi(int dpi) {
    // A dpi of 0 or less is stored locally as kDefaultDpi, but the raw value is forwarded. Dpi()
    // reports the forward canvas's value when there is one.
    dpi_ = dpi > 0 ? dpi : kDefaultDpi;
    if (forward_) forward_->SetDpi(dpi);
}
void RecordingCanvas::SetAntialias(bool on) {
    antialias_ = on;
    if (forward_) forward_->SetAntialias(on);
}
bool RecordingCanvas::Antialias() const { return antialias_; }

Pen RecordingCanvas::SetPen(const Pen& pen) {
    Log("Pen " + ColourText(pen.colour) + " w=" + std::to_string(pen.width) + " " + PenStyleName(pen.style));
    if (forward_) forward_->SetPen(pen);
    // The previous value comes from this canvas's own state, and the forward canvas's return value
    // is discarded. The other setters below follow the same order.
    return std::exchange(state_.pen, pen);
}
Brush RecordingCanvas::SetBrush(const Brush& brush) {
    Log(brush.null ? std::string("Brush Null") : "Brush " + ColourText(brush.colour));
    if (forward_) forward_->SetBrush(brush);
    return std::exchange(state_.brush, brush);
}
Font RecordingCanvas::SetFont(const Font& font) {
    // Points are shown whole and truncated, so pointTenths 95 logs "pt=9".
    Log("Font " + font.face + " h=" + std::to_string(font.height) + " pt=" + std::to_string(font.pointTenths / 10) +
        " w=" + std::to_string(font.weight) + " esc=" + std::to_string(font.escapement));
    if (forward_) forward_->SetFont(font);
    return std::exchange(state_.font, font);
}
Colour RecordingCanvas::SetTextColour(Colour c) {
    Log("TextColour " + ColourText(c));
    if (forward_) forward_->SetTextColour(c);
    return std::exchange(state_.textColour, c);
}
Colour RecordingCanvas::SetBackgroundColour(Colour c) {
    Log("BackgroundColour " + ColourText(c));
    if (forward_) forward_->SetBackgroundColour(c);
    return std::exchange(state_.backgroundColour, c);
}
BackgroundMode RecordingCanvas::SetBackgroundMode(BackgroundMode m) {
    Log(std::string("BackgroundMode ") + (m == BackgroundMode::Opaque ? "Opaque" : "Transparent"));
    if (forward_) forward_->SetBackgroundMode(m);
    return std::exchange(state_.backgroundMode, m);
}
RasterOp RecordingCanvas::SetDrawMode(RasterOp op) {
    Log(std::string("DrawMode ") + RasterOpName(op));
    if (forward_) forward_->SetDrawMode(op);
    return std::exchange(state_.drawMode, op);
}
FillRule RecordingCanvas::SetFillRule(FillRule rule) {
    Log(std::string("FillRule ") + (rule == FillRule::Winding ? "Winding" : "Alternate"));
    if (forward_) forward_->SetFillRule(rule);
    return std::exchange(state_.fillRule, rule);
}
unsigned RecordingCanvas::SetTextAlign(unsigned flags) {
    // Alignment flags are logged in decimal, unlike DrawText's format, which is logged in hex.
    Log("TextAlign " + std::to_string(flags));
    if (forward_) forward_->SetTextAlign(flags);
    return std::exchange(state_.textAlign, flags);
}
void RecordingCanvas::Restore(const CanvasState& state) {
    Log("Restore");
    if (forward_) forward_->Restore(state);
    // The whole state is replaced, including clip and current point, but only the word "Restore"
    // is logged.
    state_ = state;
}
void RecordingCanvas::SetClipRect(const Rect& clip) {
    Log("Clip " + RectText(clip));
    if (forward_) forward_->SetClipRect(clip);
    state_.clipped = true;
    state_.clip = clip;
}
void RecordingCanvas::ClearClip() {
    Log("ClearClip");
    if (forward_) forward_->ClearClip();
    state_.clipped = false;
    state_.clip = Rect{};
}

void RecordingCanvas::MoveTo(Point p) {
    Log("MoveTo " + PointText(p));
    if (forward_) forward_->MoveTo(p);
    // Only MoveTo, LineTo and Segments move the tracked current point. Polyline and Polygon leave
    // it unchanged.
    state_.current = p;
}
void RecordingCanvas::LineTo(Point p) {
    Log("LineTo " + PointText(p));
    if (forward_) forward_->LineTo(p);
    state_.current = p;
}
void RecordingCanvas::Polyline(std::span<const Point> points) {
    Log("Polyline" + Points(points));
    if (forward_) forward_->Polyline(points);
}
void RecordingCanvas::Segments(std::span<const Point> ends) {
    Log("Segments" + Points(ends));
    if (forward_) forward_->Segments(ends);
    // The ends are taken in pairs, and the current point becomes the end of the last complete
    // pair. For example, 5 points give index 5 / 2 * 2 - 1 = 3, and an odd trailing point is
    // ignored. Fewer than 2 points leave the current point unchanged.
    if (ends.size() >= 2) state_.current = ends[ends.size() / 2 * 2 - 1];
}
void RecordingCanvas::Polygon(std::span<const Point> points) {
    Log("Polygon" + Points(points));
    if (forward_) forward_->Polygon(points);
}
void RecordingCanvas::Rectangle(const Rect& r) {
    Log("Rectangle " + RectText(r));
    if (forward_) forward_->Rectangle(r);
}
void RecordingCanvas::RoundRect(const Rect& r, int ew, int eh) {
    Log("RoundRect " + RectText(r) + " " + std::to_string(ew) + "," + std::to_string(eh));
    if (forward_) forward_->RoundRect(r, ew, eh);
}
void RecordingCanvas::Ellipse(const Rect& r) {
    Log("Ellipse " + RectText(r));
    if (forward_) forward_->Ellipse(r);
}
void RecordingCanvas::FillRect(const Rect& r, Colour colour, RasterOp op) {
    Log("FillRect " + RectText(r) + " " + ColourText(colour) + " " + RasterOpName(op));
    if (forward_) forward_->FillRect(r, colour, op);
}
void RecordingCanvas::Draw3dRect(const Rect& r, Colour topLeft, Colour bottomRight) {
    Log("Draw3dRect " + RectText(r) + " " + ColourText(topLeft) + " " + ColourText(bottomRight));
    if (forward_) forward_->Draw3dRect(r, topLeft, bottomRight);
}
void RecordingCanvas::SetPixel(Point p, Colour colour) {
    Log("SetPixel " + PointText(p) + " " + ColourText(colour));
    if (forward_) forward_->SetPixel(p, colour);
}
// Reading a pixel is not logged.
Colour RecordingCanvas::GetPixel(Point p) const { return forward_ ? forward_->GetPixel(p) : kInvalidColour; }

void RecordingCanvas::TextOut(Point p, std::string_view utf8) {
    Log("TextOut " + PointText(p) + " " + Quoted(utf8));
    if (forward_) forward_->TextOut(p, utf8);
}
int RecordingCanvas::DrawText(std::string_view utf8, const Rect& r, unsigned format) {
    char flags[16];
    // The format is logged in hex, for example 0x25.
    std::snprintf(flags, sizeof flags, "0x%X", format);
    Log("DrawText " + RectText(r) + " " + flags + " " + Quoted(utf8));
    if (forward_) return forward_->DrawText(utf8, r, format);
    // Without a forward canvas, the returned height comes from the built-in measure, which does
    // not wrap at the rectangle's width.
    return MeasureText(utf8, r.Width(), format).height;
}

int RecordingCanvas::FontPixelHeight() const {
    const Font& f = state_.font;
    // The size is converted to pixels with rounding: tenths * dpi / 720 plus one half. For
    // example, 100 tenths at 96 dpi gives 9960 / 720 = 13. This uses dpi_, which matters only
    // without a forward canvas, since every caller forwards otherwise.
    if (f.pointTenths > 0) return static_cast<int>((static_cast<int64_t>(f.pointTenths) * dpi_ + 360) / 720);
    // A height of 0 defaults to 13 pixels, and a negative height counts by its magnitude.
    if (f.height == 0) return 13;
    return f.height < 0 ? -f.height : f.height;
}

Size RecordingCanvas::TextExtent(std::string_view utf8) {
    if (forward_) return forward_->TextExtent(utf8);
    // A stand-in measure: every code point half the font height wide.
    int glyphs = 0;
    for (char c : utf8) {
        // Counting the bytes that are not UTF-8 continuation bytes (10xxxxxx) counts code points.
        // A two-byte "é" counts once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++glyphs;
    }
    const int h = FontPixelHeight();
    // For example, "Hello" at 13 pixels gives 5 * 13 / 2 = 32 wide and 13 high.
    return {glyphs * h / 2, h};
}
Size RecordingCanvas::MeasureText(std::string_view utf8, int width, unsigned format) {
    if (forward_) return forward_->MeasureText(utf8, width, format);
    int lines = 1, widest = 0;
    size_t start = 0;
    while (true) {
        // With kSingleLine no newline is searched, so the whole string is one line and a newline
        // counts as a glyph. The width argument is never used for wrapping. For example, "ab\ncde"
        // at 13 pixels gives 19 wide and 26 high.
        const size_t nl = (format & text::kSingleLine) ? std::string_view::npos : utf8.find('\n', start);
        widest = std::max(widest, TextExtent(utf8.substr(start, nl == std::string_view::npos ? nl : nl - start)).width);
        if (nl == std::string_view::npos) break;
        ++lines;
        start = nl + 1;
    }
    return {widest, lines * FontPixelHeight()};
}
int RecordingCanvas::LineHeight() { return forward_ ? forward_->LineHeight() : FontPixelHeight(); }

void RecordingCanvas::Blit(const Rect& dest, const Bitmap& source, Point origin, RasterOp op) {
    // The source bitmap is logged by its dimensions only, not its content.
    Log("Blit " + RectText(dest) + " from " + PointText(origin) + " " + SourceText(source) + " " + RasterOpName(op));
    if (forward_) forward_->Blit(dest, source, origin, op);
}
void RecordingCanvas::StretchBlit(const Rect& dest, const Bitmap& source, const Rect& sourceRect, RasterOp op) {
    Log("StretchBlit " + RectText(dest) + " from " + RectText(sourceRect) + " " + SourceText(source) + " " +
        RasterOpName(op));
    if (forward_) forward_->StretchBlit(dest, source, sourceRect, op);
}
void RecordingCanvas::TransparentBlit(const Rect& dest, const Bitmap& source, const Rect& sourceRect, Colour transparent) {
    Log("TransparentBlit " + RectText(dest) + " from " + RectText(sourceRect) + " " + SourceText(source) + " " +
        ColourText(transparent));
    if (forward_) forward_->TransparentBlit(dest, source, sourceRect, transparent);
}

}  // namespace trelvo::platform
