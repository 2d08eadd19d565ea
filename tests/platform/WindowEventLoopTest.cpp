// The event loop on the headless back end (simulated time) and on SDL's dummy video driver.
#include "platform/Clock.hpp"
#include "platform/KeyCodes.hpp"
#include "platform/Window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace trelvo::platform {
namespace {

// Sets a ManualClock as the process clock for a test.
class SimulatedTime {
public:
    SimulatedTime() { previous_ = SetClock(&clock_); }
    ~SimulatedTime() { SetClock(previous_); }
    ManualClock& clock() { return clock_; }

private:
    ManualClock clock_{1'700'000'000'000};
    Clock* previous_;
};

// A window whose handlers are set per test and which records what it got.
class ProbeWindow : public Window {
public:
    std::function<void(int)> onTimer;
    std::function<void(int)> onKey;
    std::function<void(uint32_t, intptr_t)> onMessage;
    Colour paint = colours::kWhite;
    std::vector<std::string> events;

    void OnPaint(Canvas& canvas) override { canvas.FillRect(Bounds(), paint); }
    void OnTimer(int id) override {
        events.push_back("timer " + std::to_string(id));
        if (onTimer) onTimer(id);
    }
    void OnKeyDown(int vk) override {
        events.push_back("key " + std::to_string(vk));
        if (onKey) onKey(vk);
    }
    void OnKeyUp(int vk) override { events.push_back("keyup " + std::to_string(vk)); }
    void OnText(std::string_view text) override { events.push_back("text " + std::string(text)); }
    void OnPointerDown(Point p) override { events.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y)); }
    void OnPointerUp(Point p) override { events.push_back("up " + std::to_string(p.x) + "," + std::to_string(p.y)); }
    void OnMessage(uint32_t m, intptr_t w, intptr_t) override {
        events.push_back("message " + std::to_string(m));
        if (onMessage) onMessage(m, w);
    }
};

TEST(WindowTimers, NumberedTimersFollowSimulatedTime) {
    SimulatedTime time;
    HeadlessBackend backend({320, 240}, 96, &time.clock());
    EventLoop loop(backend);
    ProbeWindow main;
    loop.SetMainWindow(&main);
    EXPECT_EQ(main.Bounds(), (Rect{0, 0, 320, 240}));
    main.SetTimer(1, 1000);
    main.SetTimer(2, 300);

    time.clock().Advance(299);
    loop.RunPending();
    EXPECT_TRUE(main.events.empty());
    time.clock().Advance(1);
    loop.RunPending();
    EXPECT_EQ(main.events, std::vector<std::string>{"timer 2"});
    time.clock().Advance(700);  // t = 1000: timer 2 is due since 900, timer 1 now
    loop.RunPending();
    EXPECT_EQ(main.events, (std::vector<std::string>{"timer 2", "timer 2", "timer 1"}));
    main.KillTimer(2);
    main.events.clear();
    time.clock().Advance(5000);  // a long gap gives one tick, not a burst
    loop.RunPending();
    EXPECT_EQ(main.events, std::vector<std::string>{"timer 1"});
    EXPECT_EQ(loop.NextTimerDelay(), 1000);
}

TEST(WindowTimers, HandlersMayKillAndSetTimersOfTheSamePass) {
    SimulatedTime time;
    HeadlessBackend backend({10, 10}, 96, &time.clock());
    EventLoop loop(backend);
    ProbeWindow main, other;
    loop.SetMainWindow(&main);
    loop.Attach(other);
    main.SetTimer(1, 100);
    other.SetTimer(2, 100);
    main.SetTimer(3, 100);
    // Timer 1 kills the two others that are due in the same pass and starts a new one.
    main.onTimer = [&](int id) {
        if (id != 1) return;
        other.KillTimer(2);
        main.KillTimer(3);
        main.KillTimer(1);
        main.SetTimer(1, 50);
    };
    time.clock().Advance(100);
    loop.RunPending();
    EXPECT_EQ(main.events, std::vector<std::string>{"timer 1"});
    EXPECT_TRUE(other.events.empty());
    time.clock().Advance(50);
    loop.RunPending();
    EXPECT_EQ(main.events, (std::vector<std::string>{"timer 1", "timer 1"}));
}

TEST(WindowMessages, PostedFromAnotherThreadArriveInOrderOnTheLoopThread) {
    HeadlessBackend backend({100, 100});
    EventLoop loop(backend);
    ProbeWindow main;
    loop.SetMainWindow(&main);
    std::vector<intptr_t> received;
    const std::thread::id loopThread = std::this_thread::get_id();
    bool allOnLoopThread = true;
    main.onMessage = [&](uint32_t m, intptr_t w) {
        allOnLoopThread = allOnLoopThread && std::this_thread::get_id() == loopThread;
        received.push_back(w);
        if (w == 499) loop.Quit(7);
    };
    std::thread worker([&] {
        for (intptr_t i = 0; i < 500; ++i) main.PostMessage(0x8001, i);
    });
    EXPECT_EQ(loop.Run(), 7);
    worker.join();
    ASSERT_EQ(received.size(), 500u);
    for (intptr_t i = 0; i < 500; ++i) ASSERT_EQ(received[static_cast<size_t>(i)], i);
    EXPECT_TRUE(allOnLoopThread);
}

// A message box opened inside a timer tick: the nested loop keeps other timers running, does
// not re-enter the tick that opened it, and returns the answer given by a key.
TEST(WindowModal, MessageBoxInsideATimerTick) {
    SimulatedTime time;
    HeadlessBackend backend({400, 300}, 96, &time.clock());
    EventLoop loop(backend);
    ProbeWindow main;
    main.paint = colours::kRed;
    loop.SetMainWindow(&main);

    ProbeWindow box;
    box.paint = colours::kBlue;
    box.onKey = [&](int vk) {
        if (vk == vk::kReturn) box.EndModal(6);
    };
    int depth = 0, maxDepth = 0, tick2DuringModal = 0, answer = 0;
    main.onTimer = [&](int id) {
        if (id == 2) {
            if (loop.ModalDepth() > 0) ++tick2DuringModal;
            return;
        }
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (answer == 0) answer = loop.RunModal(box, {0, 200, 400, 300});
        else loop.Quit(0);
        --depth;
    };
    main.SetTimer(1, 1000);
    main.SetTimer(2, 250);
    // The "pilot" answers after the box has been up for a while.
    int64_t openedAt = -1;
    Colour boxPixel = 0, mapPixel = 0;
    backend.SetIdleHook([&] {
        if (loop.ModalDepth() == 0) return;
        if (openedAt < 0) openedAt = time.clock().SteadyMilliseconds();
        if (time.clock().SteadyMilliseconds() - openedAt >= 3000 && backend.PresentCount() > 0) {
            boxPixel = backend.LastFrame().GetPixel(10, 250);
            mapPixel = backend.LastFrame().GetPixel(10, 10);
            backend.PushTap({10, 10});  // outside the box: goes nowhere
            backend.PushKey(vk::kReturn);
            openedAt = 1LL << 60;
        }
    });
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(answer, 6);
    EXPECT_EQ(maxDepth, 1);                 // timer 1 never re-entered while its box was open
    EXPECT_GE(tick2DuringModal, 10);        // other timers kept running in the nested loop
    EXPECT_EQ(boxPixel, colours::kBlue);    // the box painted over the main window
    EXPECT_EQ(mapPixel, colours::kRed);
    EXPECT_EQ(std::count(main.events.begin(), main.events.end(), "down 10,10"), 0);
    EXPECT_EQ(std::count(box.events.begin(), box.events.end(), "key 13"), 1);
    EXPECT_EQ(std::count(main.events.begin(), main.events.end(), "key 13"), 0);
    EXPECT_EQ(loop.ModalDepth(), 0);
}

TEST(WindowModal, InputRoutingCloseAndNesting) {
    HeadlessBackend backend({400, 300});
    EventLoop loop(backend);
    ProbeWindow main;
    loop.SetMainWindow(&main);

    // Keys and taps before any modal go to the main window.
    backend.PushKey(vk::kF1);
    backend.PushTap({5, 6});
    loop.RunPending();
    EXPECT_EQ(main.events, (std::vector<std::string>{"key 112", "keyup 112", "down 5,6", "up 5,6"}));
    main.events.clear();

    // A close request ends a modal window that does not handle it with kModalAborted; one that
    // answers Cancel on close returns 2. A nested modal returns first.
    struct CancelOnClose : ProbeWindow {
        void OnClose() override { EndModal(2); }
    } outer;
    ProbeWindow inner;
    int innerResult = 0;
    outer.onKey = [&](int vk) {
        if (vk == vk::kSpace) {
            backend.Push(InputEvent::CloseRequest());
            innerResult = loop.RunModal(inner, {100, 100, 200, 200});
            backend.Push(InputEvent::Down({150, 150}));
            backend.Push(InputEvent::Up({150, 150}));
            backend.Push(InputEvent::CloseRequest());
        }
    };
    backend.PushKey(vk::kSpace);
    const int outerResult = loop.RunModal(outer, {0, 0, 400, 300});
    EXPECT_EQ(innerResult, kModalAborted);
    EXPECT_EQ(outerResult, 2);
    EXPECT_EQ(std::count(outer.events.begin(), outer.events.end(), "down 150,150"), 1);
    EXPECT_TRUE(main.events.empty());
    EXPECT_EQ(loop.ActiveWindow(), &main);

    // The main window's default close quits the loop.
    backend.Push(InputEvent::CloseRequest());
    main.SetTimer(9, 60'000);  // only to keep a real-time loop from waiting without end if it failed
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(main.events, std::vector<std::string>{});
}

TEST(WindowModal, SimulatedLoopWithNothingToEndTheModalDoesNotHang) {
    SimulatedTime time;
    HeadlessBackend backend({100, 100}, 96, &time.clock());
    EventLoop loop(backend);
    ProbeWindow main, box;
    loop.SetMainWindow(&main);
    EXPECT_EQ(loop.RunModal(box, {0, 0, 100, 100}), kModalAborted);

    // A window destroyed while it runs modally ends its run.
    auto doomed = std::make_unique<ProbeWindow>();
    main.SetTimer(5, 100);
    main.onTimer = [&](int) { doomed.reset(); };
    EXPECT_EQ(loop.RunModal(*doomed, {0, 0, 50, 50}), kModalAborted);
    EXPECT_EQ(doomed, nullptr);
}

TEST(WindowPaint, OneUploadPerPaintAndTheDpiIsNeverZero) {
    HeadlessBackend backend({64, 48}, 0);
    EXPECT_EQ(backend.Dpi(), kDefaultDpi);
    EventLoop loop(backend);
    ProbeWindow main;
    main.paint = colours::kGreen;
    loop.SetMainWindow(&main);
    loop.RunPending();
    EXPECT_EQ(backend.PresentCount(), 1);
    loop.RunPending();  // nothing asked for a repaint
    EXPECT_EQ(backend.PresentCount(), 1);
    main.Invalidate();
    main.Invalidate();
    loop.RunPending();
    EXPECT_EQ(backend.PresentCount(), 2);
    EXPECT_EQ(backend.LastFrame().GetPixel(63, 47), colours::kGreen);

    // The main window follows a new screen size.
    backend.Resize({80, 60});
    loop.RunPending();
    EXPECT_EQ(main.Bounds(), (Rect{0, 0, 80, 60}));
    EXPECT_EQ(backend.LastFrame().Width(), 80);
}

TEST(WindowModeless, PaintsAboveTheMainWindowAndTakesTapsInsideIt) {
    HeadlessBackend backend({100, 100});
    EventLoop loop(backend);
    EXPECT_EQ(EventLoop::Current(), &loop);
    ProbeWindow main, progress;
    main.paint = colours::kRed;
    progress.paint = colours::kBlue;
    loop.SetMainWindow(&main);
    loop.ShowModeless(progress, {10, 10, 30, 30});
    backend.PushTap({15, 15});
    backend.PushTap({5, 5});
    backend.PushKey(vk::kReturn);
    loop.RunPending();
    EXPECT_EQ(backend.LastFrame().GetPixel(15, 15), colours::kBlue);
    EXPECT_EQ(backend.LastFrame().GetPixel(5, 5), colours::kRed);
    EXPECT_EQ(progress.events, (std::vector<std::string>{"down 15,15", "up 15,15"}));
    EXPECT_EQ(main.events, (std::vector<std::string>{"down 5,5", "up 5,5", "key 13", "keyup 13"}));
    loop.Hide(progress);
    loop.RunPending();
    EXPECT_EQ(backend.LastFrame().GetPixel(15, 15), colours::kRed);
    ProbeWindow survivor;  // outlives the inner loop it was attached to
    {
        HeadlessBackend other;
        EventLoop inner(other);
        EXPECT_EQ(EventLoop::Current(), &inner);
        inner.Attach(survivor);
        EXPECT_EQ(survivor.Loop(), &inner);
    }
    EXPECT_EQ(survivor.Loop(), nullptr);
    EXPECT_FALSE(survivor.SetTimer(1, 10));
    EXPECT_EQ(EventLoop::Current(), &loop);
}

TEST(KeyTranslation, SdlKeysBecomeVirtualKeyNumbers) {
    const std::pair<int32_t, int> table[] = {
        {SDLK_a, 'A'},           {SDLK_z, 'Z'},         {SDLK_0, '0'},           {SDLK_9, '9'},
        {SDLK_F1, 0x70},         {SDLK_F12, 0x7B},      {SDLK_F13, 0x7C},        {SDLK_F24, 0x87},
        {SDLK_RETURN, 0x0D},     {SDLK_KP_ENTER, 0x0D}, {SDLK_ESCAPE, 0x1B},     {SDLK_BACKSPACE, 0x08},
        {SDLK_TAB, 0x09},        {SDLK_SPACE, 0x20},    {SDLK_LEFT, 37},         {SDLK_UP, 38},
        {SDLK_RIGHT, 39},        {SDLK_DOWN, 40},       {SDLK_PAGEUP, 0x21},     {SDLK_PAGEDOWN, 0x22},
        {SDLK_HOME, 0x24},       {SDLK_END, 0x23},      {SDLK_INSERT, 0x2D},     {SDLK_DELETE, 0x2E},
        {SDLK_KP_0, 0x60},       {SDLK_KP_1, 0x61},     {SDLK_KP_9, 0x69},       {SDLK_KP_PLUS, 0x6B},
        {SDLK_KP_MINUS, 0x6D},   {SDLK_LSHIFT, 0x10},   {SDLK_RCTRL, 0x11},      {SDLK_LALT, 0x12},
        {SDLK_MINUS, 0xBD},      {SDLK_PERIOD, 0xBE},   {SDLK_COMMA, 0xBC},      {SDLK_UNKNOWN, 0},
        {SDLK_AUDIOPLAY, 0},
    };
    for (const auto& [sdl, vk] : table) EXPECT_EQ(VirtualKeyFromSdlKey(sdl), vk) << SDL_GetKeyName(sdl);
}

TEST(SdlWindow, DummyDriverOpensAWindowAndDeliversKeys) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    SdlOptions options;
    options.size = {320, 200};
    std::unique_ptr<DisplayBackend> backend = CreateSdlBackend(options, &error);
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_EQ(backend->ScreenSize(), (Size{320, 200}));
    EXPECT_EQ(backend->Dpi(), kDefaultDpi);

    EventLoop loop(*backend);
    ProbeWindow main;
    main.paint = colours::kYellow;
    loop.SetMainWindow(&main);
    main.onKey = [&](int vk) {
        if (vk == vk::kF3) loop.Quit(3);
    };
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F3;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_EQ(loop.Run(), 3);
    loop.Paint();
    EXPECT_EQ(loop.Frame().GetPixel(5, 5), colours::kYellow);
    // The frame reached the window's surface.
    SDL_Window* window = SDL_GetWindowFromID(1);
    if (window != nullptr) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        ASSERT_NE(surface, nullptr);
        SDL_LockSurface(surface);
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + 5 * surface->pitch;
        uint32_t pixel = 0;
        std::memcpy(&pixel, row + 5 * surface->format->BytesPerPixel, sizeof pixel);
        SDL_UnlockSurface(surface);
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(pixel, surface->format, &r, &g, &b);
        EXPECT_EQ(Rgb(r, g, b), colours::kYellow);
    }

    // Typed text arrives as UTF-8.
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::strcpy(t.text.text, "\xc3\xa4");
    ASSERT_EQ(SDL_PushEvent(&t), 1);
    loop.RunPending();
    EXPECT_EQ(main.events.back(), "text \xc3\xa4");

    // A message posted from another thread wakes the waiting SDL loop.
    main.onMessage = [&](uint32_t m, intptr_t) { loop.Quit(static_cast<int>(m)); };
    std::thread worker([&] { main.PostMessage(42); });
    EXPECT_EQ(loop.Run(), 42);
    worker.join();
}

}  // namespace
}  // namespace trelvo::platform
