/*
 * Wraps one file descriptor as a line of NMEA bytes in both directions. Read takes whatever is
 * already buffered and sorts the result of read into Data, Empty or Closed. WriteSentence takes a
 * mutex and hands the bytes to WriteAll, which loops over partial writes and waits for writability
 * when the descriptor would block. The destructor closes the descriptor when it is non-negative.
 */
#include "sensors/ByteStream.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace trelvo {

namespace {
constexpr int kWriteTimeoutMs = 1000;
}

ByteStream::~ByteStream() {
    if (fd_ >= 0) ::close(fd_);
}

ReadStatus ByteStream::Read(char* buffer, std::size_t capacity, std::size_t& received) {
    received = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, capacity);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return ReadStatus::Data;
        }
        // A zero-byte read is the peer's end of stream only when the constructor said so;
        // otherwise it just means nothing arrived.
        if (n == 0) return endOfFileMeansClosed_ ? ReadStatus::Closed : ReadStatus::Empty;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadStatus::Empty;
        // Any other error is reported as Closed, so the caller stops reading this stream.
        return ReadStatus::Closed;  // EIO after a hang-up, and the like
    }
}

bool ByteStream::WriteSentence(std::string_view bytes) {
    // The lock spans the whole WriteAll loop, so two threads' sentences never interleave, even
    // across partial writes.
    std::lock_guard<std::mutex> guard(writeLock_);
    return WriteAll(bytes);
}

bool ByteStream::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            // Each wait allows one second. On a timeout or a poll error the sentence is abandoned
            // and false is returned, even if part of it was already written.
            if (::poll(&p, 1, kWriteTimeoutMs) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace trelvo
