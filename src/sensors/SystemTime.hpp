#pragma once
// Setting the machine's clock, as a service so that tests never touch the real one.
#include "platform/Clock.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace trelvo {

class SystemTimeService {
public:
    virtual ~SystemTimeService() = default;
    // Sets the system clock to the given UTC time. False when the process may not do so;
    // the implementation never tries to gain that right.
    virtual bool SetUtc(const platform::CivilTime& utc) = 0;
    // Why the last SetUtc was refused, for the log.
    virtual std::string RefusalReason() const { return "no permission"; }
};

// clock_settime on CLOCK_REALTIME: works only when the process already holds CAP_SYS_TIME.
// While the program runs on a simulated clock (headless runs) the device clock is left alone.
class LinuxSystemTime final : public SystemTimeService {
public:
    bool SetUtc(const platform::CivilTime& utc) override;
    std::string RefusalReason() const override { return reason_; }

private:
    std::string reason_;
};

// Records the requests; answers with `allow`.
class FakeSystemTime final : public SystemTimeService {
public:
    explicit FakeSystemTime(bool allow = true) : allow_(allow) {}
    bool SetUtc(const platform::CivilTime& utc) override {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(utc);
        return allow_;
    }
    std::vector<platform::CivilTime> Requests() const {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    mutable std::mutex lock_;
    bool allow_;
    std::vector<platform::CivilTime> requests_;
};

}  // namespace trelvo
