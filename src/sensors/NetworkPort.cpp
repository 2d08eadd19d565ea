/*
 * Opens the byte streams behind port names. Names with the "gpsd:", "tcp:" and "udp:" prefixes
 * become sockets, and any other name is mapped to a serial device. OpenPort dispatches through
 * OpenPortOnce and, on success, clears the failure remembered for that name. Fail logs a failure
 * only when its text differs from the last one remembered for that name, so a port retried on
 * every tick logs once. TCP connects are non-blocking, with one deadline shared by all resolved
 * addresses. UDP takes numeric addresses only and either listens or sends, depending on the role.
 */
#include "foundation/DebugLog.hpp"
#include "platform/Text.hpp"
#include "sensors/PortNames.hpp"
#include "sensors/Ports.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trelvo {

namespace {

// Stream for a bound UDP socket: its reads never block and never report the end of the stream.
class UdpStream final : public ByteStream {
public:
    using ByteStream::ByteStream;
    // Each recv takes one datagram. A datagram longer than capacity loses its excess, and a
    // zero-length one counts as Empty. EINTR is retried, while EAGAIN or any other error is
    // reported as Empty.
    ReadStatus Read(char* buffer, std::size_t capacity, std::size_t& received) override {
        received = 0;
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
            if (n >= 0) {
                received = static_cast<std::size_t>(n);
                return n > 0 ? ReadStatus::Data : ReadStatus::Empty;
            }
            if (errno == EINTR) continue;
            return ReadStatus::Empty;  // a listening socket never hangs up
        }
    }

protected:
    // A listener has no peer to answer.
    bool WriteAll(std::string_view) override { return false; }
};

// "HOST:PORT" or "[v6]:PORT" -> host, port.
bool SplitHostPort(std::string_view text, std::string& host, std::string& port) {
    // Splitting at the last colon keeps an IPv6 host's colons: "[::1]:10110" gives host "::1" and
    // port "10110".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view h = text.substr(0, colon);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    host.assign(h);
    port.assign(text.substr(colon + 1));
    // An empty host or port, as in ":80" or "host:", is rejected.
    return !host.empty() && !port.empty();
}

bool ValidPort(const std::string& port) {
    // Allowing at most five digits means stoi cannot overflow, yet 0 and values such as 70000
    // still fail the range check.
    if (port.empty() || port.size() > 5) return false;
    for (const char c : port)
        if (c < '0' || c > '9') return false;
    const int value = std::stoi(port);
    return value >= 1 && value <= 65535;
}

// Always returns null, so callers can return its result directly. An error of 0 leaves the
// parentheses empty.
std::shared_ptr<ByteStream> Fail(const std::string& what, const std::string& name, int error) {
    const std::string text = what + " (" + (error ? std::strerror(error) : "") + ")";
    if (FirstSuchOpenFailure(name, text)) DebugLog::Log().Format("OpenPort: %s: %s", name.c_str(), text.c_str());
    return nullptr;
}

// Only a successful open forgets the name's last failure, so the next failure of that port is
// logged again.
std::shared_ptr<ByteStream> Opened(const std::string& name, std::shared_ptr<ByteStream> stream) {
    if (stream) ForgetOpenFailure(name);
    return stream;
}

// A port that keeps failing the same way (the supervision re-opens a silent GPS port on every
// tick) is logged once, not on every try; a success or another failure is logged again.
std::mutex g_failureLock;
// Maps a port name to the text of its last logged failure.
std::map<std::string, std::string> g_lastFailure;

}  // namespace

std::shared_ptr<ByteStream> OpenTcpClient(const std::string& host, const std::string& port, int timeoutMs) {
    const std::string name = "tcp:" + host + ":" + port;
    if (!ValidPort(port)) return Fail("bad port", name, 0);
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || list == nullptr)
        return Fail("unknown host", name, 0);
    // One deadline covers all addresses, so a later address gets only the time the earlier ones
    // left. Once the deadline has passed, each remaining attempt ends at once with ETIMEDOUT.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int lastError = 0;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // The socket is non-blocking, so connect normally returns EINPROGRESS. Poll waits for it
        // to become writable, and SO_ERROR then tells success from refusal.
        if (result != 0 && errno == EINPROGRESS) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            pollfd p{fd, POLLOUT, 0};
            if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) == 1) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                result = error == 0 ? 0 : -1;
                // Setting errno lets the shared failure path below record this address's error.
                errno = error;
            } else {
                errno = ETIMEDOUT;
            }
        }
        if (result == 0) {
            ::freeaddrinfo(list);
            // The returned stream keeps the non-blocking socket.
            return std::make_shared<ByteStream>(fd, name);
        }
        lastError = errno;
        ::close(fd);
    }
    ::freeaddrinfo(list);
    // Only the error of the last address tried reaches the log.
    return Fail("cannot connect", name, lastError);
}

namespace {

// A listener binds to the address, a sender connects to it (so every sentence is one datagram to that
// address); both take a numeric address only, so no name lookup can stall the reader thread.
enum class UdpRole { Listen, Send };

// Only the first address the lookup returns is used.
std::shared_ptr<ByteStream> OpenUdp(const std::string& address, const std::string& port, UdpRole role) {
    const std::string name = "udp:" + address + ":" + port;
    if (!ValidPort(port)) return Fail("bad port", name, 0);
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | (role == UdpRole::Listen ? AI_PASSIVE : 0);
    addrinfo* list = nullptr;
    if (::getaddrinfo(address.c_str(), port.c_str(), &hints, &list) != 0 || list == nullptr)
        return Fail("not a numeric address", name, 0);
    const int fd = ::socket(list->ai_family, list->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, list->ai_protocol);
    if (fd < 0) {
        ::freeaddrinfo(list);
        return Fail("cannot create socket", name, errno);
    }
    int result = 0;
    if (role == UdpRole::Listen) {
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        result = ::bind(fd, list->ai_addr, list->ai_addrlen);
    } else {
        result = ::connect(fd, list->ai_addr, list->ai_addrlen);
    }
    // errno is saved before freeaddrinfo and close, because either may change it.
    const int error = errno;
    ::freeaddrinfo(list);
    if (result != 0) {
        ::close(fd);
        return Fail(role == UdpRole::Listen ? "cannot listen" : "cannot address", name, error);
    }
    // A listener gets UdpStream, whose reads never signal a hangup and whose writes fail. A sender
    // uses the plain stream over its connected socket.
    if (role == UdpRole::Listen) return std::make_shared<UdpStream>(fd, name);
    return std::make_shared<ByteStream>(fd, name);
}

}  // namespace

std::shared_ptr<ByteStream> OpenUdpListener(const std::string& address, const std::string& port) {
    return OpenUdp(address, port, UdpRole::Listen);
}

std::shared_ptr<ByteStream> OpenUdpSender(const std::string& address, const std::string& port) {
    return OpenUdp(address, port, UdpRole::Send);
}

// A connect failure is logged under the "tcp:" name by OpenTcpClient and again under the "gpsd:"
// name here. The watch request is written straight after the connect.
std::shared_ptr<ByteStream> OpenGpsd(const std::string& host, const std::string& port, int timeoutMs) {
    const std::string name = "gpsd:" + host + ":" + port;
    auto stream = OpenTcpClient(host, port, timeoutMs);
    if (!stream) return Fail("gpsd does not answer", name, 0);
    if (!stream->WriteSentence(kGpsdWatchRequest)) return Fail("cannot ask gpsd for its sentences", name, errno);
    return stream;
}

std::shared_ptr<ByteStream> OpenOutputPort(const std::string& name, int baud, const SensorSettings& settings) {
    // Only "udp:" names are handled here, and they open as senders, since OpenPort would open them
    // as listeners. Every other name opens the same way as an input port.
    if (name.rfind("udp:", 0) != 0) return OpenPort(name, baud, settings);
    const std::string_view rest = std::string_view(name).substr(4);
    std::string host, port;
    if (rest.find(':') == std::string_view::npos) return OpenUdpSender("127.0.0.1", std::string(rest));
    if (!SplitHostPort(rest, host, port)) return Fail("expected udp:PORT or udp:ADDR:PORT", name, 0);
    return OpenUdpSender(host, port);
}

// Returns false only when the name's last remembered failure has the same text. Otherwise it
// records the new text and returns true.
bool FirstSuchOpenFailure(const std::string& name, const std::string& text) {
    std::lock_guard<std::mutex> guard(g_failureLock);
    auto it = g_lastFailure.find(name);
    if (it != g_lastFailure.end() && it->second == text) return false;
    // Clearing the whole map keeps it bounded, and afterwards every failing port logs once more.
    if (g_lastFailure.size() >= 64) g_lastFailure.clear();  // port names are few; never grows
    g_lastFailure[name] = text;
    return true;
}

void ForgetOpenFailure(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_failureLock);
    g_lastFailure.erase(name);
}

namespace {
// Declared ahead so that OpenPort can wrap it with Opened.
std::shared_ptr<ByteStream> OpenPortOnce(const std::string& name, int baud, const SensorSettings& settings);
}  // namespace

std::shared_ptr<ByteStream> OpenPort(const std::string& name, int baud, const SensorSettings& settings) {
    return Opened(name, OpenPortOnce(name, baud, settings));
}

namespace {
std::shared_ptr<ByteStream> OpenPortOnce(const std::string& name, int baud, const SensorSettings& settings) {
    // "NONE" in any letter case, or an empty name, means no port, and returns null without a log
    // line.
    if (platform::EqualsNoCase(name, "NONE") || name.empty()) return nullptr;
    std::string host, port;
    if (name.rfind("gpsd:", 0) == 0) {
        const std::string_view rest = std::string_view(name).substr(5);
        // A bare "gpsd:" uses the default host and port.
        if (rest.empty()) return OpenGpsd(kGpsdDefaultHost, kGpsdDefaultPort, kTcpConnectTimeoutMs);
        if (!SplitHostPort(rest, host, port)) return Fail("expected gpsd: or gpsd:HOST:PORT", name, 0);
        return OpenGpsd(host, port, kTcpConnectTimeoutMs);
    }
    if (name.rfind("tcp:", 0) == 0) {
        if (!SplitHostPort(std::string_view(name).substr(4), host, port)) return Fail("expected tcp:HOST:PORT", name, 0);
        return OpenTcpClient(host, port, kTcpConnectTimeoutMs);
    }
    if (name.rfind("udp:", 0) == 0) {
        const std::string_view rest = std::string_view(name).substr(4);
        // Positions are accepted from this machine only unless an address is named.
        if (rest.find(':') == std::string_view::npos) return OpenUdpListener("127.0.0.1", std::string(rest));
        if (!SplitHostPort(rest, host, port)) return Fail("expected udp:PORT or udp:ADDR:PORT", name, 0);
        return OpenUdpListener(host, port);
    }
    // Any name without a known prefix is looked up in the serial port map.
    const std::optional<std::string> path = DevicePathForPort(name, settings.SerialPortMap);
    if (!path) return Fail("no device for this port name", name, 0);
    return OpenSerialDevice(*path, baud);
}
}  // namespace

}  // namespace trelvo
