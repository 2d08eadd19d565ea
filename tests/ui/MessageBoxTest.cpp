#include "ui/MessageBox.hpp"

#include "platform/Sound.hpp"
#include "ui/Answerer.hpp"
#include "ui/DialogHost.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace trelvo::ui {
namespace {

using platform::HeadlessBackend;
using platform::InputEvent;

struct SetCase {
    unsigned type;
    std::vector<ButtonSlot> slots;
};

TEST(ButtonSet, KeysByTypeLowBits) {
    const std::vector<SetCase> cases = {
        {0, {{3, kIdOk}}},
        {33, {{0, kIdCancel}, {6, kIdOk}}},  // OK/Cancel with the question icon
        {2, {{0, kIdAbort}, {3, kIdRetry}, {6, kIdIgnore}}},
        {3, {{0, kIdNo}, {3, kIdYes}, {6, kIdCancel}}},
        {65572, {{0, kIdNo}, {3, 0}, {6, kIdYes}}},  // Yes/No, question, foreground
        {5, {{0, kIdCancel}, {6, kIdRetry}}},
        {0xF, {{3, kIdOk}}},  // no keys would leave the box without a way out
    };
    for (const auto& c : cases) {
        const auto slots = ButtonSetFor(c.type);
        ASSERT_EQ(slots.size(), c.slots.size()) << c.type;
        for (size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(slots[i].place, c.slots[i].place) << c.type;
            EXPECT_EQ(slots[i].result, c.slots[i].result) << c.type;
        }
    }
}

TEST(MessageBoxRectTest, GrowsTwentyPixelsPerLineBreakAboveTheMinimum) {
    const platform::Rect screen{0, 0, 800, 480};
    const auto one = MessageBoxRect(screen, "one line", 96, 480);
    const auto four = MessageBoxRect(screen, "a\nb\nc\nd", 96, 480);
    EXPECT_EQ(one.bottom, 480);
    EXPECT_EQ(one.Height(), 53 + 30 + 20);
    EXPECT_EQ(four.Height() - one.Height(), 60);
    // A small screen with a short text stays at the 100-pixel minimum.
    EXPECT_EQ(MessageBoxRect({0, 0, 320, 240}, "x", 96, 240).Height(), 100);
}

// A program shell on the headless loop, with the hardware keys of a device.
class MessageBoxLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        Toolkit& t = CurrentToolkit();
        saved = t;
        for (int i = 0; i < 7; ++i) t.horizontalKeys[i] = 0x70 + i;
        t.loop = &loop;
        t.mainWindow = &main;
        t.dpi = 96;
        loop.SetMainWindow(&main);
        // A key that reaches the wrong window leaves the box waiting: fail, never hang.
        backend.SetUnboundedWaitLimit(2000);
        previousPlayer = platform::SetSoundPlayer(&sound);
    }
    void TearDown() override {
        CurrentToolkit() = saved;
        platform::SetSoundPlayer(previousPlayer);
    }
    // Presses keys once the box is shown and waits for input (not earlier: the main loop would
    // take them while a timer is still about to open the box).
    void AnswerWith(std::vector<InputEvent> events) {
        backend.SetIdleHook([this, events]() mutable {
            if (loop.ModalDepth() == 0) return;
            for (const auto& e : events) backend.Push(e);
            events.clear();
        });
    }

    class Main : public platform::Window {
    public:
        std::function<void()> onTick;
        void OnTimer(int) override {
            KillTimer(1);
            if (onTick) onTick();
        }
    };

    HeadlessBackend backend{{800, 480}};
    platform::EventLoop loop{backend};
    Main main;
    Toolkit saved;
    platform::RecordingSoundPlayer sound;
    platform::SoundPlayer* previousPlayer = nullptr;
};

TEST_F(MessageBoxLoopTest, HardwareKeyOfTheSeventhPlaceAnswersOk) {
    AnswerWith({InputEvent::KeyDown(0x76), InputEvent::KeyUp(0x76)});
    EXPECT_EQ(ShowMessage("Delete?", "Trelvo", 33), kIdOk);
}

TEST_F(MessageBoxLoopTest, TheEmptyMiddleKeyDoesNothing) {
    // Middle key first (ignored), then the left one.
    AnswerWith({InputEvent::KeyDown(0x73), InputEvent::KeyDown(0x70)});
    EXPECT_EQ(ShowMessage("Sure?", "Trelvo", 65572), kIdNo);
}

TEST_F(MessageBoxLoopTest, TapOnAKeyAndClosingTheWindow) {
    // 800 / 7 = 114 pixels a key; the bar is the bottom 53 pixels of the screen.
    AnswerWith({InputEvent::Down({760, 470}), InputEvent::Up({760, 470})});
    EXPECT_EQ(ShowMessage("Yes?", "Trelvo", 4), kIdYes);
    AnswerWith({InputEvent::CloseRequest()});
    EXPECT_EQ(ShowMessage("Closed", "Trelvo", 1), kIdCancel);
}

TEST_F(MessageBoxLoopTest, BoxOpenedInsideATimerTickAnswersAndTheLoopGoesOn) {
    int answer = 0;
    main.onTick = [&] {
        answer = ShowMessage("Activate Demo Mode ?", "Trelvo", 4);
        loop.Quit(0);
    };
    main.SetTimer(1, 10);
    AnswerWith({InputEvent::KeyDown(0x76)});
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(answer, kIdYes);
    // The box drew its band over the frame: the background grey below the caption.
    EXPECT_GT(backend.PresentCount(), 0);
}

TEST_F(MessageBoxLoopTest, AnswererAnswersWithoutShowingAnything) {
    ScriptedAnswerer answerer;
    answerer.Push(kIdNo);
    Answerer* previous = SetAnswerer(&answerer);
    EXPECT_EQ(ShowMessage("Do you want to exit Trelvo ?", "Exit Trelvo", 4 | kMbIconQuestion), kIdNo);
    SetAnswerer(previous);
    ASSERT_EQ(answerer.Asked().size(), 1u);
    EXPECT_EQ(answerer.Asked()[0].caption, "Exit Trelvo");
    EXPECT_EQ(answerer.Asked()[0].answers, (std::vector<int>{kIdNo, kIdYes}));
    EXPECT_EQ(backend.PresentCount(), 0);
}

TEST_F(MessageBoxLoopTest, DialogListIsChosenWithKeysAndConfirmed) {
    DialogSpec spec;
    spec.caption = "Language";
    spec.lines = {"Select Language:"};
    spec.choices = {"Deutsch", "Francais", "English"};
    spec.selected = 2;
    spec.withCancel = true;
    // Up twice (the third place is page up), then OK on the seventh place.
    AnswerWith({InputEvent::KeyDown(0x72), InputEvent::KeyDown(0x72), InputEvent::KeyDown(0x76)});
    Answer a = RunDialog(spec);
    EXPECT_EQ(a.result, kIdOk);
    EXPECT_EQ(a.selected, 0);
    AnswerWith({InputEvent::KeyDown(0x70)});
    a = RunDialog(spec);
    EXPECT_EQ(a.result, kIdCancel);
}

}  // namespace
}  // namespace trelvo::ui
