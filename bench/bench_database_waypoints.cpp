// Waypoint database costs: the rebuild (parse + merge + sort + save), the growth of the merge,
// and the cache load against parsing the same points.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "database/PointFileParser.hpp"
#include "database/WaypointDatabase.hpp"

namespace {

namespace fs = std::filesystem;
using namespace trelvo;

// A point file of n points with mixed-case names; every tenth point repeats an earlier one so
// the merge has work to do.
std::string MakePointFile(int n) {
    static const char* syllables[] = {"ba", "Ko", "ri", "Sen", "tal", "berg", "Hof", "au", "lin", "Mar", "dorf", "EL"};
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Points>\n";
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    char line[512];
    for (int i = 0; i < n; ++i) {
        const int id = (i % 10 == 9) ? i - 5 : i;
        std::string name;
        unsigned s = static_cast<unsigned>(id) * 2654435761u;
        for (int k = 0; k < 3; ++k, s /= 12) name += syllables[s % 12];
        name += " " + std::to_string(id);
        const bool aerodrome = id % 4 == 0;
        const int lat = 45 + static_cast<int>(next() % 10);
        const int lon = 5 + static_cast<int>(next() % 12);
        std::snprintf(line, sizeof line,
                      "<%s locator=\"X%05d\" subtype=\"%s\" country=\"%s\">\n<name>%s</name>\n"
                      "<Coord alt=\"%d\"> %03d.%02d.%02d.000, %03d.%02d.%02d.000</Coord>\n",
                      aerodrome ? "AFL" : "WP", id, aerodrome ? "Public Airfield" : "Reporting",
                      id % 3 == 0 ? "ED" : id % 3 == 1 ? "LO" : "LS", name.c_str(), id % 3000, lat, id % 60,
                      (id / 60) % 60, lon, (id / 7) % 60, id % 60);
        out += line;
        if (aerodrome) {
            out += "<frequency type=\"Info\" callsign=\"\">120.600</frequency>\n";
            out += "<frequency type=\"Tower\" callsign=\"TWR\">118.300</frequency>\n";
        }
        out += aerodrome ? "</AFL>\n" : "</WP>\n";
    }
    out += "</Points>\n";
    return out;
}

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "trelvo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The whole rebuild of the program: parse + merge, sort, save "Waypoints.db".
void BM_RebuildParseMergeSortSave(benchmark::State& state) {
    Folder folder;
    Write(folder.path() / "EDPublic.pts", MakePointFile(static_cast<int>(state.range(0))));
    WaypointDatabase db(folder.path());
    db.MakePTSArray();
    for (auto _ : state) {
        db.UpdateDatabase();
        db.SortWaypoints();
        if (!db.SaveWaypointCache()) state.SkipWithError("cannot save");
    }
    state.counters["points"] = static_cast<double>(db.Waypoints().size());
}
BENCHMARK(BM_RebuildParseMergeSortSave)->Arg(30000)->Unit(benchmark::kMillisecond);

// Parse + merge of one file of n points: must grow about linearly (20 000 about 4x of 5 000).
void BM_ParseAndMerge(benchmark::State& state) {
    const std::string bytes = MakePointFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<Waypoint> waypoints;
        std::vector<CountryEntry> countries;
        WaypointMerger merger(waypoints, countries);
        ParsePointFile(bytes, false, merger);
        benchmark::DoNotOptimize(waypoints.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseAndMerge)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The merge alone: n points into arrays that already hold them (every one overwrites).
void BM_MergeOnly(benchmark::State& state) {
    std::vector<Waypoint> parsed;
    std::vector<CountryEntry> countries;
    {
        WaypointMerger merger(parsed, countries);
        ParsePointFile(MakePointFile(static_cast<int>(state.range(0))), false, merger);
    }
    for (auto _ : state) {
        std::vector<Waypoint> waypoints;
        std::vector<CountryEntry> none;
        WaypointMerger merger(waypoints, none);
        for (int pass = 0; pass < 2; ++pass) {
            for (const Waypoint& w : parsed) merger.Merge(Waypoint(w));
        }
        benchmark::DoNotOptimize(waypoints.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MergeOnly)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Start-up with a valid cache of 50 000 points against parsing them from the point file.
void BM_StartFromCache(benchmark::State& state) {
    Folder folder;
    Write(folder.path() / "EDPublic.pts", MakePointFile(static_cast<int>(state.range(0)) * 10 / 9 + 1));
    {
        WaypointDatabase db(folder.path());
        if (db.LoadWaypointCache()) db.Rebuild();
        state.counters["points"] = static_cast<double>(db.Waypoints().size());
    }
    for (auto _ : state) {
        WaypointDatabase db(folder.path());
        if (db.LoadWaypointCache()) state.SkipWithError("cache not taken");
        benchmark::DoNotOptimize(db.Waypoints().data());
    }
}
BENCHMARK(BM_StartFromCache)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ParsePointFile(benchmark::State& state) {
    Folder folder;
    Write(folder.path() / "EDPublic.pts", MakePointFile(static_cast<int>(state.range(0)) * 10 / 9 + 1));
    WaypointDatabase db(folder.path());
    db.MakePTSArray();
    for (auto _ : state) {
        db.UpdateDatabase();
        benchmark::DoNotOptimize(db.Waypoints().data());
    }
    state.counters["points"] = static_cast<double>(db.Waypoints().size());
}
BENCHMARK(BM_ParsePointFile)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- The waypoint keyboard's search --------------------------------------------------------
#include "database/WaypointSearch.hpp"

namespace {

// n points with names and locators like the shipped databases: many share their first letters.
std::vector<trelvo::Waypoint> MakeSearchDatabase(int n) {
    static const char* syllables[] = {"ba", "Ko", "ri", "Sen", "tal", "berg", "Hof", "au", "lin", "Mar", "dorf", "EL"};
    std::vector<trelvo::Waypoint> db;
    db.reserve(static_cast<size_t>(n));
    unsigned seed = 777;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int i = 0; i < n; ++i) {
        trelvo::Waypoint w;
        unsigned s = static_cast<unsigned>(i) * 2654435761u;
        for (int k = 0; k < 3; ++k, s /= 12) w.name += syllables[s % 12];
        w.name += " " + std::to_string(i);
        char locator[8];
        std::snprintf(locator, sizeof locator, "%c%c%c%c", 'A' + static_cast<int>(next() % 26), 'A' + static_cast<int>(next() % 26),
                      'A' + static_cast<int>(next() % 26), 'A' + static_cast<int>(next() % 26));
        w.locator = locator;
        w.latitude = static_cast<int32_t>((45 + next() % 10) * 3600000 + next() * 100);
        w.longitude = static_cast<int32_t>((5 + next() % 12) * 3600000 + next() * 100);
        db.push_back(std::move(w));
    }
    return db;
}

// One typed key: the typed text is checked for coordinates, then the database searched. The
// texts grow as a pilot types them, and include a text that matches nothing (a whole scan of
// names and locators) and one that matches many (the scan stops at the limit).
void BM_WaypointKeyboardSearch(benchmark::State& state) {
    const auto db = MakeSearchDatabase(static_cast<int>(state.range(0)));
    const std::vector<std::string> typed = {"K", "Ko", "Kob", "Koba", "E", "ED", "EDD", "EDDS", "Q", "QX", "QXZ", "ZZZZ9"};
    const trelvo::GeoPos from{48 * 3600000, 9 * 3600000};
    size_t key = 0;
    for (auto _ : state) {
        const std::string& t = typed[key++ % typed.size()];
        auto position = trelvo::ParseTypedPosition(t, 0);
        benchmark::DoNotOptimize(position);
        auto found = trelvo::SearchWaypoints(t, db, from);
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel("per typed key");
}
BENCHMARK(BM_WaypointKeyboardSearch)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
