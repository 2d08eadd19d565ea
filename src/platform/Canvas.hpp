#pragma once
// GDI-shaped drawing. Drawing code calls the same operations, in the same order, as a device
// context would get (pen, brush, font, raster operation, then shapes, text and blits), so it
// reads like the behaviour it implements; the canvas forwards them to cairo (CairoCanvas, over a
// Bitmap) or logs them (RecordingCanvas, for order and geometry tests).
//
// Coordinates are device pixels, x to the right, y down. A Rect is half-open: left/top belong
// to it, right/bottom do not (as in GDI), so Width() = right - left.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvo::platform {

class Bitmap;

// ---------------------------------------------------------------------------------------------
// Colours: the stored 32-bit form, 0x00BBGGRR (red in the lowest byte), as in the settings file.
using Colour = uint32_t;

constexpr Colour Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<Colour>(red) | (static_cast<Colour>(green) << 8) | (static_cast<Colour>(blue) << 16);
}
constexpr uint8_t RedOf(Colour c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GreenOf(Colour c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t BlueOf(Colour c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

// Returned by GetPixel for a point outside the target (GDI's CLR_INVALID).
constexpr Colour kInvalidColour = 0xFFFFFFFF;

namespace colours {
constexpr Colour kBlack = Rgb(0, 0, 0);
constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kGreen = Rgb(0, 255, 0);
constexpr Colour kBlue = Rgb(0, 0, 255);
constexpr Colour kYellow = Rgb(255, 255, 0);
constexpr Colour kCyan = Rgb(0, 255, 255);
constexpr Colour kMagenta = Rgb(255, 0, 255);
constexpr Colour kGrey = Rgb(128, 128, 128);
}  // namespace colours

// ---------------------------------------------------------------------------------------------
// Geometry

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static constexpr Rect FromSize(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    constexpr Point TopLeft() const { return {left, top}; }
    constexpr Point Centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
    constexpr Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    // Grows by dx/dy on each side (negative values shrink), as GDI's InflateRect.
    constexpr Rect Inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    // The common part; an empty rectangle (all zero) when they do not meet.
    Rect Intersect(const Rect& other) const;
    bool Intersects(const Rect& other) const { return !Intersect(other).IsEmpty(); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// ---------------------------------------------------------------------------------------------
// Drawing objects (values; a canvas keeps copies of the selected ones)

enum class PenStyle { Solid, Dash, Dot, DashDot, Null };

struct Pen {
    Colour colour = colours::kBlack;
    int width = 1;  // pixels; 0 draws one pixel wide, as a GDI cosmetic pen
    PenStyle style = PenStyle::Solid;

    static Pen Solid(Colour c, int width = 1) { return {c, width, PenStyle::Solid}; }
    static Pen Null() { return {colours::kBlack, 0, PenStyle::Null}; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
    Colour colour = colours::kWhite;
    bool null = false;  // a hollow brush: shapes are outlined only

    static Brush Solid(Colour c) { return {c, false}; }
    static Brush Null() { return {colours::kBlack, true}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

namespace weights {
constexpr int kNormal = 400;
constexpr int kBold = 700;
}  // namespace weights

// A font request. The face names of the device ("Tahoma", "Arial", "Comic Sans MS") are mapped
// to installed families by ResolveFontFamily.
struct Font {
    std::string face = "Tahoma";
    // Pixel height of the character cell (ascent + descent), as a positive GDI height; a
    // negative value is the em height (GDI's character height); 0 is the default of 13.
    int height = 13;
    // When not 0, the size in tenths of a point; the pixel height is then the em height
    // points x dpi / 72 of the canvas the font is used on, and `height` is ignored.
    int pointTenths = 0;
    int weight = weights::kNormal;  // 100..900
    bool italic = false;
    // Angle of the text's base line in tenths of a degree, counter-clockwise from the x axis.
    int escapement = 0;

    static Font Pixels(std::string face, int height, int weight = weights::kNormal, int escapement = 0) {
        Font f;
        f.face = std::move(face);
        f.height = height;
        f.weight = weight;
        f.escapement = escapement;
        return f;
    }
    // CreatePointFont-style: size in whole points.
    static Font Points(std::string face, int points, int weight = weights::kNormal, int escapement = 0) {
        Font f = Pixels(std::move(face), 0, weight, escapement);
        f.pointTenths = points * 10;
        return f;
    }
    friend bool operator==(const Font&, const Font&) = default;
};

// The installed family used for a device face name ("Tahoma" -> "DejaVu Sans"). Unknown names
// are passed to fontconfig as they are; it falls back to a sans-serif family.
std::string ResolveFontFamily(std::string_view face);

// How shapes and blits combine with the target. For shapes (SetDrawMode) the pen and brush
// colours are the source: Copy paints, And masks the target with the colour (white keeps it,
// black blackens it), Or merges, Xor inverts the bits the colour has set (twice restores).
enum class RasterOp { Copy, And, Or, Xor };

enum class BackgroundMode { Transparent, Opaque };
enum class FillRule { Alternate, Winding };

// DrawText format flags; the values are the GDI ones so that ported flag sets read the same.
namespace text {
constexpr unsigned kLeft = 0x0000;
constexpr unsigned kCentre = 0x0001;
constexpr unsigned kRight = 0x0002;
constexpr unsigned kTop = 0x0000;
// Vertical alignment applies to the whole block of lines (also without kSingleLine).
constexpr unsigned kVCentre = 0x0004;
constexpr unsigned kBottom = 0x0008;
// Breaks lines between words so that each fits the rectangle's width (a word longer than
// the width is broken between characters).
constexpr unsigned kWordBreak = 0x0010;
// One line: line feeds are shown as spaces.
constexpr unsigned kSingleLine = 0x0020;
// Drawn without clipping to the rectangle.
constexpr unsigned kNoClip = 0x0100;
// Lines that do not fit the width end in "...".
constexpr unsigned kEndEllipsis = 0x8000;
}  // namespace text

// TextOut reference point (SetTextAlign); the default is the top-left corner of the text.
namespace textalign {
constexpr unsigned kLeft = 0x0000;
constexpr unsigned kRight = 0x0002;
constexpr unsigned kCentre = 0x0006;
constexpr unsigned kTop = 0x0000;
constexpr unsigned kBottom = 0x0008;
constexpr unsigned kBaseline = 0x0018;
}  // namespace textalign

// Everything Save/Restore keeps.
struct CanvasState {
    Pen pen;
    Brush brush;
    Font font;
    Colour textColour = colours::kBlack;
    Colour backgroundColour = colours::kWhite;
    BackgroundMode backgroundMode = BackgroundMode::Opaque;
    RasterOp drawMode = RasterOp::Copy;
    FillRule fillRule = FillRule::Alternate;
    unsigned textAlign = textalign::kLeft | textalign::kTop;
    bool clipped = false;
    Rect clip;
    Point current;  // MoveTo/LineTo position
};

// The columns [left, right) of one row.
struct RowSpan {
    int left = 0;
    int right = 0;
};

// Antialiasing of shapes and text. New canvases take the process default, which is off (so
// pixel probes are exact and headless frames are reproducible); the program turns it on.
void SetDefaultAntialias(bool on);
bool DefaultAntialias();

constexpr int kDefaultDpi = 96;

class Canvas {
public:
    virtual ~Canvas() = default;

    // Size of the drawing target in pixels.
    virtual Size TargetSize() const = 0;
    // Pixels per inch used for point-size fonts; never 0 (96 unless set).
    virtual int Dpi() const = 0;
    virtual void SetDpi(int dpi) = 0;
    virtual void SetAntialias(bool on) = 0;
    virtual bool Antialias() const = 0;

    // --- state -----------------------------------------------------------------------------
    // Each Set* returns the previous value, so code can put it back as with SelectObject.
    virtual Pen SetPen(const Pen& pen) = 0;
    virtual Brush SetBrush(const Brush& brush) = 0;
    virtual Font SetFont(const Font& font) = 0;
    virtual Colour SetTextColour(Colour colour) = 0;
    virtual Colour SetBackgroundColour(Colour colour) = 0;
    virtual BackgroundMode SetBackgroundMode(BackgroundMode mode) = 0;
    virtual RasterOp SetDrawMode(RasterOp op) = 0;
    virtual FillRule SetFillRule(FillRule rule) = 0;
    virtual unsigned SetTextAlign(unsigned flags) = 0;
    virtual const CanvasState& State() const = 0;
    // A copy of the whole state, and putting it back (clip included).
    CanvasState Save() const { return State(); }
    virtual void Restore(const CanvasState& state) = 0;

    // Clipping: drawing is limited to the rectangle (intersected with the target). SetClipRect
    // replaces the previous clip; ClearClip allows the whole target again.
    virtual void SetClipRect(const Rect& clip) = 0;
    virtual void ClearClip() = 0;

    // --- shapes (pen outline, brush fill, drawn with the draw mode) --------------------------
    virtual void MoveTo(Point p) = 0;
    // A line from the current position to p (p itself is not painted, as in GDI); p becomes
    // the current position.
    virtual void LineTo(Point p) = 0;
    void Line(Point from, Point to) { MoveTo(from); LineTo(to); }
    virtual void Polyline(std::span<const Point> points) = 0;
    // Separate lines, each from ends[2k] to ends[2k + 1] (an odd last point is ignored), as if
    // drawn one by one with Line; a canvas may stroke them together in one go (the compass
    // scale's ticks). The last end becomes the current position.
    virtual void Segments(std::span<const Point> ends) {
        for (std::size_t i = 1; i < ends.size(); i += 2) Line(ends[i - 1], ends[i]);
    }
    virtual void Polygon(std::span<const Point> points) = 0;
    virtual void Rectangle(const Rect& r) = 0;
    // Corners are quarter ellipses of ellipseWidth x ellipseHeight.
    virtual void RoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) = 0;
    // The ellipse inscribed in r.
    virtual void Ellipse(const Rect& r) = 0;

    // Fills r with a colour, no outline; the raster operation is given here (PatBlt-style).
    virtual void FillRect(const Rect& r, Colour colour, RasterOp op = RasterOp::Copy) = 0;
    // A one-pixel frame: top and left in topLeft, bottom and right in bottomRight (raised and
    // sunken edges are made from it).
    virtual void Draw3dRect(const Rect& r, Colour topLeft, Colour bottomRight) = 0;

    virtual void SetPixel(Point p, Colour colour) = 0;
    // kInvalidColour outside the target (and on canvases that have no pixels).
    virtual Colour GetPixel(Point p) const = 0;

    // --- text (text colour; with an opaque background mode the text box is filled first) -----
    // Draws text at (x, y) according to the text alignment; with an escapement the text turns
    // about that reference point.
    virtual void TextOut(Point p, std::string_view utf8) = 0;
    // Draws text in r with text:: flags; returns the height of the text drawn. The font's
    // escapement is not applied here (rotated labels use TextOut).
    virtual int DrawText(std::string_view utf8, const Rect& r, unsigned format) = 0;
    // Size of one line of text in the current font (line feeds are not interpreted).
    virtual Size TextExtent(std::string_view utf8) = 0;
    // Size of the block DrawText would draw with these flags in a rectangle of the given width.
    virtual Size MeasureText(std::string_view utf8, int width, unsigned format) = 0;
    // Ascent + descent of the current font in pixels.
    virtual int LineHeight() = 0;

    // --- blits from bitmaps --------------------------------------------------------------------
    // Copies the source rectangle (src.left/top, dest size) to dest.
    virtual void Blit(const Rect& dest, const Bitmap& source, Point sourceOrigin, RasterOp op = RasterOp::Copy) = 0;
    void Blit(Point dest, const Bitmap& source, RasterOp op = RasterOp::Copy);
    // Stretches sourceRect over dest (nearest pixel, as a colour-on-colour stretch).
    virtual void StretchBlit(const Rect& dest, const Bitmap& source, const Rect& sourceRect,
                             RasterOp op = RasterOp::Copy) = 0;
    // Stretches sourceRect over dest, leaving the pixels of the transparent colour out.
    virtual void TransparentBlit(const Rect& dest, const Bitmap& source, const Rect& sourceRect,
                                 Colour transparent) = 0;
    // A hint for the bitmap copies above: of the rows from `top` on, only the columns in
    // spans[row - top] will ever be read (the heading-up square, of which the rotation reads a
    // turned rectangle), rows outside the list not at all, so the copies may leave the rest
    // as it is. Shapes and text ignore it; an empty list removes it.
    virtual void LimitBitmapRows(int top, std::span<const RowSpan> spans) {
        (void)top;
        (void)spans;
    }
};

// Keeps a canvas' state for a scope and puts it back at the end.
class CanvasStateSaver {
public:
    explicit CanvasStateSaver(Canvas& canvas) : canvas_(canvas), state_(canvas.Save()) {}
    ~CanvasStateSaver() { canvas_.Restore(state_); }
    CanvasStateSaver(const CanvasStateSaver&) = delete;
    CanvasStateSaver& operator=(const CanvasStateSaver&) = delete;

private:
    Canvas& canvas_;
    CanvasState state_;
};

// Lengths given at 96 dpi in device pixels: (n x dpi + 48) / 96 (integer division, the
// system's rounding for non-negative n).
constexpr int ScaleToDpi(int n, int dpi) { return (n * dpi + 48) / 96; }

// The cairo back end, drawing into a Bitmap (which must outlive it). Bitmap::GetCanvas gives
// the bitmap's own one; this is for callers that want several.
std::unique_ptr<Canvas> CreateBitmapCanvas(Bitmap& target);

}  // namespace trelvo::platform
