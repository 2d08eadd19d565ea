#include "app/InstanceLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trelvo {

namespace {

// The process id the holder wrote into the lock file, or 0.
long HolderPid(int fd) {
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return 0;
    return std::strtol(buffer, nullptr, 10);
}

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::filesystem::path& programDirectory) {
    Release();
    message_.clear();
    const std::filesystem::path file = programDirectory / kInstanceLockFileName;
    // Each open gives a new open file description, so a second lock taken in this same process
    // conflicts with the first exactly as another process would.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        message_ = "Cannot lock the program directory " + programDirectory.string() + ": " + std::strerror(error);
        return false;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            const long pid = HolderPid(fd);
            message_ = "Trelvo is already running on " + programDirectory.string();
            if (pid > 0) message_ += " (process " + std::to_string(pid) + ")";
            message_ += ".";
        } else {
            message_ = "Cannot lock the program directory " + programDirectory.string() + ": " + std::strerror(error);
        }
        // Not logged: the log file is the running program's (the caller says it on stderr).
        ::close(fd);
        return false;
    }
    // Tell a second start who holds the lock.
    char pid[32];
    const int length = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid, static_cast<size_t>(length), 0);
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    // The file stays: removing it would let a third start lock a new file while a second still
    // waits on the old one.
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace trelvo
