#pragma once
// The diagnostic log: one file in the program directory named after the executable
// ("trelvo" -> "trelvo_log.txt"), safe to call from any thread. Logging never fails visibly.
// The file is bounded: past kMaxLogBytes it is renamed to "trelvo_log.old.txt" (replacing the
// one before) and a new file continues, so a program left running for weeks cannot fill the
// device's storage.
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

namespace trelvo {

class DebugLog {
public:
    static constexpr std::uint64_t kMaxLogBytes = 10u * 1024 * 1024;

    // The single instance; opens the file whenever it is not open.
    static DebugLog& Log();

    // printf-style; the message is at most 1024 characters.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    // The calling thread's errno with the system's text for it.
    void LogLastError();
    void LogLastError(int errorCode);
    // Writes "Log finished" and closes the file; the next message reopens it and continues.
    void Close();

    // Path of the log file in use (empty before first open).
    std::string FileName();

    // Name of the previous part after a rotation ("trelvo_log.old.txt").
    std::string OldFileName();

    // Tests: forget that the log was ever opened, so the next use starts a new file.
    void ResetForTesting();
    // Tests: rotate past `bytes` instead of kMaxLogBytes (0 restores the default).
    void SetSizeLimitForTesting(std::uint64_t bytes);

private:
    DebugLog() = default;
    ~DebugLog();
    void OpenLocked();
    void WriteLineLocked(const char* message);
    void RotateLocked();

    std::mutex lock_;
    int fd_ = -1;
    bool openedBefore_ = false;
    std::string fileName_;
    std::uint64_t size_ = 0;
    std::uint64_t limit_ = kMaxLogBytes;
    bool rotating_ = false;
};

}  // namespace trelvo
