#pragma once
// Available memory and memory load, for the tile cache (which releases decoded tiles under
// pressure) and the diagnostic log. A desktop has far more memory than the devices; a budget
// makes the cache behave as on a device: the budget counts as the total, and what this process
// uses counts against it.
#include <cstdint>
#include <mutex>

namespace trelvo::platform {

struct MemoryStatus {
    uint64_t totalBytes = 0;      // physical memory, or the budget when one is set
    uint64_t availableBytes = 0;  // what may still be used
    int loadPercent = 0;          // 0..100: used share of the total
};

class MemoryMonitor {
public:
    virtual ~MemoryMonitor() = default;
    virtual MemoryStatus Query() const = 0;
};

// sysinfo; with a budget (bytes, 0 = none): total = min(budget, physical total), available =
// min(free physical memory, budget - this process' resident size).
class SystemMemoryMonitor final : public MemoryMonitor {
public:
    explicit SystemMemoryMonitor(uint64_t budgetBytes = 0) : budget_(budgetBytes) {}
    MemoryStatus Query() const override;
    void SetBudget(uint64_t budgetBytes) { budget_ = budgetBytes; }
    uint64_t Budget() const { return budget_; }

private:
    uint64_t budget_;
};

// Answers what the test set.
class FakeMemoryMonitor final : public MemoryMonitor {
public:
    MemoryStatus Query() const override;
    // Sets total and available; the load follows from them.
    void Set(uint64_t totalBytes, uint64_t availableBytes);
    void SetStatus(const MemoryStatus& status);

private:
    mutable std::mutex lock_;
    MemoryStatus status_{64u << 20, 32u << 20, 50};
};

// Load in percent from total and available (0 for a zero total).
int MemoryLoadPercent(uint64_t totalBytes, uint64_t availableBytes);

// Process-wide monitor: a SystemMemoryMonitor without budget unless the program or a test sets
// another.
MemoryMonitor& CurrentMemoryMonitor();
// nullptr restores the default. Returns the previous one.
MemoryMonitor* SetMemoryMonitor(MemoryMonitor* monitor);

}  // namespace trelvo::platform
