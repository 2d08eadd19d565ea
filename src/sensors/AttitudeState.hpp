#pragma once
// The attitude and air-data record, written by the NMEA parser ("$RPY", "$HCHDG", "$PGRMZ") and
// by the attitude thread of the IMU box, read by the displays.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace trelvo {

inline constexpr std::int32_t kNoAirData = -999;  // airspeed, baroAltitude, verticalSpeed, heading
inline bool IsKnownAirData(std::int32_t value) { return value != kNoAirData; }

struct AttitudeState {
    double roll = 0.0;
    double rollTrim = 0.0;
    double pitch = 0.0;
    double pitchTrim = 0.0;
    double yaw = 0.0;
    double lateralG = 0.0;
    double gLoad = 0.0;
    double gLoadMax = 0.0;
    double gLoadMin = 0.0;
    std::uint8_t gyroResetPending = 0;
    std::int32_t airspeed = kNoAirData;       // knots
    std::int32_t baroAltitude = kNoAirData;   // feet
    std::int32_t verticalSpeed = kNoAirData;
    std::int32_t heading = kNoAirData;        // degrees
    double dynamicPressure = 0.0;
    double staticPressure = 0.0;
    double turnRate = 0.0;
    double turnBank = 0.0;
    std::int32_t ticksSinceAttitude = 3;
};

// The live record. Writers change it under the lock in one Update; readers take a copy, so
// no reader ever sees a half-written double.
class AttitudeStore {
public:
    AttitudeState Snapshot() const {
        std::lock_guard<std::mutex> guard(lock_);
        return state_;
    }
    template <class Fn>
    void Update(Fn&& change) {
        std::lock_guard<std::mutex> guard(lock_);
        change(state_);
    }
    // A character of a sentence whose address begins "$R" arrived: the source answers, so a
    // pending gyro reset is done and the record is fresh.
    void NoteAttitudeSentence() {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_.ticksSinceAttitude > 0) state_.gyroResetPending = 0;
        state_.ticksSinceAttitude = 0;
    }
    // One refresh of the attitude display or IMU page.
    void Tick() {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_.ticksSinceAttitude < 1000000) ++state_.ticksSinceAttitude;
    }

private:
    mutable std::mutex lock_;
    AttitudeState state_;
};

}  // namespace trelvo
