#pragma once
// One NMEA port and, for input ports, its reader thread. The link owns the open stream: the
// user interface (setup, GPS supervision) re-opens it, the reader thread frames its bytes into
// lines for ParseNMEA, and anyone may write whole sentences to it.
#include "sensors/ByteStream.hpp"
#include "sensors/LineFramer.hpp"
#include "sensors/NmeaContext.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace trelvo {

using PortOpener = std::function<std::shared_ptr<ByteStream>(const std::string& name, int baud)>;

class PortLink final : public SentenceSink {
public:
    // Without an opener, ports are opened with OpenPort and the context's settings.
    PortLink(NmeaContext& context, PortRole role, PortOpener opener = {});
    ~PortLink() override;
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // Closes what is open and opens `name` at `baud`; both are remembered for re-opens. Every
    // open resets the error counters. True when the port is open afterwards.
    bool Open(const std::string& name, int baud);
    bool Reopen();
    void Close();
    bool IsOpen() const;
    std::string Name() const;

    // Whole sentences to the port; false when it is not open or the write failed.
    bool WriteSentence(std::string_view bytes) override;

    // The reader thread: frames lines and calls ParseNMEA; idles while the port is closed.
    void StartReader();
    void StopReader();
    // Bytes the reader thread has framed and parsed so far (over every stream it has read), so
    // a feeder that knows what it wrote can tell when the parser has seen all of it.
    uint64_t BytesParsed() const { return bytesParsed_.load(std::memory_order_acquire); }

private:
    void ReaderLoop();
    std::shared_ptr<ByteStream> Current() const;
    void ReopenAfterHangup(const ByteStream* dead);
    void ReleaseAndClose(std::shared_ptr<ByteStream> stream);
    bool Sleep(int milliseconds);  // false when stopping

    NmeaContext& context_;
    const PortRole role_;
    PortOpener opener_;

    mutable std::mutex lock_;
    std::shared_ptr<ByteStream> stream_;
    std::string name_;
    int baud_ = 0;

    std::mutex openLock_;  // one open or close at a time
    std::thread reader_;
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::atomic<uint64_t> bytesParsed_{0};
};

// Sends GpsInitString: as a sentence with checksum when it begins with '$', else its bytes
// as they are (at most 280), without a line end.
void SendGpsInitString(PortLink& gps, const std::string& initString);

}  // namespace trelvo
