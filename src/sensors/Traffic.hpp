#pragma once
// FLARM/TCAS traffic: the unit's status, its last error report and the list of targets that
// the traffic display draws and ages.
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace trelvo {

inline constexpr std::int32_t kUnknownBearing = 999;
inline constexpr std::int32_t kNoDirection = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kTargetTimeToLive = 5;
// A crowded sky (or a unit gone wild) must not grow the list without end between two ageings.
inline constexpr std::size_t kMaxTrafficTargets = 50;

struct FlarmStatus {
    std::int32_t rxCount = 0;
    std::int32_t txState = 0;
    std::int32_t gpsState = 0;
    std::int32_t powerState = 0;
    std::int32_t alarmLevel = 0;
    std::int32_t relativeBearing = 0;
    std::int32_t alarmType = 0;
    std::int32_t relativeVertical = 0;
    std::int32_t relativeDistance = 0;

    friend bool operator==(const FlarmStatus&, const FlarmStatus&) = default;
};

struct TrafficTarget {
    std::int32_t alarmLevel = 0;
    std::int32_t relativeNorth = 0;
    std::int32_t relativeEast = 0;
    std::int32_t relativeVertical = 0;
    char idType = ' ';
    char id[7] = {};
    std::int32_t track = 0;
    double turnRate = 0.0;
    double groundSpeed = 0.0;
    double climbRate = 0.0;
    std::int32_t aircraftType = 0;
    std::int32_t timeToLive = kTargetTimeToLive;

    std::string Key() const { return std::string(1, idType) + id; }
    bool HasDirection() const { return relativeEast != kNoDirection; }
};

class TrafficStore {
public:
    // Replaces the record with the same key (type + identifier), else appends. With the list
    // full, the target updated longest ago makes room.
    void MergeTrafficTarget(const TrafficTarget& target);

    // Returns the targets (in list order, as they are now), then counts one cycle down on each
    // and removes those whose time is up.
    std::vector<TrafficTarget> DrawAndAge();
    // One cycle of ageing: each target's time to live counts down by one; targets whose time is
    // up are removed. The view does this once per second of its ticks, whatever is shown.
    void AgeOnce();
    // A copy of the list, so the lock is held only while copying.
    std::vector<TrafficTarget> Targets() const;

    FlarmStatus Status() const;
    void SetStatus(const FlarmStatus& status);
    template <class Fn>
    void UpdateStatus(Fn&& change) {
        std::lock_guard<std::mutex> guard(lock_);
        change(status_);
    }

    std::int32_t ErrorSeverity() const;
    std::string ErrorCode() const;
    void SetErrorSeverity(std::int32_t severity);
    void SetErrorCode(std::string code);
    // The pilot acknowledged the warnings.
    void AcknowledgeError() { SetErrorSeverity(0); }

private:
    struct Entry {
        TrafficTarget target;
        std::uint64_t lastUpdate = 0;
    };
    void AgeLocked();

    mutable std::mutex lock_;
    std::vector<Entry> targets_;
    std::uint64_t updates_ = 0;
    FlarmStatus status_;
    std::int32_t errorSeverity_ = 0;
    std::string errorCode_;
};

}  // namespace trelvo
