/*
 * Owns one serial-style port for one PortRole, with its reader thread. Open, Close and Reopen swap
 * the shared ByteStream under lock_ and are serialized by openLock_. Writers and the reader take a
 * shared_ptr snapshot through Current, so a swap never frees a stream in use. ReaderLoop polls the
 * stream, frames lines through LineFramer into ParseNMEA and re-opens the port on a hang-up.
 * StopReader must run before the destructor's Close so that the loop has let go of the stream.
 */
#include "sensors/PortLink.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Text.hpp"
#include "sensors/NmeaParser.hpp"
#include "sensors/Ports.hpp"

#include <cerrno>
#include <chrono>
#include <poll.h>

namespace trelvo {

namespace {
constexpr int kIdleSleepMs = 300;
constexpr int kWaitFailedSleepMs = 50;
// 50 ms per poll, so a stop request or a swapped stream is seen within about that time.
constexpr int kPollMs = 50;  // also bounds how long a close waits for the reader
constexpr std::size_t kReadChunk = 4096;
// At most 16 reads of 4096 bytes per wake-up before the loop checks the stop flag again.
constexpr std::size_t kMaxBytesPerPass = 64 * 1024;
}  // namespace

PortLink::PortLink(NmeaContext& context, PortRole role, PortOpener opener)
    : context_(context), role_(role), opener_(std::move(opener)) {
    if (!opener_) {
        // The default opener reads the settings current at each open.
        opener_ = [this](const std::string& name, int baud) { return OpenPort(name, baud, *context_.Settings()); };
    }
}

PortLink::~PortLink() {
    // The reader is joined first so that it cannot re-open the port after Close.
    StopReader();
    Close();
}

std::shared_ptr<ByteStream> PortLink::Current() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stream_;
}

bool PortLink::IsOpen() const { return Current() != nullptr; }

std::string PortLink::Name() const {
    std::lock_guard<std::mutex> guard(lock_);
    return name_;
}

void PortLink::ReleaseAndClose(std::shared_ptr<ByteStream> stream) {
    if (!stream) return;
    // The device is opened exclusively: wait (briefly) until the reader has let go of the old
    // stream, so that a re-open of the same device finds it free.
    for (int i = 0; i < 40 && stream.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stream.reset();
}

void PortLink::Close() {
    std::lock_guard<std::mutex> open(openLock_);
    std::shared_ptr<ByteStream> old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The stream is moved out under lock_ and released outside it, so Current does not block
        // during the wait.
        old = std::move(stream_);
    }
    ReleaseAndClose(std::move(old));
}

bool PortLink::Open(const std::string& name, int baud) {
    std::lock_guard<std::mutex> open(openLock_);
    std::shared_ptr<ByteStream> old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        old = std::move(stream_);
        name_ = name;
        baud_ = baud;
    }
    ReleaseAndClose(std::move(old));
    std::shared_ptr<ByteStream> fresh = opener_(name, baud);
    // Both error counters restart with each open, even when it failed.
    context_.commErrorCount = 0;
    context_.checksumErrorCount = 0;
    // stream_ is null after a failed open, which IsOpen reports and the reader treats as idle.
    std::lock_guard<std::mutex> guard(lock_);
    stream_ = std::move(fresh);
    return stream_ != nullptr;
}

bool PortLink::Reopen() {
    std::string name;
    int baud;
    {
        std::lock_guard<std::mutex> guard(lock_);
        name = name_;
        baud = baud_;
    }
    return Open(name, baud);
}

bool PortLink::WriteSentence(std::string_view bytes) {
    const std::shared_ptr<ByteStream> stream = Current();
    return stream != nullptr && stream->WriteSentence(bytes);
}

void PortLink::ReopenAfterHangup(const ByteStream* dead) {
    // Only if nobody re-opened the port meanwhile.
    if (Current().get() != dead) return;
    DebugLog::Log().Format("PortLink: %s hung up, re-opening", Name().c_str());
    Reopen();
}

void PortLink::StartReader() {
    // A running reader is left alone, so repeated calls start only one thread.
    if (reader_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(stopLock_);
        stopping_ = false;
    }
    reader_ = std::thread([this] { ReaderLoop(); });
}

void PortLink::StopReader() {
    {
        std::lock_guard<std::mutex> guard(stopLock_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    if (reader_.joinable()) reader_.join();
}

bool PortLink::Sleep(int milliseconds) {
    std::unique_lock<std::mutex> guard(stopLock_);
    // Wakes early on StopReader; false means the loop must end.
    stopSignal_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
    return !stopping_;
}

void PortLink::ReaderLoop() {
    LineFramer framer(&context_);
    const NmeaSource source{role_, this};
    // Lines are parsed on this thread; ParseNMEA is reentrant across the readers.
    auto onLine = [&](std::string_view line) { ParseNMEA(context_, line, source); };
    char buffer[kReadChunk];
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(stopLock_);
            if (stopping_) return;
        }
        std::shared_ptr<ByteStream> stream = Current();
        if (!stream) {
            // Discards any partial line from the previous stream.
            framer.Reset();
            if (!Sleep(kIdleSleepMs)) return;
            continue;
        }
        pollfd p{stream->PollFd(), POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready < 0) {
            // EINTR retries at once; other poll failures wait 50 ms before trying again.
            if (errno != EINTR && !Sleep(kWaitFailedSleepMs)) return;
            continue;
        }
        if (ready == 0) continue;
        // What is still buffered is read first; a hang-up ends the stream after it.
        bool hangup = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (p.revents & POLLIN) {
            std::size_t total = 0;
            while (total < kMaxBytesPerPass) {
                std::size_t received = 0;
                const ReadStatus status = stream->Read(buffer, sizeof buffer, received);
                if (status == ReadStatus::Data) {
                    framer.Feed(std::string_view(buffer, received), onLine);
                    bytesParsed_.fetch_add(received, std::memory_order_release);
                    total += received;
                    continue;
                }
                if (status == ReadStatus::Closed) hangup = true;
                break;
            }
        }
        if (hangup) {
            // The device went away (unplugged, peer closed): the counterpart of the power
            // event, answered the same way with one re-open of this port.
            context_.commErrorCount.fetch_add(1);
            const ByteStream* dead = stream.get();
            // Dropping this reference first lets ReleaseAndClose inside Reopen see the stream free
            // instead of waiting the full 200 ms.
            stream.reset();
            framer.Reset();
            ReopenAfterHangup(dead);
            if (!Sleep(kIdleSleepMs)) return;
        }
    }
}

void SendGpsInitString(PortLink& gps, const std::string& initString) {
    // An empty setting sends nothing.
    if (initString.empty()) return;
    // The setting is UTF-8; receivers take the device's 8-bit code page.
    const std::string bytes = platform::Utf8ToLatin1(initString);
    if (bytes[0] == '$') {
        // A '$' string is sent as a sentence with checksum and CR/LF; anything else goes out raw,
        // cut to 280 characters, with no line ending.
        SendNmeaSentence(&gps, bytes, true);
        return;
    }
    gps.WriteSentence(std::string_view(bytes).substr(0, kMaxSentenceText));
}

}  // namespace trelvo
