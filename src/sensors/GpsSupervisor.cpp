/*
 * Watches the GPS once per view tick and starts the three sensor ports. In simulation, Step keeps
 * the fix valid and advances the simulation once a second. Otherwise it works from ticksSinceGps.
 * At 7 or more while waiting, it asks about the demonstration. Below 3, it marks the receiver as
 * receiving. At the time-out, it clears the fix and lets ReopenSilentPort open the port again.
 * Step and ReopenSilentPort share reinitAllowed in the live fix: a slow open clears it and a
 * receiving tick sets it again.
 */
#include "sensors/GpsSupervisor.hpp"
#include "sensors/Ports.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"
#include "platform/Text.hpp"

namespace trelvo {

GpsSupervisor::GpsSupervisor(NmeaContext& context, PortLink& gps, SupervisionCallbacks callbacks)
    : context_(context), gps_(gps), callbacks_(std::move(callbacks)) {}

void GpsSupervisor::Step(int tickMilliseconds) {
    const std::shared_ptr<const SensorSettings> settings = context_.Settings();
    // Ticks per second from the tick length: 200 ms gives 5 and 1000 ms gives 1; zero, negative or
    // longer ticks also give 1.
    const int ticksPerSecond = tickMilliseconds > 0 && tickMilliseconds < 1000 ? 1000 / tickMilliseconds : 1;
    FixStore& fix = context_.fix;

    if (context_.Source() == PositionSource::Simulation) {
        const bool manual = callbacks_.simulationIsManual && callbacks_.simulationIsManual();
        // The simulation advances once per second whatever the tick length, e.g. every 5th tick at
        // 200 ms; a manual simulation keeps counting but is not advanced.
        if (++simulationTicks_ >= ticksPerSecond) {
            simulationTicks_ = 0;
            if (!manual && callbacks_.advanceSimulation) callbacks_.advanceSimulation();
        }
        fix.Update([](LiveFix& live) {
            live.fix.statusValid = true;
            live.fix.receiving = true;
            live.fix.positionValid = true;
        });
        if (settings->NMEAOutActive && callbacks_.sendOutputSentences) callbacks_.sendOutputSentences();
        fix.ticksSinceGps.fetch_add(1);
        return;
    }

    if (context_.Source() == PositionSource::WaitingForGps && fix.ticksSinceGps.load() >= kDemoQuestionTicks &&
        callbacks_.mainWindowActive && callbacks_.mainWindowActive()) {
        // The source leaves WaitingForGps before the question is shown, so it is asked only once:
        // after No it stays GpsReceiving and this branch is not entered again.
        context_.SetSource(PositionSource::GpsReceiving);
        const bool yes = callbacks_.askYesNo && callbacks_.askYesNo(kActivateDemoQuestion, kActivateDemoCaption);
        if (yes) {
            context_.SetSource(PositionSource::Simulation);
            if (callbacks_.startDemonstration) callbacks_.startDemonstration();
        }
    }

    // Setting reinitAllowed here again means a port whose slow open stopped the re-opens is tried
    // again after its next silence.
    if (fix.ticksSinceGps.load() < kReceivingTicks) {
        reopenLogged_ = false;
        fix.Update([](LiveFix& live) {
            live.fix.receiving = true;
            live.fix.reinitAllowed = true;
        });
        context_.SetSource(PositionSource::GpsReceiving);
    }

    // A time-out of 0 switches the re-open off (it would otherwise re-open on every tick).
    const std::int64_t timeoutTicks = static_cast<std::int64_t>(settings->GpsTimeout) * ticksPerSecond;
    // With GpsTimeout 10 and 200 ms ticks, the limit is 50 ticks; the count keeps rising past it,
    // so every further silent tick re-opens again unless reinitAllowed is false.
    if (settings->GpsTimeout > 0 && fix.ticksSinceGps.load() >= timeoutTicks) {
        // A silent receiver has no valid fix: the document's fix says so, not only the view.
        fix.Update([](LiveFix& live) {
            live.fix.statusValid = false;
            live.fix.positionValid = false;
        });
        ReopenSilentPort(*settings);
        fix.Update([](LiveFix& live) { live.fix.receiving = false; });
    }

    // Saturating: a receiver silent for years must not wrap the count into "fresh".
    std::int32_t ticks = fix.ticksSinceGps.load();
    // On failure compare_exchange_weak reloads ticks, so a concurrent change or spurious failure
    // is retried on the fresh value; the count stops at 1 000 000 000.
    while (ticks < 1000000000 && !fix.ticksSinceGps.compare_exchange_weak(ticks, ticks + 1)) {
    }
}

void GpsSupervisor::ReopenSilentPort(const SensorSettings& settings) {
    // "NONE" names no port: there is nothing to re-open (and nothing to log every tick).
    if (settings.GpsPort.empty() || platform::EqualsNoCase(settings.GpsPort, "NONE")) return;
    bool allowed = false;
    context_.fix.Update([&](LiveFix& live) { allowed = live.fix.reinitAllowed; });
    if (!allowed) return;
    const platform::Clock& clock = platform::CurrentClock();
    const std::int64_t start = clock.PerformanceCounter();
    bool open = gps_.Open(settings.GpsPort, settings.GpsBaud);
    const double seconds = static_cast<double>(clock.PerformanceCounter() - start) /
                           static_cast<double>(clock.PerformanceFrequency());
    // An open slower than 2 s clears reinitAllowed, so later time-out ticks return early until
    // Step sees data again; a quick failure is retried once at once.
    if (seconds > kSlowOpenSeconds) {
        // Typical of a Bluetooth port without partner: stop until data arrives again.
        context_.fix.Update([](LiveFix& live) { live.fix.reinitAllowed = false; });
    } else if (!open) {
        open = gps_.Open(settings.GpsPort, settings.GpsBaud);
    }
    if (open) SendGpsInitString(gps_, settings.GpsInitString);
    if (!reopenLogged_) {
        reopenLogged_ = true;
        DebugLog::Log().Format("CMapView::OnTimer: ReInit Com Port");
    }
    if (!open && !reopenFailing_) {
        reopenFailing_ = true;
        failedReopens_ = 0;
        DebugLog::Log().Format("CMapView::OnTimer: ReInit Com Port: cannot open %s; retried on every time-out, "
                               "logged again when it opens",
                               settings.GpsPort.c_str());
    }
    // failedReopens_ counts every failure of the current failing run, the first included, and is
    // reported when the port opens again.
    if (!open) {
        ++failedReopens_;
    } else if (reopenFailing_) {
        reopenFailing_ = false;
        DebugLog::Log().Format("CMapView::OnTimer: ReInit Com Port: %s open again after %ld failed re-opens",
                               settings.GpsPort.c_str(), failedReopens_);
    }
}

// Without an opener, nmeaOut_ opens an output port with the settings read from the context at each
// open.
SensorPorts::SensorPorts(NmeaContext& context, PortOpener opener)
    : context_(context),
      gps_(context, PortRole::Gps, opener),
      nmeaOut_(context, PortRole::Other,
               opener ? opener : PortOpener([&context](const std::string& name, int baud) {
                   return OpenOutputPort(name, baud, *context.Settings());
               })),
      traffic_(context, PortRole::Traffic, opener) {}

SensorPorts::~SensorPorts() {
    // The pointer that Start published is cleared first, so the context no longer refers to
    // nmeaOut_ while this object is torn down.
    context_.nmeaOutput = nullptr;
    gps_.StopReader();
    traffic_.StopReader();
}

void SensorPorts::Start() {
    const std::shared_ptr<const SensorSettings> s = context_.Settings();
    if (gps_.Open(s->GpsPort, s->GpsBaud)) {
        SendGpsInitString(gps_, s->GpsInitString);
    } else {
        DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: Cannot open %s for GPS", s->GpsPort.c_str());
    }
    // The GPS reader starts whether or not the open succeeded.
    gps_.StartReader();

    // Closing first makes a repeated Start re-open with the current settings; nmeaOutput is
    // published even when the output is off or failed to open.
    nmeaOut_.Close();
    if (s->NMEAOutActive && !nmeaOut_.Open(s->NMEAOutPort, s->NMEAOutBaud))
        DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: Cannot open %s for NMEAOut", s->NMEAOutPort.c_str());
    context_.nmeaOutput = &nmeaOut_;

    traffic_.Close();
    if (s->TCASActive && !traffic_.Open(s->TCASPort, s->TCASBaud))
        DebugLog::Log().Format("CMovingMapDoc::OnNewDocument: Cannot open %s for TCAS Input", s->TCASPort.c_str());
    traffic_.StartReader();
}

}  // namespace trelvo
