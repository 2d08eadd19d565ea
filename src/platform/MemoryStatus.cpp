/*
 * Reports total and available memory from sysinfo and /proc, optionally clamped to a byte budget
 * charged with this process's resident size. It also keeps a process-wide pointer to the monitor
 * in use. A query takes the total from sysinfo and prefers MemAvailable for the available figure.
 * It then applies the budget, caps available at total and derives the load. FakeMemoryMonitor
 * guards its stored status with a mutex, so a test can change it while other threads query.
 */
#include "platform/MemoryStatus.hpp"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace trelvo::platform {

namespace {

SystemMemoryMonitor& DefaultMonitor() {
    // The default monitor is allocated once and never deleted, so the reference, and any pointer
    // to it handed out by SetMemoryMonitor, stays valid through static destruction.
    static auto* monitor = new SystemMemoryMonitor();
    return *monitor;
}
// Null means the default monitor is in use. The pointed-to monitor is not owned here and must
// outlive its installation.
std::atomic<MemoryMonitor*> currentMonitor{nullptr};

// "MemAvailable" counts reclaimable caches, which free memory alone does not.
bool ReadMemAvailable(uint64_t& bytes) {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        // sscanf returns 1 only for the MemAvailable line. Without such a line the caller keeps
        // sysinfo's free-plus-buffer figure.
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            bytes = kb * 1024;
            found = true;
            break;
        }
    }
    std::fclose(f);
    return found;
}

uint64_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    // statm gives the program size and then the resident set, both counted in pages.
    const int n = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    if (n != 2) return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    // A page size of 4096 bytes is assumed when sysconf fails.
    return resident * static_cast<uint64_t>(page > 0 ? page : 4096);
}

}  // namespace

int MemoryLoadPercent(uint64_t total, uint64_t available) {
    if (total == 0) return 0;
    // When available is not below total, the load is 0 rather than a wrapped unsigned difference.
    // For example, total 1000 and available 250 give 750 * 100 / 1000 = 75.
    if (available >= total) return 0;
    return static_cast<int>((total - available) * 100 / total);
}

MemoryStatus SystemMemoryMonitor::Query() const {
    MemoryStatus status;
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        // The sysinfo fields are in units of mem_unit, and a zero unit is treated as 1.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        status.totalBytes = static_cast<uint64_t>(info.totalram) * unit;
        status.availableBytes = static_cast<uint64_t>(info.freeram + info.bufferram) * unit;
    }
    uint64_t available = 0;
    if (ReadMemAvailable(available)) status.availableBytes = available;
    if (budget_ > 0) {
        const uint64_t used = ResidentBytes();
        // For example, a 64 MiB budget, 8 GiB of RAM and 40 MiB resident give a total of 64 MiB
        // and at most 24 MiB available. If sysinfo failed and the total is 0, the budget alone is
        // the total.
        status.totalBytes = status.totalBytes ? std::min(budget_, status.totalBytes) : budget_;
        // A resident size at or beyond the budget leaves 0 available, which is a load of 100.
        const uint64_t left = budget_ > used ? budget_ - used : 0;
        status.availableBytes = std::min(status.availableBytes, left);
    }
    // Capping available at total keeps the load within 0..100. If sysinfo failed and no budget is
    // set, the total is 0, so available becomes 0 and the load 0.
    status.availableBytes = std::min(status.availableBytes, status.totalBytes);
    status.loadPercent = MemoryLoadPercent(status.totalBytes, status.availableBytes);
    return status;
}

MemoryStatus FakeMemoryMonitor::Query() const {
    std::lock_guard<std::mutex> guard(lock_);
    return status_;
}

void FakeMemoryMonitor::Set(uint64_t totalBytes, uint64_t availableBytes) {
    std::lock_guard<std::mutex> guard(lock_);
    status_.totalBytes = totalBytes;
    status_.availableBytes = availableBytes;
    status_.loadPercent = MemoryLoadPercent(totalBytes, availableBytes);
}

void FakeMemoryMonitor::SetStatus(const MemoryStatus& status) {
    std::lock_guard<std::mutex> guard(lock_);
    // The status is stored exactly as given. Unlike Set, the load is not recomputed, so it may
    // disagree with total and available.
    status_ = status;
}

MemoryMonitor& CurrentMemoryMonitor() {
    MemoryMonitor* m = currentMonitor.load();
    return m ? *m : DefaultMonitor();
}

MemoryMonitor* SetMemoryMonitor(MemoryMonitor* monitor) {
    MemoryMonitor* previous = currentMonitor.exchange(monitor);
    // When no monitor was installed this returns the default rather than nullptr, so the result
    // can always be reinstalled.
    return previous ? previous : &DefaultMonitor();
}

}  // namespace trelvo::platform
