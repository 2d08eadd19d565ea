#pragma once
// A canvas that logs every drawing call as one line of text, for tests of drawing order and
// geometry. It can forward each call to another canvas so that pixels are drawn as well.
//
// Line formats (numbers decimal, colours as #RRGGBB):
//   "Pen #RRGGBB w=1 Solid"  "Brush #RRGGBB" / "Brush Null"  "Font Tahoma h=16 pt=0 w=700 esc=0"
//   "TextColour #RRGGBB"  "BackgroundColour #RRGGBB"  "BackgroundMode Transparent|Opaque"
//   "DrawMode Copy|And|Or|Xor"  "Clip l,t,r,b"  "ClearClip"  "Restore"
//   "MoveTo x,y"  "LineTo x,y"  "Polyline x,y x,y ..."  "Segments x,y x,y ..."  "Polygon x,y ..."  "Rectangle l,t,r,b"
//   "RoundRect l,t,r,b ew,eh"  "Ellipse l,t,r,b"  "FillRect l,t,r,b #RRGGBB Copy"
//   "Draw3dRect l,t,r,b #RRGGBB #RRGGBB"  "SetPixel x,y #RRGGBB"  "TextOut x,y \"text\""
//   "DrawText l,t,r,b 0x25 \"text\""  "Blit l,t,r,b from x,y of WxH Copy"
//   "StretchBlit l,t,r,b from l,t,r,b of WxH Copy"  "TransparentBlit l,t,r,b from l,t,r,b of WxH #RRGGBB"
// Setting a value equal to the current one is still logged (callers' order is what is tested).
#include "platform/Canvas.hpp"

#include <string>
#include <vector>

namespace trelvo::platform {

std::string ColourText(Colour c);  // "#RRGGBB"

class RecordingCanvas final : public Canvas {
public:
    // Without a forward canvas, TextExtent assumes glyphs of half the font height and GetPixel
    // answers kInvalidColour.
    explicit RecordingCanvas(Size size = {800, 480}, Canvas* forward = nullptr);

    const std::vector<std::string>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // Lines that start with the given prefix ("Polygon", "DrawText"), in order.
    std::vector<std::string> CallsStartingWith(std::string_view prefix) const;

    Size TargetSize() const override;
    int Dpi() const override;
    void SetDpi(int dpi) override;
    void SetAntialias(bool on) override;
    bool Antialias() const override;

    Pen SetPen(const Pen& pen) override;
    Brush SetBrush(const Brush& brush) override;
    Font SetFont(const Font& font) override;
    Colour SetTextColour(Colour colour) override;
    Colour SetBackgroundColour(Colour colour) override;
    BackgroundMode SetBackgroundMode(BackgroundMode mode) override;
    RasterOp SetDrawMode(RasterOp op) override;
    FillRule SetFillRule(FillRule rule) override;
    unsigned SetTextAlign(unsigned flags) override;
    const CanvasState& State() const override { return state_; }
    void Restore(const CanvasState& state) override;
    void SetClipRect(const Rect& clip) override;
    void ClearClip() override;

    void MoveTo(Point p) override;
    void LineTo(Point p) override;
    void Polyline(std::span<const Point> points) override;
    void Segments(std::span<const Point> ends) override;
    void Polygon(std::span<const Point> points) override;
    void Rectangle(const Rect& r) override;
    void RoundRect(const Rect& r, int ellipseWidth, int ellipseHeight) override;
    void Ellipse(const Rect& r) override;
    void FillRect(const Rect& r, Colour colour, RasterOp op) override;
    void Draw3dRect(const Rect& r, Colour topLeft, Colour bottomRight) override;
    void SetPixel(Point p, Colour colour) override;
    Colour GetPixel(Point p) const override;

    void TextOut(Point p, std::string_view utf8) override;
    int DrawText(std::string_view utf8, const Rect& r, unsigned format) override;
    Size TextExtent(std::string_view utf8) override;
    Size MeasureText(std::string_view utf8, int width, unsigned format) override;
    int LineHeight() override;

    using Canvas::Blit;
    void Blit(const Rect& dest, const Bitmap& source, Point sourceOrigin, RasterOp op) override;
    void StretchBlit(const Rect& dest, const Bitmap& source, const Rect& sourceRect, RasterOp op) override;
    void TransparentBlit(const Rect& dest, const Bitmap& source, const Rect& sourceRect, Colour transparent) override;

private:
    void Log(std::string line) { calls_.push_back(std::move(line)); }
    int FontPixelHeight() const;

    Size size_;
    Canvas* forward_;
    int dpi_ = kDefaultDpi;
    bool antialias_;
    CanvasState state_;
    std::vector<std::string> calls_;
};

const char* RasterOpName(RasterOp op);

}  // namespace trelvo::platform
