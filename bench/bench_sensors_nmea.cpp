// In-process NMEA parsing: a mixed receiver and FLARM stream, NMEA output off.
#include "sensors/LineFramer.hpp"
#include "sensors/NmeaParser.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Appends "*" and the checksum as two uppercase hex digits; the 8-byte buffer holds those three
// characters and the terminator.
std::string WithChecksum(const std::string& body) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", trelvo::NmeaChecksum(body));
    return body + tail;
}

// Each simulated second gives 9 lines (RMC, GGA, three GSV, PFLAU and three PFLAA), 540 lines in
// all.
std::vector<std::string> MixedSentences() {
    std::vector<std::string> lines;
    for (int second = 0; second < 60; ++second) {
        char time[16];
        // The time field is "1235" plus the two-digit second, e.g. second 7 gives "123507".
        std::snprintf(time, sizeof time, "1235%02d", second);
        // The latitude digits change every second: second 5 gives "4807.015" and second 59 gives
        // "4807.069".
        lines.push_back(WithChecksum(std::string("$GPRMC,") + time + ".000,A,4807.0" + std::to_string(10 + second) +
                                     ",N,01131.000,E,022.4,084.4,230394,,,A"));
        lines.push_back(WithChecksum(std::string("$GPGGA,") + time + ".000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
        lines.push_back(WithChecksum("$GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00"));
        lines.push_back(WithChecksum("$GPGSV,3,2,11,13,37,235,48,20,41,333,46,22,65,081,46,24,02,205,00"));
        lines.push_back(WithChecksum("$GPGSV,3,3,11,25,20,108,00,27,08,281,00,28,17,339,39,,,,"));
        lines.push_back(WithChecksum("$PFLAU,3,1,2,1,1,-30,2,-32,755,DD8F12"));
        for (int target = 0; target < 3; ++target) {
            char line[96];
            // The relative positions shift by one each second; the last field of the id gets the
            // target as two digits.
            std::snprintf(line, sizeof line, "$PFLAA,0,%d,%d,220,1,DD8F%02d,180,-4.5,30,-1.4,1", -1234 + second, 1234 - second, target);
            lines.push_back(WithChecksum(line));
        }
    }
    return lines;
}

void BM_ParseMixedStream(benchmark::State& state) {
    const std::vector<std::string> lines = MixedSentences();
    // One context serves every iteration, so state left by earlier lines carries over into later
    // passes.
    trelvo::NmeaContext context;
    const trelvo::NmeaSource source{trelvo::PortRole::Gps, nullptr};
    for (auto _ : state) {
        for (const std::string& line : lines) benchmark::DoNotOptimize(trelvo::ParseNMEA(context, line, source));
    }
    // Counts each of the 540 lines as one item per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_ParseMixedStream);

// The same bytes through the reader's framing first.
void BM_FrameAndParseMixedStream(benchmark::State& state) {
    std::string bytes;
    const std::vector<std::string> lines = MixedSentences();
    // Each line gets a CRLF so the framer can split the buffer back into the same lines.
    for (const std::string& line : lines) bytes += line + "\r\n";
    trelvo::NmeaContext context;
    // The framer keeps a pointer to the context, which is declared first and so outlives it.
    trelvo::LineFramer framer(&context);
    const trelvo::NmeaSource source{trelvo::PortRole::Gps, nullptr};
    for (auto _ : state) {
        // The buffer ends on a terminator, so each iteration hands the parser the same complete
        // lines.
        framer.Feed(bytes, [&](std::string_view line) { benchmark::DoNotOptimize(trelvo::ParseNMEA(context, line, source)); });
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
    // The byte count includes the two terminator bytes of every line.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FrameAndParseMixedStream);

}  // namespace
