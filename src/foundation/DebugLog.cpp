#include "foundation/DebugLog.hpp"

#include "platform/Clock.hpp"
#include "platform/ProgramDirectory.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trelvo {

namespace {

constexpr size_t kMaxLine = 1024;

// Only the file name's extension is replaced; a '.' in a directory name must not matter.
std::string LogFileNameFor(const std::string& executableName) {
    std::string base = executableName;
    const auto slash = base.find_last_of('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base + "_log.txt";
}

// "trelvo_log.txt" -> "trelvo_log.old.txt".
std::string OldFileNameFor(const std::string& logFile) {
    const auto dot = logFile.find_last_of('.');
    const auto slash = logFile.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return logFile + ".old";
    return logFile.substr(0, dot) + ".old" + logFile.substr(dot);
}

unsigned long CurrentThreadId() {
    return static_cast<unsigned long>(::syscall(SYS_gettid));
}

}  // namespace

namespace {
DebugLog* g_instance = nullptr;
void CloseAtExit() {
    if (g_instance != nullptr) g_instance->Close();
}
}  // namespace

DebugLog& DebugLog::Log() {
    // Never destroyed: reader threads may still log while static objects are torn down. The file
    // is still closed at exit, so the log ends with "Log finished" and reaches storage.
    static DebugLog* instance = [] {
        g_instance = new DebugLog();
        // The exit handler stamps its line with the system clock: construct that clock before
        // registering, so it is destroyed only after the handler has run.
        platform::Clock* current = platform::SetClock(nullptr);
        (void)platform::CurrentClock().PerformanceFrequency();
        platform::SetClock(current);
        std::atexit(CloseAtExit);
        return g_instance;
    }();
    std::lock_guard<std::mutex> guard(instance->lock_);
    if (instance->fd_ < 0) instance->OpenLocked();
    return *instance;
}

DebugLog::~DebugLog() { Close(); }

void DebugLog::OpenLocked() {
    if (fd_ >= 0) return;
    const auto path = platform::ProgramDirectory() / LogFileNameFor(platform::ExecutableName());
    fileName_ = path.string();
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    if (!openedBefore_) {
        // A new run starts a new log; reopening after Close() in the same run continues it.
        ::unlink(fileName_.c_str());
        flags |= O_TRUNC;
    }
    fd_ = ::open(fileName_.c_str(), flags, 0644);
    if (fd_ < 0) return;
    struct stat info {};
    size_ = ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    const bool first = !openedBefore_;
    openedBefore_ = true;
    if (!first) return;

    const platform::CivilTime now = platform::CurrentClock().LocalNow();
    char line[kMaxLine];
    WriteLineLocked("=============================================");
    std::snprintf(line, sizeof line,
                  "Log is started on %02d.%02d.%04d, at %02d:%02d:%02d:%03d, executable: %s "
                  "(ProcID: 0x%08x), compile time : %s %s",
                  now.day, now.month, now.year, now.hour, now.minute, now.second, now.millisecond,
                  platform::ExecutableName().c_str(), static_cast<unsigned>(::getpid()), __DATE__,
                  __TIME__);
    WriteLineLocked(line);
}

void DebugLog::WriteLineLocked(const char* message) {
    if (fd_ < 0) return;
    const platform::Clock& clock = platform::CurrentClock();
    const platform::CivilTime now = clock.LocalNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d(%" PRId64 ")", now.hour, now.minute,
                  now.second, clock.PerformanceCounter());
    char line[kMaxLine + 1];
    int n = std::snprintf(line, sizeof line, "%s,thr 0x%08lX : %s", stamp, CurrentThreadId(), message);
    if (n < 0) return;
    // An over-long message cuts the line but keeps its line end.
    size_t length = std::min(static_cast<size_t>(n), kMaxLine - 2);
    line[length++] = '\r';
    line[length++] = '\n';
    const ssize_t written = ::write(fd_, line, length);
    if (written < static_cast<ssize_t>(length)) ::fsync(fd_);
    if (written > 0) size_ += static_cast<std::uint64_t>(written);
    if (size_ >= limit_ && !rotating_) RotateLocked();
}

void DebugLog::RotateLocked() {
    // The full file becomes the old one (the one before is dropped) and the log goes on in a
    // new file that says where the earlier lines are.
    rotating_ = true;
    const std::string old = OldFileNameFor(fileName_);
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
    ::rename(fileName_.c_str(), old.c_str());
    fd_ = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC | O_CLOEXEC, 0644);
    size_ = 0;
    if (fd_ >= 0) {
        WriteLineLocked("=============================================");
        char line[kMaxLine];
        std::snprintf(line, sizeof line, "Log continued: the file reached %llu bytes, earlier lines are in %s",
                      static_cast<unsigned long long>(limit_), old.c_str());
        WriteLineLocked(line);
    }
    rotating_ = false;
}

void DebugLog::FormatV(const char* format, va_list args) {
    char message[kMaxLine + 1];
    const int n = std::vsnprintf(message, sizeof message, format, args);
    if (n < 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    WriteLineLocked(message);
}

void DebugLog::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void DebugLog::LogLastError() { LogLastError(errno); }

void DebugLog::LogLastError(int errorCode) {
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = ::strerror_r(errorCode, buffer, sizeof buffer);
    if (text == nullptr || *text == '\0' || std::strncmp(text, "Unknown error", 13) == 0) {
        Format("GetLastError returned : %d (no further information)", errorCode);
        return;
    }
    std::string clean(text);
    for (char& c : clean)
        if (c == '\n' || c == '\r') c = ' ';
    Format("GetLastError returned : 0x%08x: %s)", static_cast<unsigned>(errorCode), clean.c_str());
}

void DebugLog::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return;
    WriteLineLocked("Log finished");
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
}

std::string DebugLog::FileName() {
    std::lock_guard<std::mutex> guard(lock_);
    return fileName_;
}

std::string DebugLog::OldFileName() {
    std::lock_guard<std::mutex> guard(lock_);
    return fileName_.empty() ? std::string() : OldFileNameFor(fileName_);
}

void DebugLog::SetSizeLimitForTesting(std::uint64_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    limit_ = bytes > 0 ? bytes : kMaxLogBytes;
}

void DebugLog::ResetForTesting() {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openedBefore_ = false;
    fileName_.clear();
    size_ = 0;
    limit_ = kMaxLogBytes;
}

}  // namespace trelvo
