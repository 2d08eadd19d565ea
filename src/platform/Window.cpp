/*
 * Implements the window services and the event loop that drives them: each Window forwards timer,
 * message, modal and repaint requests to the EventLoop it is attached to, and does nothing while
 * detached. The loop keeps timers in a list, posted messages in a mutex-guarded deque and a stack
 * of ModalFrame pointers that live on RunModal's stack. Each Step runs queued messages, then due
 * timers, then pending input, and only when none of these handled anything paints once and waits
 * on the back end for the next timer or event. Nested RunModal calls reuse Step and stop as soon
 * as their own frame ends or Quit is requested. Detach scrubs a window from every list, so no
 * pointer to a destroyed window stays behind.
 */
#include "platform/Window.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"

#include <algorithm>

namespace trelvo::platform {

namespace {
// Every due time is in steady milliseconds from CurrentClock, so moving a ManualClock moves all
// timers with it.
int64_t Now() { return CurrentClock().SteadyMilliseconds(); }
// Bounds a burst of self-reposting messages in RunPending.
constexpr int kMaxPendingPasses = 1000;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Window

Window::~Window() {
    // Detaching here removes the timers, queued messages, modal frames and pointer capture that
    // still name this window.
    if (loop_) loop_->Detach(*this);
}

// Without a loop there is nothing to end. A window that is neither modal nor the main window
// ignores the close request.
void Window::OnClose() {
    if (!loop_) return;
    if (IsModal()) EndModal(kModalAborted);
    else if (loop_->MainWindow() == this) loop_->Quit(0);
}

void Window::SetBounds(const Rect& bounds) {
    // OnSize runs only when width or height changed; a pure move only repaints.
    const bool resized = bounds.Width() != bounds_.Width() || bounds.Height() != bounds_.Height();
    bounds_ = bounds;
    if (resized) OnSize({bounds.Width(), bounds.Height()});
    Invalidate();
}

void Window::Invalidate() {
    if (loop_) loop_->Invalidate();
}

// False only when detached; the loop itself always accepts and raises intervals below 1 ms to 1.
bool Window::SetTimer(int timerId, int intervalMs) { return loop_ && loop_->SetTimer(*this, timerId, intervalMs); }

void Window::KillTimer(int timerId) {
    if (loop_) loop_->KillTimer(*this, timerId);
}

bool Window::PostMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
    return loop_ && loop_->Post(*this, message, wParam, lParam);
}

void Window::EndModal(int result) {
    if (loop_) loop_->EndModal(*this, result);
}

// True only while some unended modal frame names this window.
bool Window::IsModal() const { return loop_ && loop_->IsModal(*this); }

// ---------------------------------------------------------------------------------------------
// EventLoop

namespace {
// One pointer for the whole process, not one per thread.
EventLoop* currentLoop = nullptr;
}  // namespace

EventLoop* EventLoop::Current() { return currentLoop; }

// The previous current loop is saved so the destructor can restore it; loops destroyed in reverse
// order of construction unwind like a stack.
EventLoop::EventLoop(DisplayBackend& backend) : backend_(backend), previousCurrent_(currentLoop) { currentLoop = this; }

EventLoop::~EventLoop() {
    // Called before frame_ is destroyed, so a back end that kept a reference to it can drop it.
    backend_.FrameGone(frame_);
    if (currentLoop == this) currentLoop = previousCurrent_;
    // Windows may outlive the loop; they must not call back into it.
    for (Window* w : attached_) w->loop_ = nullptr;
}

Size EventLoop::ScreenSize() const { return backend_.ScreenSize(); }

int EventLoop::Dpi() const {
    const int dpi = backend_.Dpi();
    return dpi > 0 ? dpi : kDefaultDpi;
}

void EventLoop::Attach(Window& window) {
    // Attaching again to the same loop does nothing; moving from another loop detaches there
    // first, which drops its timers and queued messages.
    if (window.loop_ == this) return;
    if (window.loop_) window.loop_->Detach(window);
    window.loop_ = this;
    attached_.push_back(&window);
}

void EventLoop::Detach(Window& window) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->window == &window) {
            // A timer whose OnTimer is on the stack cannot be erased, because RunDueTimers still
            // holds a reference to it; it is marked killed, unlinked from the window and removed
            // after it returns.
            if (it->running) {
                it->killed = true;
                it->window = nullptr;
                ++it;
            } else {
                it = timers_.erase(it);
            }
        } else {
            ++it;
        }
    }
    {
        // The lock is needed because Post may run on other threads.
        std::lock_guard<std::mutex> guard(messageLock_);
        messages_.erase(std::remove_if(messages_.begin(), messages_.end(),
                                       [&](const Message& m) { return m.window == &window; }),
                        messages_.end());
    }
    for (ModalFrame* frame : modal_) {
        if (frame->window == &window) {
            frame->window = nullptr;
            // The nested RunModal of this window returns kModalAborted; a frame that already ended
            // keeps its result. The cleared window pointer makes Paint and ActiveWindow skip the
            // frame.
            if (!frame->ended) {
                frame->ended = true;
                frame->result = kModalAborted;
            }
        }
    }
    if (main_ == &window) main_ = nullptr;
    modeless_.erase(std::remove(modeless_.begin(), modeless_.end(), &window), modeless_.end());
    if (pointerCapture_ == &window) pointerCapture_ = nullptr;
    attached_.erase(std::remove(attached_.begin(), attached_.end(), &window), attached_.end());
    window.loop_ = nullptr;
    // The next idle turn repaints the frame without the window.
    invalid_ = true;
}

void EventLoop::SetMainWindow(Window* window) {
    main_ = window;
    // Passing nullptr clears the main window without detaching the old one.
    if (!window) return;
    Attach(*window);
    const Size size = ScreenSize();
    window->SetBounds({0, 0, size.width, size.height});
    invalid_ = true;
}

void EventLoop::ShowModeless(Window& window, const Rect& bounds) {
    Attach(window);
    // No duplicates: showing an already shown window again only updates its bounds and keeps its
    // place in the stacking order.
    if (std::find(modeless_.begin(), modeless_.end(), &window) == modeless_.end()) modeless_.push_back(&window);
    window.SetBounds(bounds);
    invalid_ = true;
}

// The window stays attached, so its timers and posted messages keep arriving.
void EventLoop::Hide(Window& window) {
    modeless_.erase(std::remove(modeless_.begin(), modeless_.end(), &window), modeless_.end());
    if (pointerCapture_ == &window) pointerCapture_ = nullptr;
    invalid_ = true;
}

Window* EventLoop::ActiveWindow() const {
    for (auto it = modal_.rbegin(); it != modal_.rend(); ++it) {
        // The topmost frame that has not ended and still has a window wins; otherwise the main
        // window, which may be null.
        if ((*it)->window && !(*it)->ended) return (*it)->window;
    }
    return main_;
}

bool EventLoop::SetTimer(Window& window, int id, int intervalMs) {
    // Example: SetTimer(w, 3, 0) becomes an interval of 1 ms, due at now + 1.
    if (intervalMs < 1) intervalMs = 1;
    const int64_t due = Now() + intervalMs;
    for (Timer& t : timers_) {
        // A live timer with the same id is restarted in place and keeps its serial; a killed one
        // that is still running is skipped, so a new entry is made beside it.
        if (t.window == &window && t.id == id && !t.killed) {
            t.interval = intervalMs;
            t.due = due;
            return true;
        }
    }
    timers_.push_back(Timer{&window, id, intervalMs, due, false, false, nextTimerSerial_++});
    return true;
}

void EventLoop::KillTimer(Window& window, int id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->window == &window && it->id == id && !it->killed) {
            // Erasing a running entry would invalidate the reference RunDueTimers holds.
            if (it->running) it->killed = true;
            else timers_.erase(it);
            return;
        }
    }
}

bool EventLoop::Post(Window& window, uint32_t message, intptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard<std::mutex> guard(messageLock_);
        messages_.push_back(Message{&window, message, wParam, lParam});
    }
    // Wake makes a blocked Wait return so the message is handled promptly.
    backend_.Wake();
    return true;
}

void EventLoop::EndModal(Window& window, int result) {
    // Searched from the top, so only the innermost unended run of this window ends; for a window
    // that is not modal nothing happens.
    for (auto it = modal_.rbegin(); it != modal_.rend(); ++it) {
        if ((*it)->window == &window && !(*it)->ended) {
            (*it)->ended = true;
            (*it)->result = result;
            // Wakes a blocked Wait so the nested loop can see the ended flag.
            backend_.Wake();
            return;
        }
    }
}

bool EventLoop::IsModal(const Window& window) const {
    return std::any_of(modal_.begin(), modal_.end(), [&](const ModalFrame* f) { return f->window == &window && !f->ended; });
}

void EventLoop::Quit(int code) {
    quitCode_ = code;
    quit_ = true;
    backend_.Wake();
}

// Run passes no frame, so for it only a Quit ends the loop.
bool EventLoop::LoopShouldEnd(const ModalFrame* frame) const { return quit_ || (frame && frame->ended); }

int EventLoop::Run() {
    // A Quit requested before Run means the loop body never runs.
    while (!quit_) {
        // Step answers false only when the back end stalled with no message queued.
        if (!Step(nullptr)) {
            DebugLog::Log().Format("EventLoop::Run: nothing left that could wake the loop, stopping");
            break;
        }
    }
    // The request is used up, so the loop can be run again (tests, a restarted session).
    quit_ = false;
    return quitCode_;
}

int EventLoop::RunModal(Window& window, const Rect& bounds) {
    Attach(window);
    // The frame lives on this stack; its pointer is removed from modal_ before the function
    // returns. Its result starts as kModalAborted.
    ModalFrame frame{&window, false, kModalAborted};
    modal_.push_back(&frame);
    // A drag begun in a window below is released; its PointerUp then goes nowhere.
    pointerCapture_ = nullptr;
    window.SetBounds(bounds);
    invalid_ = true;
    while (!LoopShouldEnd(&frame)) {
        if (!Step(&frame)) {
            DebugLog::Log().Format("EventLoop::RunModal: nothing left that could end the modal window");
            break;
        }
    }
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &frame), modal_.end());
    if (pointerCapture_ == &window) pointerCapture_ = nullptr;
    invalid_ = true;
    // A frame ended by Detach already carries kModalAborted; a quit or stall leaves it unended and
    // gives the same value.
    return frame.ended ? frame.result : kModalAborted;
}

int EventLoop::RunMessages() {
    size_t count;
    {
        std::lock_guard<std::mutex> guard(messageLock_);
        // The count is taken once: messages posted by handlers during this pass wait for the next
        // pass, so a message that reposts itself cannot starve timers and input.
        count = messages_.size();
    }
    int handled = 0;
    // A handler may open a nested modal run; once the run this pass belongs to ends, the rest of
    // the queue stays for the outer loop.
    const ModalFrame* frame = modal_.empty() ? nullptr : modal_.back();
    for (size_t i = 0; i < count; ++i) {
        Message m;
        {
            std::lock_guard<std::mutex> guard(messageLock_);
            if (messages_.empty()) break;
            m = messages_.front();
            messages_.pop_front();
        }
        if (!m.window) continue;
        m.window->OnMessage(m.message, m.wParam, m.lParam);
        ++handled;
        if (LoopShouldEnd(frame)) break;
    }
    return handled;
}

int EventLoop::RunDueTimers() {
    // The time is read once, so a slow handler does not make more timers due within the same pass.
    const int64_t now = Now();
    // Due timers, earliest first. Handlers may set, kill or nest (and so remove entries), so
    // each is looked up again by its serial just before it is delivered.
    std::vector<std::pair<int64_t, uint64_t>> due;
    for (Timer& t : timers_) {
        if (t.killed || !t.window || t.due > now) continue;
        if (t.running) {
            // Still inside its own tick (a modal opened from it): this tick is dropped.
            t.due = now + t.interval;
            continue;
        }
        due.emplace_back(t.due, t.serial);
    }
    // Pairs sort by due time, then by serial, so timers due at the same time fire in creation
    // order.
    std::stable_sort(due.begin(), due.end());
    const ModalFrame* frame = modal_.empty() ? nullptr : modal_.back();
    int handled = 0;
    for (const auto& entry : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.serial == entry.second; });
        if (it == timers_.end()) continue;
        Timer& t = *it;
        // Checked again because an earlier handler may have killed it, restarted it with a later
        // due time, or still be inside it.
        if (t.killed || !t.window || t.running || t.due > now) continue;
        t.due += t.interval;
        // Example: interval 100, due 1000; at now 1030 the next due is 1100, at now 1250 it would
        // be 1100 again, so it becomes 1350 and missed ticks are dropped.
        if (t.due <= now) t.due = now + t.interval;
        // While running, the entry is only marked when killed, never erased, so `t` stays valid.
        t.running = true;
        t.window->OnTimer(t.id);
        t.running = false;
        ++handled;
        if (LoopShouldEnd(frame)) break;
    }
    // Timers killed while they ran are removed now that they no longer run.
    timers_.remove_if([](const Timer& t) { return t.killed && !t.running; });
    return handled;
}

int64_t EventLoop::NextTimerDelay() const {
    const int64_t now = Now();
    int64_t best = -1;
    for (const Timer& t : timers_) {
        if (t.killed || t.running || !t.window) continue;
        // Overdue timers count as 0, never as a negative delay.
        const int64_t delay = std::max<int64_t>(0, t.due - now);
        if (best < 0 || delay < best) best = delay;
    }
    return best;
}

bool EventLoop::Step(const ModalFrame* frame) {
    int handled = RunMessages();
    if (LoopShouldEnd(frame)) return true;
    handled += RunDueTimers();
    if (LoopShouldEnd(frame)) return true;
    InputEvent event;
    // A zero timeout polls, so every queued input event is drained without blocking.
    while (backend_.Wait(0, event) == DisplayBackend::WaitResult::Event) {
        Dispatch(event);
        ++handled;
        if (LoopShouldEnd(frame)) return true;
    }
    // Any work done means another turn before painting, so a paint happens only when the loop is
    // idle.
    if (handled > 0) return true;
    if (invalid_) Paint();

    int64_t timeout = NextTimerDelay();
    {
        std::lock_guard<std::mutex> guard(messageLock_);
        // A message posted from another thread after RunMessages took its count must not wait
        // behind a long timeout.
        if (!messages_.empty()) timeout = 0;
    }
    if (timeout == 0) return true;
    switch (backend_.Wait(timeout, event)) {
        case DisplayBackend::WaitResult::Event: Dispatch(event); return true;
        case DisplayBackend::WaitResult::Timeout: return true;
        // With no input and no timer possible, only a queued message can still move the loop on;
        // otherwise Step reports the stall.
        case DisplayBackend::WaitResult::Stalled: {
            std::lock_guard<std::mutex> guard(messageLock_);
            return !messages_.empty();
        }
    }
    return true;
}

int EventLoop::RunPending() {
    int total = 0;
    // Passes repeat until one handles nothing, so work produced by handlers is included.
    for (int pass = 0; pass < kMaxPendingPasses; ++pass) {
        int handled = RunMessages();
        handled += RunDueTimers();
        InputEvent event;
        while (backend_.Wait(0, event) == DisplayBackend::WaitResult::Event) {
            Dispatch(event);
            ++handled;
        }
        total += handled;
        if (handled == 0) break;
    }
    if (invalid_) Paint();
    return total;
}

void EventLoop::Dispatch(const InputEvent& event) {
    Window* active = ActiveWindow();
    // True when a modal window is on top; with no main window and no modal window the active
    // window is null.
    const bool modal = active && active != main_;
    switch (event.type) {
        case InputEvent::Type::KeyDown:
            if (active) active->OnKeyDown(event.key);
            break;
        case InputEvent::Type::KeyUp:
            if (active) active->OnKeyUp(event.key);
            break;
        case InputEvent::Type::Text:
            if (active) active->OnText(event.text);
            break;
        case InputEvent::Type::PointerDown:
            // Modeless windows take taps only while no modal window is open, the most recently
            // shown first; the tapped window captures the pointer.
            if (!modal) {
                // A modeless window on top takes taps inside it.
                for (auto it = modeless_.rbegin(); it != modeless_.rend(); ++it) {
                    if ((*it)->Bounds().Contains(event.point)) {
                        pointerCapture_ = *it;
                        (*it)->OnPointerDown(event.point);
                        return;
                    }
                }
            }
            // Under a modal window, taps outside it go nowhere.
            if (active && active->Bounds().Contains(event.point)) {
                pointerCapture_ = active;
                active->OnPointerDown(event.point);
            }
            break;
        case InputEvent::Type::PointerMove:
            // The capturing window gets every move wherever the pointer is; without capture, under
            // a modal window only moves inside it are delivered.
            if (pointerCapture_) pointerCapture_->OnPointerMove(event.point, event.pressed);
            else if (active && (!modal || active->Bounds().Contains(event.point)))
                active->OnPointerMove(event.point, event.pressed);
            break;
        case InputEvent::Type::PointerUp:
            if (pointerCapture_) {
                Window* target = pointerCapture_;
                // Capture is cleared before the call, so a handler that opens a modal run starts
                // without a stale capture.
                pointerCapture_ = nullptr;
                target->OnPointerUp(event.point);
            }
            break;
        case InputEvent::Type::Close:
            if (active) active->OnClose();
            else Quit(0);
            break;
        case InputEvent::Type::Resize: ResizeScreen(event.size); break;
        case InputEvent::Type::Expose: invalid_ = true; break;
    }
}

void EventLoop::ResizeScreen(Size size) {
    // Only the main window follows the screen; modeless and modal windows keep their bounds.
    if (main_) main_->SetBounds({0, 0, size.width, size.height});
    invalid_ = true;
}

void EventLoop::Paint() {
    // Cleared first, so an Invalidate made from OnPaint causes another paint later.
    invalid_ = false;
    const Size size = ScreenSize();
    // On a zero-sized screen nothing is painted and the request is still used up.
    if (size.width < 1 || size.height < 1) return;
    // The frame is recreated only on a size change; otherwise the old content stays and each
    // window paints over its bounds.
    if (frame_.Width() != size.width || frame_.Height() != size.height) frame_.Create(size.width, size.height, colours::kBlack);
    Canvas& canvas = frame_.GetCanvas();
    canvas.SetDpi(Dpi());
    const CanvasState clean;
    auto paint = [&](Window* window) {
        if (!window) return;
        // Pen, brush, font and clip are reset for each window so one window's state does not leak
        // into the next.
        canvas.Restore(clean);
        canvas.SetClipRect(window->Bounds());
        window->OnPaint(canvas);
    };
    // Without a main window nothing would cover the previous frame.
    if (!main_) frame_.Fill(colours::kBlack);
    paint(main_);
    // A copy, so a window may Hide or ShowModeless from OnPaint.
    const std::vector<Window*> modeless = modeless_;
    for (Window* window : modeless) paint(window);
    // A copy: a window may end or open a modal run from OnPaint only at its own risk, but the
    // list itself must not change under the iteration.
    const std::vector<ModalFrame*> frames = modal_;
    for (ModalFrame* frame : frames) {
        // Frames that ended but whose RunModal has not yet returned are not drawn.
        if (!frame->ended) paint(frame->window);
    }
    canvas.Restore(clean);
    backend_.Present(frame_);
}

}  // namespace trelvo::platform
