// The headless back end shows the loop's frame as it is: no copy per paint, and the last frame
// is still there once the loop is gone.
#include "platform/Window.hpp"

#include <gtest/gtest.h>

namespace trelvo::platform {
namespace {

class Filled : public Window {
public:
    Colour colour = colours::kRed;
    void OnPaint(Canvas& canvas) override { canvas.FillRect(Bounds(), colour); }
};

TEST(HeadlessPresent, PresentsTheLoopsFrameWithoutACopyAndKeepsTheLastOne) {
    HeadlessBackend backend({40, 30});
    const Bitmap* sunk = nullptr;
    backend.SetFrameSink([&](const Bitmap& frame) { sunk = &frame; });
    {
        EventLoop loop(backend);
        Filled main;
        loop.SetMainWindow(&main);
        loop.Paint();
        EXPECT_EQ(&backend.LastFrame(), &loop.Frame());
        EXPECT_EQ(sunk, &loop.Frame());
        main.colour = colours::kBlue;
        loop.Paint();
        EXPECT_EQ(backend.PresentCount(), 2);
        EXPECT_EQ(backend.LastFrame().GetPixel(39, 29), colours::kBlue);
    }
    EXPECT_EQ(backend.LastFrame().GetSize(), (Size{40, 30}));
    EXPECT_EQ(backend.LastFrame().GetPixel(0, 0), colours::kBlue);
}

}  // namespace
}  // namespace trelvo::platform
