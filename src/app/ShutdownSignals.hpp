#pragma once
// SIGTERM and SIGINT end the program the way "Exit" does: a device switched off by its power
// button, a service manager stopping the program or Ctrl-C in a terminal. The signals are
// blocked in every thread of the program (threads started later inherit that) and taken by one
// watcher thread with sigtimedwait, so nothing runs inside a signal handler: the first signal
// calls the program's request on the watcher thread; a second one, while the program is still
// shutting down, ends the process at once with the signal's default action.
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

namespace trelvo {

class ShutdownSignals {
public:
    // Blocks the signals in the calling thread and starts the watcher. Create it before any
    // other thread is started.
    ShutdownSignals();
    // Stops the watcher and restores the calling thread's signal mask.
    ~ShutdownSignals();
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // What the first signal does (called on the watcher thread, with the signal number); it
    // must be safe from another thread. A signal that came before a request was set is handed
    // to the request as soon as it is set. nullptr: the signal is only remembered.
    void SetRequest(std::function<void(int)> request);

    // The first signal received, or 0.
    int Received() const { return received_.load(); }

private:
    void Watch();

    sigset_t set_{};
    sigset_t previousMask_{};
    std::atomic<bool> stop_{false};
    std::atomic<int> received_{0};
    std::mutex lock_;
    std::function<void(int)> request_;
    bool delivered_ = false;
    std::thread watcher_;
};

}  // namespace trelvo
