#include "app/ShutdownSignals.hpp"

#include "foundation/DebugLog.hpp"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace trelvo {

namespace {
// How often the watcher looks at its stop flag.
constexpr long kPollNanoseconds = 50'000'000;
}  // namespace

ShutdownSignals::ShutdownSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set_, &previousMask_);
    watcher_ = std::thread([this] { Watch(); });
}

ShutdownSignals::~ShutdownSignals() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void ShutdownSignals::SetRequest(std::function<void(int)> request) {
    std::lock_guard<std::mutex> guard(lock_);
    request_ = std::move(request);
    if (request_ && received_.load() != 0 && !delivered_) {
        delivered_ = true;
        request_(received_.load());
    }
}

void ShutdownSignals::Watch() {
    const timespec poll{0, kPollNanoseconds};
    while (!stop_.load()) {
        const int signal = ::sigtimedwait(&set_, nullptr, &poll);
        if (signal <= 0) continue;  // time-out or EINTR
        int expected = 0;
        if (received_.compare_exchange_strong(expected, signal)) {
            DebugLog::Log().Format("Shutdown: signal %d received, ending as by Exit", signal);
            // The request may have been set (and the signal handed over) between the exchange
            // and this lock: it is made once.
            std::lock_guard<std::mutex> guard(lock_);
            if (request_ && !delivered_) {
                delivered_ = true;
                request_(signal);
            }
            continue;
        }
        // A second signal: the shutdown hangs or the sender insists. End now, as the signal's
        // default action would have.
        DebugLog::Log().Format("Shutdown: second signal %d, ending at once", signal);
        DebugLog::Log().Close();
        ::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);  // not reached
    }
}

}  // namespace trelvo
