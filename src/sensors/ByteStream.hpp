#pragma once
// An open NMEA source or sink: a serial device, a TCP connection or a UDP socket. Reading
// belongs to the port's one reader thread; writes of whole sentences may come from any thread
// and are serialised by the stream.
#include "sensors/NmeaSentence.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace trelvo {

enum class ReadStatus { Data, Empty, Closed };

class ByteStream : public SentenceSink {
public:
    // endOfFileMeansClosed: a read of 0 bytes is the peer closing (sockets), not just no data
    // (terminals, where a hang-up shows as POLLHUP or EIO instead).
    ByteStream(int fd, std::string description, bool endOfFileMeansClosed = true)
        : fd_(fd), endOfFileMeansClosed_(endOfFileMeansClosed), description_(std::move(description)) {}
    ~ByteStream() override;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // For poll(); valid for the life of the object.
    int PollFd() const { return fd_; }
    // Whatever is buffered, without waiting. Closed: the device or peer is gone.
    virtual ReadStatus Read(char* buffer, std::size_t capacity, std::size_t& received);
    bool WriteSentence(std::string_view bytes) override;
    const std::string& Description() const { return description_; }

protected:
    virtual bool WriteAll(std::string_view bytes);
    int fd_;
    bool endOfFileMeansClosed_;

private:
    std::mutex writeLock_;
    std::string description_;
};

}  // namespace trelvo
