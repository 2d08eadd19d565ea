#pragma once
// Windows, input, timers, posted messages and modal loops.
//
// The program has one screen-sized frame. The main window and every modal window above it paint
// into that frame, bottom to top, and the finished frame is handed to the display back end in
// one upload (no partial frame is ever visible). Input arrives as Windows virtual-key numbers
// and pointer positions in screen pixels.
//
// Modal loops nest: RunModal runs the same loop again until the window calls EndModal, which is
// how a message box opened inside a timer tick or a command works. While a modal window is
// open, keys and pointer input go to the topmost modal window only; timers and posted messages
// still reach every window. A timer is not delivered again to a window while that window is
// still inside an OnTimer call for the same timer (a tick that opens a message box does not
// open a second one underneath on the next tick); the ticks in between are dropped.
//
// Back ends: SDL2 (a window on a desktop, full screen on a device; SDL_VIDEODRIVER=dummy works
// without a display) and a headless one that runs the same loop without a window, driven by
// tests (queued input, an idle hook) or by simulated time (a ManualClock moved to the next due
// timer whenever the loop would wait). Time is read through CurrentClock().
#include "platform/Bitmap.hpp"
#include "platform/Canvas.hpp"
#include "platform/KeyCodes.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::platform {

class EventLoop;
class ManualClock;

// What RunModal answers when the window did not call EndModal: the loop was asked to quit, the
// window was destroyed, or a simulated headless loop had nothing left that could end it.
constexpr int kModalAborted = -1;

// ---------------------------------------------------------------------------------------------
class Window {
public:
    Window() = default;
    // Leaves the loop: timers are killed, queued messages dropped, a modal run ends.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Draws the window's part of the frame. The canvas is the whole frame in screen
    // coordinates, clipped to Bounds(), its state reset (black pen, white brush, default font).
    virtual void OnPaint(Canvas& canvas) {}
    virtual void OnPointerDown(Point p) {}
    virtual void OnPointerMove(Point p, bool pressed) {}
    virtual void OnPointerUp(Point p) {}
    virtual void OnKeyDown(int virtualKey) {}
    virtual void OnKeyUp(int virtualKey) {}
    // Text typed on a keyboard (UTF-8, after the key-down of the same key), for input fields.
    virtual void OnText(std::string_view utf8) {}
    virtual void OnTimer(int timerId) {}
    virtual void OnMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {}
    // After the bounds changed (the main window follows the screen size).
    virtual void OnSize(Size size) {}
    // The user closed the window through the window system. The default ends a modal window
    // with kModalAborted and makes the main window quit the loop.
    virtual void OnClose();

    // --- services (valid once the window belongs to a loop) -----------------------------------
    EventLoop* Loop() const { return loop_; }
    const Rect& Bounds() const { return bounds_; }
    void SetBounds(const Rect& bounds);
    // Asks for a repaint of the frame; the loop paints once when it has nothing else to do.
    void Invalidate();
    // Numbered timers per window; setting an existing id restarts it. Interval in ms (>= 1).
    bool SetTimer(int timerId, int intervalMs);
    void KillTimer(int timerId);
    // Queues a message for OnMessage; safe from any thread. False when the window has no loop.
    bool PostMessage(uint32_t message, intptr_t wParam = 0, intptr_t lParam = 0);
    // Ends this window's modal run with `result` once control returns to its loop.
    void EndModal(int result);
    bool IsModal() const;

private:
    friend class EventLoop;
    EventLoop* loop_ = nullptr;
    Rect bounds_;
};

// ---------------------------------------------------------------------------------------------
struct InputEvent {
    enum class Type { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Text, Close, Resize, Expose };
    Type type = Type::Expose;
    Point point;          // pointer events, screen pixels
    bool pressed = false;  // PointerMove: a button/finger is down
    int key = 0;           // key events: virtual-key number
    Size size;             // Resize: new screen size
    std::string text;      // Text: UTF-8

    static InputEvent KeyDown(int vk) { InputEvent e; e.type = Type::KeyDown; e.key = vk; return e; }
    static InputEvent KeyUp(int vk) { InputEvent e; e.type = Type::KeyUp; e.key = vk; return e; }
    static InputEvent Down(Point p) { InputEvent e; e.type = Type::PointerDown; e.point = p; e.pressed = true; return e; }
    static InputEvent Move(Point p, bool pressed) { InputEvent e; e.type = Type::PointerMove; e.point = p; e.pressed = pressed; return e; }
    static InputEvent Up(Point p) { InputEvent e; e.type = Type::PointerUp; e.point = p; return e; }
    static InputEvent TextInput(std::string utf8) { InputEvent e; e.type = Type::Text; e.text = std::move(utf8); return e; }
    static InputEvent CloseRequest() { InputEvent e; e.type = Type::Close; return e; }
};

// The display and input source of an EventLoop.
class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual Size ScreenSize() const = 0;
    // Pixels per inch of the screen; never 0 (96 when the system reports none).
    virtual int Dpi() const = 0;
    // Shows the finished frame (one upload). The frame stays the caller's; a back end that
    // keeps showing it may keep a reference until FrameGone.
    virtual void Present(const Bitmap& frame) = 0;
    // The frame given to Present is about to be destroyed.
    virtual void FrameGone(const Bitmap& frame) {}

    enum class WaitResult { Event, Timeout, Stalled };
    // Waits up to timeoutMs (< 0: no timer pending, wait without limit) for one input event or
    // a Wake. Event: `event` is filled. Stalled: nothing can ever arrive (a simulated headless
    // loop with no timer and no queued input).
    virtual WaitResult Wait(int64_t timeoutMs, InputEvent& event) = 0;
    // Makes a waiting Wait return; safe from any thread.
    virtual void Wake() = 0;
    virtual void SetTitle(std::string_view title) {}
};

// No window: frames are kept in memory (and handed to a sink, e.g. to write PNG files).
class HeadlessBackend final : public DisplayBackend {
public:
    // With a simulated clock, waiting for a timer moves that clock to the due time at once
    // instead of sleeping. Without one, Wait sleeps in real time.
    explicit HeadlessBackend(Size size = {800, 480}, int dpi = kDefaultDpi, ManualClock* simulatedClock = nullptr);

    Size ScreenSize() const override { return size_; }
    int Dpi() const override { return dpi_; }
    // Keeps a reference to the loop's frame, no copy: the frame is only drawn into while the
    // loop paints, and then presented again.
    void Present(const Bitmap& frame) override;
    void FrameGone(const Bitmap& frame) override;
    WaitResult Wait(int64_t timeoutMs, InputEvent& event) override;
    void Wake() override;

    // Input delivered in order by the loop; safe from any thread.
    void Push(const InputEvent& event);
    void PushKey(int virtualKey);  // down and up
    void PushTap(Point p);         // down and up
    // Called each time the loop has nothing queued and would wait; it may Push input (tests
    // answer a modal window this way).
    void SetIdleHook(std::function<void()> hook) { idleHook_ = std::move(hook); }
    // Called with every presented frame.
    void SetFrameSink(std::function<void(const Bitmap&)> sink) { frameSink_ = std::move(sink); }
    void Resize(Size size);  // queues a Resize event
    // Tests without a simulated clock: a wait with no timer pending gives up after `ms` and
    // reports Stalled, so an event that never comes ends the modal loop instead of hanging the
    // test (< 0: wait without limit, as a real display does).
    void SetUnboundedWaitLimit(int64_t ms) { unboundedWaitLimitMs_ = ms; }

    // The frame last presented (a copy of it once its loop is gone).
    const Bitmap& LastFrame() const { return presented_ != nullptr ? *presented_ : lastFrame_; }
    int PresentCount() const { return presentCount_; }

private:
    Size size_;
    int dpi_;
    ManualClock* clock_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<InputEvent> queue_;
    bool woken_ = false;
    int64_t unboundedWaitLimitMs_ = -1;
    std::function<void()> idleHook_;
    std::function<void(const Bitmap&)> frameSink_;
    const Bitmap* presented_ = nullptr;
    Bitmap lastFrame_;
    int presentCount_ = 0;
};

struct SdlOptions {
    Size size{800, 480};     // window size on a desktop
    bool fullScreen = false;  // a device: the whole screen
    std::string title = "Trelvo";
    int dpi = 0;              // 0: ask the system (96 when it does not know)
};
// nullptr (and the reason in *error and the log) when no window can be opened.
std::unique_ptr<DisplayBackend> CreateSdlBackend(const SdlOptions& options, std::string* error = nullptr);

// ---------------------------------------------------------------------------------------------
class EventLoop {
public:
    explicit EventLoop(DisplayBackend& backend);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The loop of the program: the most recently constructed loop that still exists (toolkit
    // calls such as a message box, which get no loop passed, run their modal window on it).
    static EventLoop* Current();

    DisplayBackend& Backend() { return backend_; }
    Size ScreenSize() const;
    int Dpi() const;

    // The bottom window; it covers the screen and follows its size.
    void SetMainWindow(Window* window);
    Window* MainWindow() const { return main_; }
    // Gives a window timers, posted messages and EndModal without showing it.
    void Attach(Window& window);
    // A window shown above the main window (and below modal ones) that does not block the rest:
    // a progress or start-up window. It gets pointer input inside its bounds while no modal
    // window is open; keys stay with the main window. Hide takes it off the screen again.
    void ShowModeless(Window& window, const Rect& bounds);
    void Hide(Window& window);

    // The window that gets keys: the topmost modal window, else the main window.
    Window* ActiveWindow() const;
    int ModalDepth() const { return static_cast<int>(modal_.size()); }

    // Runs until Quit (or a stalled simulated loop); returns the code given to Quit. A Quit
    // made before Run counts; the request is used up when Run returns.
    int Run();
    void Quit(int code = 0);
    bool QuitRequested() const { return quit_; }

    // Shows `window` above the others with `bounds` and runs a nested loop until it calls
    // EndModal (the result is returned) or the loop quits (kModalAborted).
    int RunModal(Window& window, const Rect& bounds);

    // Handles everything pending now without waiting: queued input, posted messages, due
    // timers, then one paint if something asked for it. Returns the number of events, messages
    // and timer ticks handled. Tests call it after moving a ManualClock.
    int RunPending();

    // Paints every window into the frame and presents it, now.
    void Paint();
    void Invalidate() { invalid_ = true; }
    bool IsInvalid() const { return invalid_; }
    const Bitmap& Frame() const { return frame_; }

    // Delivers one input event as the back end would.
    void Dispatch(const InputEvent& event);

    // Milliseconds until the next timer is due (0 when one is due, -1 when there is none).
    int64_t NextTimerDelay() const;

private:
    friend class Window;
    struct Timer {
        Window* window;
        int id;
        int64_t interval;
        int64_t due;
        bool running;
        bool killed;
        uint64_t serial;  // identifies the entry across handler calls that change the list
    };
    struct Message {
        Window* window;
        uint32_t message;
        intptr_t wParam;
        intptr_t lParam;
    };
    struct ModalFrame {
        Window* window;
        bool ended;
        int result;
    };

    void Detach(Window& window);
    bool SetTimer(Window& window, int id, int intervalMs);
    void KillTimer(Window& window, int id);
    bool Post(Window& window, uint32_t message, intptr_t wParam, intptr_t lParam);
    void EndModal(Window& window, int result);
    bool IsModal(const Window& window) const;

    // One turn: pending work, else a paint, else a wait. False when the loop stalled.
    bool Step(const ModalFrame* frame);
    int RunMessages();
    int RunDueTimers();
    bool LoopShouldEnd(const ModalFrame* frame) const;
    void ResizeScreen(Size size);

    DisplayBackend& backend_;
    Window* main_ = nullptr;
    std::vector<ModalFrame*> modal_;
    std::vector<Window*> modeless_;
    std::vector<Window*> attached_;
    EventLoop* previousCurrent_ = nullptr;
    std::list<Timer> timers_;
    uint64_t nextTimerSerial_ = 1;
    mutable std::mutex messageLock_;
    std::deque<Message> messages_;
    Window* pointerCapture_ = nullptr;
    Bitmap frame_;
    bool invalid_ = true;
    // Quit may come from another thread (a shutdown signal).
    std::atomic<bool> quit_{false};
    std::atomic<int> quitCode_{0};
};

}  // namespace trelvo::platform
