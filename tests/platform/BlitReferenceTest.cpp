// The canvas' row-wise blits against the plain per-pixel loops they replaced: random
// rectangles (partly outside the source and the target, negative origins, empty ones), random
// clips and every raster operation must give the same words, unused byte included.
#include "platform/Bitmap.hpp"
#include "platform/Canvas.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace trelvo::platform {
namespace {

// Reference meaning of each raster operation on whole 32-bit words: And, Or and Xor work on all
// four bytes, so the unused top byte is combined too and the fast path must treat it the same way.
// The final return only covers a value outside the four listed operations.
uint32_t Combine(uint32_t d, uint32_t s, RasterOp op) {
    switch (op) {
        case RasterOp::Copy: return s;
        case RasterOp::And: return d & s;
        case RasterOp::Or: return d | s;
        case RasterOp::Xor: return d ^ s;
    }
    return s;
}

// Without a clip the whole target is drawable; a clip is first cut to the target's bounds, so a
// clip reaching past the bitmap cannot index rows or columns that do not exist.
Rect ClipOf(const Bitmap& target, const Rect* clip) { return clip ? clip->Intersect(target.Bounds()) : target.Bounds(); }

// Each target pixel in dest ∩ clip reads the source at origin plus its offset from dest's corner,
// not from the clipped area's corner. For example, dest.left = -3 and origin.x = 2 give x = 0
// reading sx = 5. Pixels whose source position falls outside the source are skipped and keep their
// old word.
void ReferenceBlit(Bitmap& target, const Rect* clip, const Rect& dest, const Bitmap& source, Point origin, RasterOp op) {
    const Rect area = dest.Intersect(ClipOf(target, clip));
    if (area.IsEmpty() || source.IsEmpty()) return;
    for (int y = area.top; y < area.bottom; ++y) {
        const int sy = origin.y + (y - dest.top);
        if (sy < 0 || sy >= source.Height()) continue;
        for (int x = area.left; x < area.right; ++x) {
            const int sx = origin.x + (x - dest.left);
            if (sx < 0 || sx >= source.Width()) continue;
            target.Row(y)[x] = Combine(target.Row(y)[x], source.Row(sy)[sx], op);
        }
    }
}

// Nearest-neighbour stretch sampled at pixel centres: sx = sr.left + (2·dx + 1)·sw / (2·dw), and
// the same for rows. With dw = 8 and sw = 2, dx = 0..3 gives 0 and dx = 4..7 gives 1. The products
// are taken in int64 so large factors cannot overflow. A source rectangle reaching outside the
// bitmap just skips those samples, and a non-positive size on either side draws nothing.
void ReferenceStretch(Bitmap& target, const Rect* clip, const Rect& dest, const Bitmap& source, const Rect& sr,
                      RasterOp op, bool keyed, uint32_t key) {
    const int dw = dest.Width(), dh = dest.Height(), sw = sr.Width(), sh = sr.Height();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || source.IsEmpty()) return;
    const Rect area = dest.Intersect(ClipOf(target, clip));
    for (int y = area.top; y < area.bottom; ++y) {
        const int64_t sy = sr.top + (int64_t(2 * (y - dest.top) + 1) * sh) / (2 * int64_t(dh));
        if (sy < 0 || sy >= source.Height()) continue;
        for (int x = area.left; x < area.right; ++x) {
            const int64_t sx = sr.left + (int64_t(2 * (x - dest.left) + 1) * sw) / (2 * int64_t(dw));
            if (sx < 0 || sx >= source.Width()) continue;
            // Unlike the plain blit, the stretched path drops the source's unused byte before the
            // key test and before combining. The target therefore gets 0 there on Copy and keeps
            // its own byte on And, Or and Xor.
            const uint32_t s = source.Row(int(sy))[sx] & 0x00FFFFFF;
            // The key is compared after masking, so key words that Noise gave a set top byte still
            // count as transparent.
            if (keyed && s == key) continue;
            target.Row(y)[x] = Combine(target.Row(y)[x], s, op);
        }
    }
}

// A single seeded engine drives every random choice, so a given seed replays the same rounds and a
// reported round can be reproduced. Both bounds of Int are inclusive.
struct Scene {
    std::mt19937 rng;
    explicit Scene(unsigned seed) : rng(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // Random words with the unused byte set too, and a few runs of the key colour.
    Bitmap Noise(int w, int h, uint32_t key) {
        Bitmap b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.Row(y)[x] = Int(0, 3) == 0 ? key | (uint32_t(Int(0, 1)) << 24) : uint32_t(rng());
        return b;
    }
    Rect AnyRect(int w, int h) {
        // The left edge lies in [-w/2, w] and the width in [-2, w+4], so rectangles may start
        // before 0, end past the edge, lie wholly outside, or be empty or inverted. With w = 10:
        // left in [-5, 10], right = left + [-2, 14].
        const int l = Int(-w / 2, w), t = Int(-h / 2, h);
        return {l, t, l + Int(-2, w + 4), t + Int(-2, h + 4)};
    }
};

std::string Where(int round, int x, int y) {
    return "round " + std::to_string(round) + " at " + std::to_string(x) + "," + std::to_string(y);
}

// Compares every word, unused byte included, and stops at the first mismatch so a broken round
// reports one line instead of thousands. Both bitmaps are expected to have the same size.
void ExpectSame(const Bitmap& fast, const Bitmap& reference, int round) {
    for (int y = 0; y < fast.Height(); ++y)
        for (int x = 0; x < fast.Width(); ++x)
            if (fast.Row(y)[x] != reference.Row(y)[x]) {
                ADD_FAILURE() << Where(round, x, y) << ": " << std::hex << fast.Row(y)[x] << " != " << reference.Row(y)[x];
                return;
            }
}

constexpr RasterOp kOps[] = {RasterOp::Copy, RasterOp::And, RasterOp::Or, RasterOp::Xor};

TEST(FastBlits, CopyAndRasterOperationsMatchThePixelLoop) {
    Scene s(7);
    const uint32_t key = 0x00FF00FF;
    // Cycling round % 4 and round % 3 together gives every operation both clipped and unclipped
    // rounds within each twelve rounds.
    for (int round = 0; round < 400; ++round) {
        const Bitmap source = s.Noise(s.Int(1, 70), s.Int(1, 50), key);
        Bitmap fast = s.Noise(s.Int(1, 90), s.Int(1, 60), key);
        // The clone starts the reference from exactly the same words, top bytes included.
        Bitmap reference = fast.Clone();
        const Rect dest = s.AnyRect(fast.Width(), fast.Height());
        // The origin ranges from 20 before the source to 5 past its far edge, so blits read partly
        // or wholly outside the source.
        const Point origin{s.Int(-20, source.Width() + 5), s.Int(-20, source.Height() + 5)};
        const RasterOp op = kOps[round % 4];
        const bool clipped = round % 3 != 0;
        // The clip is drawn every round, clipped or not; only the rounds with round % 3 != 0 apply
        // it, to both the canvas and the reference.
        const Rect clip = s.AnyRect(fast.Width(), fast.Height());
        Canvas& c = fast.GetCanvas();
        if (clipped) c.SetClipRect(clip);
        c.Blit(dest, source, origin, op);
        ReferenceBlit(reference, clipped ? &clip : nullptr, dest, source, origin, op);
        ExpectSame(fast, reference, round);
    }
}

TEST(FastBlits, StretchedAndTransparentBlitsMatchThePixelLoop) {
    Scene s(11);
    const uint32_t key = 0x00FFFFFF;
    for (int round = 0; round < 600; ++round) {
        const Bitmap source = s.Noise(s.Int(1, 80), s.Int(1, 60), key);
        Bitmap fast = s.Noise(s.Int(1, 90), s.Int(1, 70), key);
        Bitmap reference = fast.Clone();
        // Up, down, equal and odd factors, source rectangles reaching outside the bitmap.
        const Rect dest = s.AnyRect(fast.Width() * 2, fast.Height() * 2).Offset(-fast.Width() / 2, -fast.Height() / 2);
        const Rect sr = s.AnyRect(source.Width(), source.Height());
        // Every fifth round is transparent, and it always uses Copy because TransparentBlit takes
        // no raster operation; the reference is given the same Copy.
        const bool keyed = round % 5 == 4;
        const RasterOp op = keyed ? RasterOp::Copy : kOps[round % 4];
        const bool clipped = round % 3 != 0;
        const Rect clip = s.AnyRect(fast.Width(), fast.Height());
        Canvas& c = fast.GetCanvas();
        if (clipped) c.SetClipRect(clip);
        // The key is turned from pixel order into a Colour because TransparentBlit takes the
        // colour form; the reference compares in pixel order.
        if (keyed) c.TransparentBlit(dest, source, sr, ColourFromPixel(key));
        else c.StretchBlit(dest, source, sr, op);
        ReferenceStretch(reference, clipped ? &clip : nullptr, dest, source, sr, op, keyed, key);
        ExpectSame(fast, reference, round);
    }
}

// With the rows limited (the heading-up square), every copy gives the same words inside the
// runs as without the limit and leaves the rest as it was, rows of the same source row
// included (their copy of the row before must only take what that row got); an empty list
// lifts the limit.
TEST(FastBlits, LimitedRowsGetTheSameWordsInsideTheRunsAndNothingElse) {
    // Each test has its own seed, so their random streams do not depend on each other.
    Scene s(13);
    const uint32_t key = 0x00FFFFFF;
    for (int round = 0; round < 300; ++round) {
        const Bitmap source = s.Noise(s.Int(1, 40), s.Int(1, 30), key);
        Bitmap fast = s.Noise(s.Int(1, 90), s.Int(1, 70), key);
        const Bitmap before = fast.Clone();
        Bitmap unlimited = fast.Clone();
        // top may be up to 3 rows above the bitmap, so leading runs can cover no real row. Rows
        // past top + runs.size() get no run and must stay unchanged.
        const int top = s.Int(-3, fast.Height() / 2);
        std::vector<RowSpan> runs(static_cast<size_t>(s.Int(1, fast.Height())));  // none would lift the limit
        for (RowSpan& r : runs) {
            r.left = s.Int(-5, fast.Width());
            // Runs may start left of 0, end past the width, or be empty or inverted when right ≤
            // left.
            r.right = r.left + s.Int(-2, fast.Width());
        }
        const Rect dest = s.AnyRect(fast.Width() * 2, fast.Height() * 2).Offset(-fast.Width() / 2, -fast.Height() / 2);
        const Rect sr = s.AnyRect(source.Width(), source.Height());
        const int kind = round % 4;  // copy, raster operation, stretch, transparent stretch
        auto draw = [&](Canvas& c) {
            // Only kind 0 draws random numbers inside draw, for its origin; that is why the engine
            // state is captured before the first draw.
            if (kind == 0) c.Blit(dest, source, {s.Int(-5, 10), s.Int(-5, 10)});
            else if (kind == 1) c.Blit(dest, source, {0, 0}, RasterOp::Xor);
            else if (kind == 2) c.StretchBlit(dest, source, sr);
            else c.TransparentBlit(dest, source, sr, ColourFromPixel(key));
        };
        // Copying the mt19937 copies its whole state; assigning it back later replays the same
        // numbers.
        const auto seed = s.rng;
        fast.GetCanvas().LimitBitmapRows(top, runs);
        draw(fast.GetCanvas());
        s.rng = seed;  // the same origin for both
        draw(unlimited.GetCanvas());
        for (int y = 0; y < fast.Height(); ++y) {
            for (int x = 0; x < fast.Width(); ++x) {
                // For y < top the unsigned index wraps to a huge value, but the y >= top test
                // comes first, so runs is never indexed there. Run i applies to target row top +
                // i.
                const size_t i = static_cast<size_t>(y - top);
                const bool inside = y >= top && i < runs.size() && x >= runs[i].left && x < runs[i].right;
                // Inside a run the limited draw must equal the unlimited one word for word;
                // everywhere else it must equal the bitmap as it was before drawing.
                const uint32_t want = inside ? unlimited.Row(y)[x] : before.Row(y)[x];
                ASSERT_EQ(fast.Row(y)[x], want) << Where(round, x, y);
            }
        }
        // After the empty list, a full-size copy from the unlimited result must reach every pixel;
        // any word still limited would make ExpectSame fail.
        fast.GetCanvas().LimitBitmapRows(0, {});
        fast.GetCanvas().Blit({0, 0, fast.Width(), fast.Height()}, unlimited, {0, 0});
        ExpectSame(fast, unlimited, round);
    }
}

TEST(FastBlits, FilledRectanglesMatchThePixelLoop) {
    Scene s(13);
    for (int round = 0; round < 200; ++round) {
        // A key of 0 makes a quarter of the words either 0 or 1 << 24, so the unused byte varies
        // in the target.
        Bitmap fast = s.Noise(s.Int(1, 60), s.Int(1, 40), 0);
        Bitmap reference = fast.Clone();
        const Rect r = s.AnyRect(fast.Width(), fast.Height());
        // The colour is kept to 24 bits, and the reference converts it with PixelFromColour, which
        // reorders the bytes. A Copy fill therefore writes 0 in the unused byte, while And, Or and
        // Xor act on the target's byte the way Combine does.
        const Colour colour = Colour(s.rng()) & 0x00FFFFFF;
        const RasterOp op = kOps[round % 4];
        fast.GetCanvas().FillRect(r, colour, op);
        // No clip is set on this canvas, so the expected area is the rectangle cut to the bitmap.
        const Rect area = r.Intersect(reference.Bounds());
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                reference.Row(y)[x] = Combine(reference.Row(y)[x], PixelFromColour(colour), op);
        ExpectSame(fast, reference, round);
    }
}

// A copy within one bitmap reads the source before writing over it, in every direction.
TEST(FastBlits, OverlappingCopyWithinOneBitmapMovesThePicture) {
    // Shifts right, left, down, up and diagonally, each smaller than the 10 x 6 rectangle, so
    // source and destination always overlap.
    for (const Point shift : {Point{3, 0}, Point{-3, 0}, Point{0, 2}, Point{0, -2}, Point{2, 2}}) {
        Bitmap b(20, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) b.Row(y)[x] = uint32_t(y * 100 + x);
        const Bitmap before = b.Clone();
        // The source rectangle 4..14 x 3..9 moved by the shift stays inside the 20 x 12 bitmap for
        // every shift: x from 1 to 17, y from 1 to 11.
        const Rect dest{4 + shift.x, 3 + shift.y, 14 + shift.x, 9 + shift.y};
        b.GetCanvas().Blit(dest, b, Point{4, 3});
        for (int y = 3; y < 9; ++y)
            for (int x = 4; x < 14; ++x)
                EXPECT_EQ(b.Row(y + shift.y)[x + shift.x], before.Row(y)[x]) << shift.x << "," << shift.y;
    }
}

}  // namespace
}  // namespace trelvo::platform
