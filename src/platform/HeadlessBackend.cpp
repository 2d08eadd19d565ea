/*
 * Implements a display backend without a screen for tests and headless runs. Presented frames are
 * remembered by address and copied only when they go away, and input is queued under a mutex with
 * a condition variable waking Wait. Wait hands out queued events first, then runs the idle hook,
 * honours Wake, and with a simulated clock advances that clock instead of sleeping.
 */
#include "platform/Clock.hpp"
#include "platform/Window.hpp"

#include <chrono>

namespace trelvo::platform {

HeadlessBackend::HeadlessBackend(Size size, int dpi, ManualClock* simulatedClock)
    : size_(size), dpi_(dpi > 0 ? dpi : kDefaultDpi), clock_(simulatedClock) {}

void HeadlessBackend::Present(const Bitmap& frame) {
    // Only the address is kept; the caller's bitmap must stay alive until FrameGone.
    presented_ = &frame;
    ++presentCount_;
    if (frameSink_) frameSink_(frame);
}

void HeadlessBackend::FrameGone(const Bitmap& frame) {
    // Frames other than the one last presented are ignored.
    if (presented_ != &frame) return;
    lastFrame_ = frame.Clone();
    presented_ = nullptr;
}

void HeadlessBackend::Push(const InputEvent& event) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(event);
    }
    // Notified after the lock is released so the woken waiter does not block on it again.
    wake_.notify_all();
}

void HeadlessBackend::PushKey(int virtualKey) {
    Push(InputEvent::KeyDown(virtualKey));
    Push(InputEvent::KeyUp(virtualKey));
}

void HeadlessBackend::PushTap(Point p) {
    Push(InputEvent::Down(p));
    Push(InputEvent::Up(p));
}

void HeadlessBackend::Resize(Size size) {
    InputEvent e;
    e.type = InputEvent::Type::Resize;
    e.size = size;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The size is updated before the Resize event is queued, so a reader of the event sees it
        // already.
        size_ = size;
    }
    Push(e);
}

void HeadlessBackend::Wake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        woken_ = true;
    }
    wake_.notify_all();
}

DisplayBackend::WaitResult HeadlessBackend::Wait(int64_t timeoutMs, InputEvent& event) {
    std::unique_lock<std::mutex> lock(lock_);
    auto take = [&]() {
        event = queue_.front();
        queue_.pop_front();
        return WaitResult::Event;
    };
    if (!queue_.empty()) return take();
    // A zero timeout polls without consuming a pending Wake.
    if (timeoutMs == 0) return WaitResult::Timeout;
    if (idleHook_) {
        // The hook may push input (it runs without the lock).
        lock.unlock();
        idleHook_();
        lock.lock();
        if (!queue_.empty()) return take();
    }
    if (woken_) {
        woken_ = false;
        return WaitResult::Timeout;
    }
    if (clock_) {
        // With simulated time an endless wait could never end, so it is reported as stalled;
        // otherwise time jumps ahead, e.g. Wait(250) with no input advances the clock 250 ms and
        // returns at once.
        if (timeoutMs < 0) return WaitResult::Stalled;
        clock_->Advance(timeoutMs);
        return WaitResult::Timeout;
    }
    auto ready = [&] { return !queue_.empty() || woken_; };
    // A negative timeout with a limit set waits at most that long and reports Stalled if nothing
    // arrived.
    if (timeoutMs < 0 && unboundedWaitLimitMs_ >= 0) {
        if (!wake_.wait_for(lock, std::chrono::milliseconds(unboundedWaitLimitMs_), ready)) return WaitResult::Stalled;
    } else if (timeoutMs < 0) {
        wake_.wait(lock, ready);
    } else {
        wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    if (!queue_.empty()) return take();
    woken_ = false;
    return WaitResult::Timeout;
}

}  // namespace trelvo::platform
