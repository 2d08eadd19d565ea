#pragma once
// The GPS supervision, one step per tick of the view's timer: it keeps the receiving state,
// re-opens a silent GPS port and offers the demonstration when no receiver answers. The
// sensors library never talks to the pilot itself: the questions and the simulation are
// callbacks the program supplies.
#include "sensors/NmeaContext.hpp"
#include "sensors/PortLink.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace trelvo {

inline constexpr const char* kActivateDemoQuestion =
    "Cannot detect the GPS Receiver !\n(GPS settings can be checked in the setup dialog)\n\nActivate Demo Mode ?";
inline constexpr const char* kActivateDemoCaption = "No GPS connected";
inline constexpr std::int32_t kDemoQuestionTicks = 7;
inline constexpr std::int32_t kReceivingTicks = 3;
inline constexpr double kSlowOpenSeconds = 2.0;

struct SupervisionCallbacks {
    // Whether the main window is the active window (the question is only asked then).
    std::function<bool()> mainWindowActive;
    // Asks a Yes/No question; true for Yes. The program stops and restarts its timer around it.
    std::function<bool(const std::string& text, const std::string& caption)> askYesNo;
    // Starts the demonstration track (after Yes).
    std::function<void()> startDemonstration;
    // Advances the simulation by one step; and whether it is moved by hand (then it is not).
    std::function<void()> advanceSimulation;
    std::function<bool()> simulationIsManual;
    // The NMEA output sentences of a simulated position.
    std::function<void()> sendOutputSentences;
};

class GpsSupervisor {
public:
    GpsSupervisor(NmeaContext& context, PortLink& gps, SupervisionCallbacks callbacks);

    // One tick; tickMilliseconds is 1000, or 200 while the attitude display is shown.
    void Step(int tickMilliseconds);

private:
    void ReopenSilentPort(const SensorSettings& settings);

    NmeaContext& context_;
    PortLink& gps_;
    SupervisionCallbacks callbacks_;
    int simulationTicks_ = 0;
    // The log tells a change, not every tick: the first re-open of a silence, a re-open that
    // starts failing and one that opens again (with the number of failures between).
    bool reopenLogged_ = false;
    bool reopenFailing_ = false;
    long failedReopens_ = 0;
};

// Document start-up of the three ports: GPS (with its reader), NMEA output and traffic (with
// its reader, idling while the port is closed). Failures are logged with the given texts.
class SensorPorts {
public:
    explicit SensorPorts(NmeaContext& context, PortOpener opener = {});
    ~SensorPorts();
    void Start();
    PortLink& Gps() { return gps_; }
    PortLink& NmeaOut() { return nmeaOut_; }
    PortLink& Traffic() { return traffic_; }

private:
    NmeaContext& context_;
    PortLink gps_;
    PortLink nmeaOut_;
    PortLink traffic_;
};

}  // namespace trelvo
