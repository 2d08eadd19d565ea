// Start-up cost of the airspaces: 1000 airspaces parsed from ".air" XML against read from the
// "Airspace.db" cache.
#include "database/AirspaceCache.hpp"
#include "database/AirspaceParser.hpp"
#include "platform/ProgramDirectory.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace trelvo;

// Degrees stay fixed at 049 and 011, and only minutes and seconds vary; each field has two digits,
// so the 64-byte buffer holds the line.
std::string Coord(int latMinutes, int latSeconds, int lonMinutes, int lonSeconds) {
    char text[64];
    std::snprintf(text, sizeof text, "<Coord> 049.%02d.%02d.0000, 011.%02d.%02d.0000</Coord>\n", latMinutes,
                  latSeconds, lonMinutes, lonSeconds);
    return text;
}

// 1000 airspaces: three in four polygons of 12 points, one in four circles (37 points).
const std::string& ThousandAirspaces() {
    // The XML is built on the first call and shared by the three benchmarks, so generating it is
    // never timed.
    static const std::string xml = [] {
        std::string s = "<?xml version='1.0' encoding='ISO-8859-1'?>\n<Airspaces>\n";
        for (int i = 0; i < 1000; ++i) {
            s += "<Airspace typ='D' name='AIRSPACE " + std::to_string(i) + "'>\n";
            s += "<lowerLimit typ='GND'>0</lowerLimit>\n<upperLimit typ='FL'>6500</upperLimit>\n";
            s += "<frequency callsign='TOWER'>118.305</frequency>\n";
            // With m = i % 50, the latitude minutes run from 0 to 49 and the longitude minutes
            // reach at most 51, so every field stays below 60.
            const int m = i % 50;
            // Indices 3, 7, 11 and so on give the one circle in four, of radius 5 nm.
            if (i % 4 == 3) {
                s += "<Element typ='CIRCLE'>\n<center>" + Coord(m, 30, m, 30) + "</center>\n<radius unit='nm'>5</radius>\n</Element>\n";
            } else {
                s += "<Element>\n";
                // The seconds step by 5 and 7 modulo 60 while the longitude minutes cycle through
                // m, m+1 and m+2; for example, k = 9 gives latitude seconds 45, longitude minutes
                // m and seconds 3.
                for (int k = 0; k < 12; ++k) s += Coord(m, (k * 5) % 60, m + (k % 3), (k * 7) % 60);
                s += "</Element>\n";
            }
            s += "</Airspace>\n";
        }
        return s + "</Airspaces>\n";
    }();
    return xml;
}

std::filesystem::path CacheFile() {
    // The cache file is made once: a new temporary directory, the same 1000 airspaces parsed,
    // encoded, and written there as Airspace.db.
    static const std::filesystem::path file = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "trelvo-bench-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        platform::SetProgramDirectory(dir, "bench_database_airspace");
        AirspaceDatabase db;
        ParseAirspaceXml(ThousandAirspaces(), db);
        const std::filesystem::path path = std::filesystem::path(dir) / "Airspace.db";
        std::ofstream(path, std::ios::binary) << EncodeAirspaceCache(db);
        return path;
    }();
    return file;
}

// Each pass parses into a fresh database, and items count 1000 airspaces per pass.
void BM_ParseAir1000(benchmark::State& state) {
    const std::string& xml = ThousandAirspaces();
    for (auto _ : state) {
        AirspaceDatabase db;
        benchmark::DoNotOptimize(ParseAirspaceXml(xml, db).airspacesAdded);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ParseAir1000)->Unit(benchmark::kMillisecond);

// The file is read from disk in every iteration, so this time includes the I/O that
// BM_DecodeCache1000 leaves out.
void BM_LoadCacheFile1000(benchmark::State& state) {
    const auto file = CacheFile();
    for (auto _ : state) {
        AirspaceDatabase db;
        benchmark::DoNotOptimize(LoadAirspaceCache(db, file));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoadCacheFile1000)->Unit(benchmark::kMillisecond);

void BM_DecodeCache1000(benchmark::State& state) {
    AirspaceDatabase db;
    ParseAirspaceXml(ThousandAirspaces(), db);
    // Encoding happens once, outside the loop, so only the decode from memory is timed.
    const std::string bytes = EncodeAirspaceCache(db);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeAirspaceCache(bytes));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DecodeCache1000)->Unit(benchmark::kMillisecond);

}  // namespace
