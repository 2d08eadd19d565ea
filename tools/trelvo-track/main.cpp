// trelvo-track: IGC flight logs into track files and NMEA logs, and a look into track files.
//
//   trelvo-track trk IN.igc OUT.trk [--version 2|3] [--every SECONDS]
//   trelvo-track nmea IN.igc OUT.nmea [--every SECONDS]
//   trelvo-track show FILE.trk
//   trelvo-track traffic IN.nmea OUT.nmea [--targets N]
//
// Version 2 keeps whole seconds of arc, so the default resampling for it is 4 s (speed and
// track would jump between 1-second fixes); version 3 and NMEA default to every fix.
#include "app/TrackFile.hpp"
#include "app/TrackIgc.hpp"
#include "platform/Files.hpp"
#include "sensors/TrafficScenario.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every malformed command line exits with status 2 through this return value, while read, parse
// and write failures exit with 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: trelvo-track trk IN.igc OUT.trk [--version 2|3] [--every SECONDS]\n"
                 "       trelvo-track nmea IN.igc OUT.nmea [--every SECONDS]\n"
                 "       trelvo-track show FILE.trk\n"
                 "       trelvo-track traffic IN.nmea OUT.nmea [--targets N]\n");
    return 2;
}

// FLARM traffic added to an NMEA log: N targets (default 3) on paths relative to the flight.
int Traffic(int argc, char** argv) {
    using namespace trelvo;
    // argv[2] is the input log and argv[3] the output, so options are scanned from index 4 on.
    if (argc < 4) return Usage();
    int targets = 3;
    for (int i = 4; i < argc; ++i) {
        // A flag without a following value, or any other word, falls through to Usage; a repeated
        // --targets overwrites the earlier count.
        if (std::strcmp(argv[i], "--targets") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // The end pointer rejects input with no digits, such as "abc" (end stays at argv[i]),
            // and trailing text, such as "3x" (end points at 'x'), before the range check is
            // applied.
            if (end == argv[i] || *end != '\0' || n < 1 || n > kMaxScenarioTargets) {
                std::fprintf(stderr, "trelvo-track: --targets takes 1 to %d\n", kMaxScenarioTargets);
                return 2;
            }
            targets = static_cast<int>(n);
        } else {
            return Usage();
        }
    }
    const auto bytes = platform::ReadFile(argv[2]);
    if (!bytes) {
        std::fprintf(stderr, "trelvo-track: cannot read %s\n", argv[2]);
        return 1;
    }
    const TrafficScenarioResult r = AddTrafficToNmeaLog(*bytes, targets);
    // A non-empty error is the only failure signal checked; on success r.log holds the whole
    // rewritten log.
    if (!r.error.empty()) {
        std::fprintf(stderr, "trelvo-track: %s: %s\n", argv[2], r.error.c_str());
        return 1;
    }
    std::string error;
    // On failure the helper fills error with a ready message, which is printed as is.
    if (!platform::WriteFileAtomically(argv[3], r.log, &error)) {
        std::fprintf(stderr, "trelvo-track: %s\n", error.c_str());
        return 1;
    }
    std::printf("trelvo-track: traffic of %d targets after %d fixes (%d with an alarm) written to %s\n", targets,
                r.fixes, r.alarmFixes, argv[3]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace trelvo;
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    if (mode == "show") {
        const auto bytes = platform::ReadFile(argv[2]);
        if (!bytes) {
            std::fprintf(stderr, "trelvo-track: cannot read %s\n", argv[2]);
            return 1;
        }
        const TrackFileResult r = ParseTrackFile(*bytes);
        // A version of 0 is how the parser reports a file it does not recognise.
        if (r.version == 0) {
            std::fprintf(stderr, "trelvo-track: %s: Wrong File Format!\n", argv[2]);
            return 1;
        }
        // The output is one JSON object per line, a header with the version and point count
        // followed by one line per point, with latitude and longitude printed as the stored
        // integers.
        std::printf("{\"version\":%d,\"points\":%zu}\n", r.version, r.points.size());
        for (const TrackPoint& p : r.points)
            std::printf("{\"time\":\"%02d:%02d:%02d\",\"lat\":%d,\"lon\":%d,\"alt\":%d,\"speed\":%d,\"course\":%d}\n", p.hour,
                        p.minute, p.second, p.pos.latitude, p.pos.longitude, p.altitude, p.speed, p.course);
        return 0;
    }
    if (mode == "traffic") return Traffic(argc, argv);
    // Both converting modes need an output path, and any unknown mode word also ends in Usage.
    if ((mode != "trk" && mode != "nmea") || argc < 4) return Usage();
    int version = 2;
    // A value of -1 means "not given", so an explicit --every 0 keeps every fix, while any
    // negative value is replaced by the default.
    double every = -1;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
            version = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
            every = std::strtod(argv[++i], nullptr);
        } else {
            return Usage();
        }
    }
    // The version is validated in nmea mode too, so "nmea a.igc b.nmea --version 5" still prints
    // the usage text.
    if (version != 2 && version != 3) return Usage();
    // With no options, trk gets 4.0 seconds, trk --version 3 gets 0.0, and nmea always gets 0.0.
    if (every < 0) every = mode == "trk" && version == 2 ? 4.0 : 0.0;
    const auto bytes = platform::ReadFile(argv[2]);
    if (!bytes) {
        std::fprintf(stderr, "trelvo-track: cannot read %s\n", argv[2]);
        return 1;
    }
    const auto fixes = Resample(ParseIgc(*bytes), every);
    // The emptiness test runs after resampling, so it covers any input that leaves no fix to
    // write.
    if (fixes.empty()) {
        std::fprintf(stderr, "trelvo-track: %s holds no fixes\n", argv[2]);
        return 1;
    }
    // The version only affects the track file, because WriteNmeaLog does not take it.
    const std::string out = mode == "trk" ? WriteTrackFile(fixes, version) : WriteNmeaLog(fixes);
    std::string error;
    if (!platform::WriteFileAtomically(argv[3], out, &error)) {
        std::fprintf(stderr, "trelvo-track: %s\n", error.c_str());
        return 1;
    }
    std::printf("trelvo-track: %zu fixes written to %s\n", fixes.size(), argv[3]);
    return 0;
}
