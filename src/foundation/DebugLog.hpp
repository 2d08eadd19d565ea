#pragma once
// The diagnostic log: one file in the program directory named after the executable
// ("trelvo" -> "trelvo_log.txt"), safe to call from any thread. Logging never fails visibly.
#include <cstdarg>
#include <mutex>
#include <string>

namespace trelvo {

class DebugLog {
public:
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

    // Tests: forget that the log was ever opened, so the next use starts a new file.
    void ResetForTesting();

private:
    DebugLog() = default;
    ~DebugLog();
    void OpenLocked();
    void WriteLineLocked(const char* message);

    std::mutex lock_;
    int fd_ = -1;
    bool openedBefore_ = false;
    std::string fileName_;
};

}  // namespace trelvo
