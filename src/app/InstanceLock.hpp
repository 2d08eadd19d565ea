#pragma once
// One running program per program directory. The lock is an flock on ".trelvo.lock" in that
// directory: the kernel drops it when the process ends, however it ends, so a crash never
// leaves a stale lock; two programs on different directories never meet.
#include <filesystem>
#include <string>

namespace trelvo {

inline constexpr const char* kInstanceLockFileName = ".trelvo.lock";

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of `programDirectory`. False when another program (or another lock in this
    // process) holds it, or the lock file cannot be made; Message() then says why in words
    // for the pilot.
    bool Acquire(const std::filesystem::path& programDirectory);
    void Release();
    bool Held() const { return fd_ >= 0; }
    const std::string& Message() const { return message_; }

private:
    int fd_ = -1;
    std::string message_;
};

}  // namespace trelvo
