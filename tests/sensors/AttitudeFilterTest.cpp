#include "sensors/AttitudeFilter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trelvo {
namespace {

ImuSampleSet Sample(int gx, int gy, int gz, int ax, int ay, int az, int temperature = 0) {
    ImuSampleSet s;
    s.values[kImuGyroX] = static_cast<std::int16_t>(gx);
    s.values[kImuGyroY] = static_cast<std::int16_t>(gy);
    s.values[kImuGyroZ] = static_cast<std::int16_t>(gz);
    s.values[kImuAccelX] = static_cast<std::int16_t>(ax);
    s.values[kImuAccelY] = static_cast<std::int16_t>(ay);
    s.values[kImuAccelZ] = static_cast<std::int16_t>(az);
    s.values[kImuTemperature] = static_cast<std::int16_t>(temperature);
    return s;
}

// Level and at rest: -397 counts are -1.0012 g.
const ImuSampleSet kLevel = Sample(0, 0, 0, 0, 0, -397);
const AttitudeFilterSettings kSettings{};
const AttitudeGpsInput kNoGps{};

TEST(AttitudeFilter, OneStepFromReset) {
    AttitudeFilter f;
    const bool airData = f.Step(Sample(100, -50, 20, 30, -40, -390, 10), 0.01, kSettings, kNoGps);
    EXPECT_FALSE(airData);

    // Averages: one sample against 19 of the initial 0, 0, -1 g.
    EXPECT_DOUBLE_EQ(f.Axis(0).acceleration, 0.0037830000000000003);
    EXPECT_DOUBLE_EQ(f.Axis(1).acceleration, -0.005044);
    EXPECT_DOUBLE_EQ(f.Axis(2).acceleration, -0.999179);
    // Roll and yaw run on the gyro alone (not steady, yaw never corrected); pitch is pulled
    // towards the accelerometer.
    EXPECT_DOUBLE_EQ(f.Axis(0).angle, 0.0012786282100152003);
    EXPECT_DOUBLE_EQ(f.Axis(1).angle, 0.0023118078813817756);
    EXPECT_DOUBLE_EQ(f.Axis(2).angle, 0.00025572564200304);
    EXPECT_DOUBLE_EQ(f.Axis(0).bias, 0.0);
    EXPECT_DOUBLE_EQ(f.Axis(1).bias, -2.9484683648610014e-05);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(f.Axis(k).p00, 0.3334332733693117) << k;
        EXPECT_DOUBLE_EQ(f.Axis(k).p01, -0.0033313345326137656) << k;
        EXPECT_DOUBLE_EQ(f.Axis(k).p10, -0.0033313345326137656) << k;
        EXPECT_DOUBLE_EQ(f.Axis(k).p11, 0.9999343733093476) << k;
    }

    AttitudeState state;
    f.Publish(state);
    EXPECT_DOUBLE_EQ(state.roll, 0.07326000000023507);
    EXPECT_DOUBLE_EQ(state.pitch, -0.1324568346482508);
    EXPECT_DOUBLE_EQ(state.yaw, -0.014652000000047011);
    EXPECT_DOUBLE_EQ(state.lateralG, 0.005044);
    EXPECT_DOUBLE_EQ(state.gLoad, -0.0008011073534958113);
    EXPECT_DOUBLE_EQ(state.gLoadMin, -0.0008011073534958113);
    EXPECT_DOUBLE_EQ(state.gLoadMax, 0.0);
    EXPECT_EQ(state.heading, kNoAirData);
    EXPECT_EQ(state.ticksSinceAttitude, 0);
    // No air-data step yet: the air data stay unknown.
    EXPECT_EQ(state.airspeed, kNoAirData);
    EXPECT_EQ(state.baroAltitude, kNoAirData);
    EXPECT_EQ(state.verticalSpeed, kNoAirData);

    EXPECT_DOUBLE_EQ(f.Diagnostics().temperature, 26.4);
    EXPECT_EQ(f.Diagnostics().accelerationDeviation, 0);
    EXPECT_FALSE(f.Diagnostics().steadyFlight);
}

TEST(AttitudeFilter, SecondScalingSelectedByBaud16364) {
    AttitudeFilterSettings fine;
    fine.imuBaud = kImuFineScalingBaud;
    AttitudeFilter f;
    f.Step(Sample(100, 0, 0, 0, 0, -1000), 0.01, fine, kNoGps);
    EXPECT_DOUBLE_EQ(f.Axis(0).rate, 100 * 0.05 * AttitudeFilter::kDegToRad);
    EXPECT_DOUBLE_EQ(f.Axis(2).acceleration, (-19.0 - 1.0) / 20.0);
    EXPECT_DOUBLE_EQ(ImuAccelerometerScale(115200), 0.002522);
    EXPECT_DOUBLE_EQ(ImuGyroScale(9600), 0.07326);
}

TEST(AttitudeFilter, AirDataEvery17thCycle) {
    AttitudeFilter f;
    std::vector<int> due;
    for (int cycle = 1; cycle <= 51; ++cycle) {
        if (f.Step(kLevel, 0.01, kSettings, kNoGps)) due.push_back(cycle);
    }
    EXPECT_EQ(due, (std::vector<int>{17, 34, 51}));
}

TEST(AttitudeFilter, SteadyFlightOnThe22ndQualifyingCycle) {
    AttitudeFilter f;
    for (int cycle = 1; cycle <= 21; ++cycle) {
        f.Step(kLevel, 0.01, kSettings, kNoGps);
        ASSERT_FALSE(f.Diagnostics().steadyFlight) << cycle;
    }
    f.Step(kLevel, 0.01, kSettings, kNoGps);
    EXPECT_TRUE(f.Diagnostics().steadyFlight);

    // A hard acceleration clears it and the count starts again.
    f.Step(Sample(0, 0, 0, 0, 0, -8000), 0.01, kSettings, kNoGps);
    EXPECT_FALSE(f.Diagnostics().steadyFlight);
    EXPECT_GE(f.Diagnostics().accelerationDeviation, 15);
}

TEST(AttitudeFilter, YawRateAboveLimitIsNotSteady) {
    AttitudeFilter f;
    // 100 counts of yaw rate at 0.1 s: 0.0128 rad per cycle, an index of 12 > 10.
    for (int cycle = 0; cycle < 60; ++cycle) f.Step(Sample(0, 0, 100, 0, 0, -397), 0.1, kSettings, kNoGps);
    EXPECT_EQ(f.Diagnostics().yawChangeIndex, 12);
    EXPECT_GT(f.Diagnostics().yawChangeIndex, kSettings.steadyLimY);
    EXPECT_FALSE(f.Diagnostics().steadyFlight);
    // The roll ran on the gyro alone: no roll rate, no roll.
    EXPECT_DOUBLE_EQ(f.Roll(), 0.0);
}

// A level box flying a steady right turn at 16 degrees per second (the GPS track +4 degrees
// every 0.25 s, across north): where the roll estimate is pulled depends on speed, fix and
// position source.
TEST(AttitudeFilter, RollCorrectionChoice) {
    struct Case {
        const char* name;
        bool fixValid;
        bool simulation;
        double speed;
        bool pulledToTurnBank;
    };
    const Case cases[] = {
        {"fix, GPS, 100 kt", true, false, 100.0, true},
        {"fix, GPS, 50 kt", true, false, 50.0, false},
        {"simulation", true, true, 100.0, false},
        {"no fix", false, false, 100.0, false},
    };
    for (const Case& c : cases) {
        AttitudeFilter f;
        for (int i = 0; i < 200; ++i) {
            AttitudeGpsInput gps{c.fixValid, c.simulation, c.speed, (350 + 4 * i) % 360};
            f.Step(kLevel, 0.25, kSettings, gps);
        }
        if (c.fixValid) {
            EXPECT_DOUBLE_EQ(f.TurnRate(), 16.0) << c.name;
            EXPECT_DOUBLE_EQ(f.TurnBank(), std::atan(c.speed * 16.0 / 1091.0)) << c.name;
        } else {
            EXPECT_EQ(f.TurnRate(), 0.0) << c.name;
        }
        if (c.pulledToTurnBank) {
            EXPECT_NEAR(f.Axis(0).angle, f.TurnBank(), 0.03) << c.name;
        } else {
            EXPECT_NEAR(f.Roll(), 0.0, 0.01) << c.name;  // the level accelerometer
        }
    }
}

TEST(AttitudeFilter, GpsTurnAcrossNorth) {
    struct Case {
        int from, to;
        int change;
    };
    const Case cases[] = {{350, 10, 20}, {10, 350, -20}, {90, 270, 180}, {0, 181, -179}, {359, 0, 1}};
    for (const Case& c : cases) {
        AttitudeFilter f;
        const AttitudeGpsInput first{true, false, 120.0, c.from};
        const AttitudeGpsInput second{true, false, 120.0, c.to};
        // The first valid fix after more than a second only notes the track.
        for (int i = 0; i < 5; ++i) f.Step(kLevel, 0.25, kSettings, first);
        EXPECT_EQ(f.TurnRate(), 0.0);
        for (int i = 0; i < 4; ++i) f.Step(kLevel, 0.25, kSettings, second);
        EXPECT_EQ(f.TurnRate(), 0.0) << "exactly 1 s is not yet more than 1 s";
        f.Step(kLevel, 0.25, kSettings, second);
        EXPECT_DOUBLE_EQ(f.TurnRate(), c.change / 1.25) << c.from << "->" << c.to;
        EXPECT_DOUBLE_EQ(f.TurnBank(), std::atan(120.0 * (c.change / 1.25) / 1091.0));
    }
}

TEST(AttitudeFilter, UpsideDownRollNear180) {
    // ay of +-10 counts, az of +397 counts (upside down): the measured roll is near -+180
    // degrees, and the estimate follows it once steady.
    for (int ay : {10, -10}) {
        AttitudeFilter f;
        for (int i = 0; i < 3000; ++i) f.Step(Sample(0, 0, 0, 0, ay, 397), 0.01, kSettings, kNoGps);
        const double expected = (ay > 0 ? -1.0 : 1.0) * (180.0 - std::atan(10.0 / 397.0) * 57.29577951308);
        EXPECT_NEAR(f.Axis(0).measured * 57.29577951308, expected, 1e-6) << ay;
        EXPECT_NEAR(f.Roll(), expected, 2.0) << ay;
    }
}

TEST(AttitudeFilter, EstimateSnapsToMeasurementMoreThanPiAway) {
    // The full pitch gyro for one step from reset: 10.47 rad/s times dt.
    struct Case {
        double dt;
        bool snaps;
    };
    for (const Case c : {Case{0.5, true}, Case{0.25, false}}) {
        AttitudeFilter f;
        f.Step(Sample(0, 8191, 0, 0, 0, -397), c.dt, kSettings, kNoGps);
        if (c.snaps) {
            EXPECT_DOUBLE_EQ(f.Axis(1).angle, f.Axis(1).measured) << c.dt;
            EXPECT_DOUBLE_EQ(f.Axis(1).bias, 0.0);
        } else {
            EXPECT_GT(f.Axis(1).angle, 0.5) << c.dt;  // pulled only part of the way
        }
    }
}

TEST(AttitudeFilter, DivergedEstimateResetsTheWholeFilter) {
    // A correction keeps every finite estimate within 2 pi (a jump of more than pi snaps to the
    // measurement), so what diverges is a non-number; the next conversion resets every axis.
    AttitudeFilter f;
    for (int i = 0; i < 30; ++i) f.Step(Sample(50, 50, 50, 30, 30, -397), 0.01, kSettings, kNoGps);
    f.Step(Sample(50, 50, 50, 30, 30, -397), std::numeric_limits<double>::quiet_NaN(), kSettings, kNoGps);
    ASSERT_TRUE(std::isnan(f.Axis(0).angle));
    f.Step(kLevel, 0.0, kSettings, kNoGps);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(f.Axis(k).bias, 0.0) << k;
        EXPECT_LE(std::fabs(f.Axis(k).angle), std::fabs(f.Axis(k).measured)) << k;
        // Identity, then one correction with no time passed: R / (R + 1) = 1/3.
        EXPECT_DOUBLE_EQ(f.Axis(k).p00, 0.5 / 1.5) << k;
        EXPECT_DOUBLE_EQ(f.Axis(k).p11, 1.0) << k;
    }
    EXPECT_DOUBLE_EQ(f.Axis(2).angle, 0.0);
    EXPECT_EQ(f.Diagnostics().yawChangeIndex, 0);
    // The GPS turn timer survived the bad interval.
    const AttitudeGpsInput gps{true, false, 100.0, 90};
    for (int i = 0; i < 5; ++i) f.Step(kLevel, 0.25, kSettings, gps);
    for (int i = 0; i < 5; ++i) f.Step(kLevel, 0.25, kSettings, AttitudeGpsInput{true, false, 100.0, 100});
    EXPECT_DOUBLE_EQ(f.TurnRate(), 8.0);
}

TEST(AttitudeFilter, TemperatureExtremes) {
    AttitudeFilter f;
    f.SetTemperatureExtremes(99.0, -99.0);  // the calibration block's fresh values
    f.Step(Sample(0, 0, 0, 0, 0, -397, 10), 0.01, kSettings, kNoGps);
    EXPECT_DOUBLE_EQ(f.Diagnostics().temperatureMin, 26.4);
    EXPECT_DOUBLE_EQ(f.Diagnostics().temperatureMax, 26.4);
    f.Step(Sample(0, 0, 0, 0, 0, -397, -50), 0.01, kSettings, kNoGps);
    EXPECT_DOUBLE_EQ(f.Diagnostics().temperature, 18.0);
    EXPECT_DOUBLE_EQ(f.Diagnostics().temperatureMin, 18.0);
    EXPECT_DOUBLE_EQ(f.Diagnostics().temperatureMax, 26.4);
}

TEST(AttitudeFilter, Airspeed) {
    struct Case {
        std::int32_t count;
        double offset;
        std::int32_t knots;
    };
    // Pitot scale 0.0001 hPa per count.
    const Case cases[] = {
        {120980, 0.0, 86},  // 12.098 hPa: 44.4 m/s
        {2335, 0.0, 12},    // 12.002 kt
        {2334, 0.0, 0},     // 11.999 kt: below 12 shows 0
        {0, 0.0, 0},
        {0, -0.5, 0},       // negative dynamic pressure
    };
    for (const Case& c : cases) {
        AttitudeFilter f;
        f.AirData(c.count, -1, AirDataFactors{0.0001, c.offset, 1.0, 0.0}, 1013.25, 0.0);
        AttitudeState state;
        f.Publish(state);
        EXPECT_EQ(state.airspeed, c.knots) << c.count;
        EXPECT_DOUBLE_EQ(state.dynamicPressure, c.count * 0.0001 + c.offset);
    }
}

TEST(AttitudeFilter, BaroAltitudeSmoothedAndRounded) {
    // Static scale 0.5 hPa per count: 1800 counts are 900 hPa (3262.06 ft at QNH 1013.25),
    // 1700 counts 850 hPa (4808.94 ft). The smoothing starts at the first reading.
    AttitudeFilter f;
    const AirDataFactors factors{1.0, 0.0, 0.5, 0.0};
    const std::int32_t counts[] = {1800, 1700, 1700, 1800};
    const std::int32_t expected[] = {3262, 3726, 4051, 3814};  // 3262.06, 3726.12, 4050.97, 3814.29
    for (int i = 0; i < 4; ++i) {
        f.AirData(-1, counts[i], factors, 1013.25, i);
        AttitudeState state;
        f.Publish(state);
        EXPECT_EQ(state.baroAltitude, expected[i]) << i;
        EXPECT_DOUBLE_EQ(state.staticPressure, counts[i] * 0.5);
    }
    // The QNH is the reference: at QNH the altitude is 0, so the smoothing heads down.
    f.AirData(-1, 2026, factors, 1013.0, 4.0);
    EXPECT_EQ(f.BaroAltitude(), 2670);  // 0.7 * 3814.29
}

TEST(AttitudeFilter, FailedConverterReadSkipsItsPart) {
    const AirDataFactors factors{0.0001, 0.0, 0.5, 0.0};
    AttitudeFilter f;
    f.AirData(120980, 1800, factors, 1013.25, 0.0);
    AttitudeState state;
    f.Publish(state);
    ASSERT_EQ(state.airspeed, 86);
    ASSERT_EQ(state.baroAltitude, 3262);

    // -1 on the static side would be about 48 000 ft; it is skipped, the pitot side goes on.
    f.AirData(0, -1, factors, 1013.25, 1.0);
    f.Publish(state);
    EXPECT_EQ(state.airspeed, 0);
    EXPECT_EQ(state.baroAltitude, 3262);
    EXPECT_DOUBLE_EQ(state.staticPressure, 900.0);
    EXPECT_DOUBLE_EQ(f.SmoothedAltitude(), 3262.0550102493553);

    f.AirData(-1, 1700, factors, 1013.25, 2.0);
    f.Publish(state);
    EXPECT_EQ(state.airspeed, 0);
    EXPECT_DOUBLE_EQ(state.dynamicPressure, 0.0);
    EXPECT_EQ(state.baroAltitude, 3726);

    // A fresh record never gets a value from failed reads.
    AttitudeFilter g;
    AttitudeState fresh;
    g.AirData(-1, -1, factors, 1013.25, 0.0);
    g.Publish(fresh);
    EXPECT_EQ(fresh.airspeed, kNoAirData);
    EXPECT_EQ(fresh.baroAltitude, kNoAirData);
    EXPECT_EQ(fresh.verticalSpeed, kNoAirData);
}

TEST(AttitudeFilter, VerticalSpeedOverWindowsOfSix) {
    // A steady climb; air-data steps 0.5 s apart, the loop started at 0 s. Steps 1-6 fill the
    // first window, step 7 closes it (nothing to compare: no vertical speed), steps 8-13 fill
    // the second, step 14 compares the two window averages over the 3.5 s between.
    const AirDataFactors factors{1.0, 0.0, 0.5, 0.0};
    AttitudeFilter f;
    f.Start(0.0);
    double windows[2] = {0.0, 0.0};
    AttitudeState state;
    for (int step = 1; step <= 14; ++step) {
        f.AirData(-1, 1900 - step, factors, 1013.25, step * 0.5);
        f.Publish(state);
        if (step <= 6) windows[0] += f.SmoothedAltitude();
        if (step >= 8 && step <= 13) windows[1] += f.SmoothedAltitude();
        if (step < 14) {
            ASSERT_EQ(state.verticalSpeed, kNoAirData) << step;
        }
    }
    const double expected = (windows[1] / 6 - windows[0] / 6) / 3.5 * 60.0;
    EXPECT_EQ(state.verticalSpeed, static_cast<std::int32_t>(expected));
    EXPECT_GT(state.verticalSpeed, 500);
    // Level at 3262 ft from the start: the first vertical speed is 0, not a climb from 0 ft.
    AttitudeFilter level;
    level.Start(0.0);
    for (int step = 1; step <= 14; ++step) level.AirData(-1, 1800, factors, 1013.25, step * 0.5);
    EXPECT_EQ(level.VerticalSpeed(), 0);
    // It stays until the next window closes.
    f.AirData(-1, 1880, factors, 1013.25, 7.5);
    AttitudeState later = state;
    f.Publish(later);
    EXPECT_EQ(later.verticalSpeed, state.verticalSpeed);
}

}  // namespace
}  // namespace trelvo
