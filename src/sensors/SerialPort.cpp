#include "foundation/DebugLog.hpp"
#include "sensors/Ports.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace trelvo {

namespace {

bool BaudConstant(int baud, speed_t& speed) {
    switch (baud) {
        case 1200: speed = B1200; return true;
        case 2400: speed = B2400; return true;
        case 4800: speed = B4800; return true;
        case 9600: speed = B9600; return true;
        case 19200: speed = B19200; return true;
        case 38400: speed = B38400; return true;
        case 57600: speed = B57600; return true;
        case 115200: speed = B115200; return true;
        case 230400: speed = B230400; return true;
        default: return false;
    }
}

std::shared_ptr<ByteStream> Fail(int fd, const std::string& path, const char* what) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    const std::string text = std::string(what) + " (" + (error ? std::strerror(error) : "") + ")";
    if (FirstSuchOpenFailure(path, text)) DebugLog::Log().Format("OpenSerialPort: %s: %s", path.c_str(), text.c_str());
    return nullptr;
}

}  // namespace

std::shared_ptr<ByteStream> OpenSerialDevice(const std::string& path, int baud) {
    speed_t speed;
    errno = 0;
    if (!BaudConstant(baud, speed)) return Fail(-1, path, "unsupported baud rate");
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(fd, path, "cannot open");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        errno = 0;
        return Fail(fd, path, "not a character device");
    }
    // Not shared: a second program (or a second port of this one) on the device would steal
    // half of the sentences.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail(fd, path, "in use");
    ::ioctl(fd, TIOCEXCL);

    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) return Fail(fd, path, "not a terminal");
    // Raw 8N1, no flow control in either direction, no line editing or translation.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 1;  // with O_NONBLOCK an empty read is EAGAIN, not a 0 that looks like EOF
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return Fail(fd, path, "cannot configure");
    // DTR and RTS on; pseudo-terminals have no modem lines, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    ::tcflush(fd, TCIOFLUSH);
    ForgetOpenFailure(path);
    return std::make_shared<ByteStream>(fd, path, false);
}

}  // namespace trelvo
