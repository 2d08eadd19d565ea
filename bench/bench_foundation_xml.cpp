// GetString over a chart catalog of 300 entries, the size of a full memory card: every call
// scans from the first line, so the cost grows with the entry's position in the file.
#include "foundation/XmlFile.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kEntries = 300;

// A catalog laid out as the program writes it: one element per line, an id per chart.
class Catalog {
public:
    Catalog() {
        char pattern[] = "/tmp/bench-xml-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        dir_ = pattern;
        trelvo::XmlFile xml;
        if (!xml.Create(dir_ / "maps.xml")) std::abort();
        xml.OpenBlock("Maps");
        xml.AddInt("Count", kEntries);
        for (int i = 0; i < kEntries; ++i) {
            xml.OpenBlock("Map", i);
            xml.AddString("Name", "Chart " + std::to_string(i) + " ICAO 1:500 000");
            xml.AddString("File", "\\Maps\\chart" + std::to_string(i) + ".qmp");
            xml.AddInt("Type", 3);
            xml.AddDouble("Left", 5.5 + i * 0.01);
            xml.AddDouble("Top", 48.0 - i * 0.01);
            xml.AddDouble("Right", 10.5 + i * 0.01);
            xml.AddDouble("Bottom", 45.5 - i * 0.01);
            xml.AddInt("Scale", 500000);
            xml.AddBool("Active", i % 2 == 0);
            xml.CloseBlock("Map");
        }
        xml.CloseBlock("Maps");
        if (!xml.Close()) std::abort();
    }
    ~Catalog() { std::filesystem::remove_all(dir_); }
    std::filesystem::path File() const { return dir_ / "maps.xml"; }

private:
    std::filesystem::path dir_;
};

const Catalog& TheCatalog() {
    static Catalog catalog;
    return catalog;
}

// One value of the entry with the given id.
void BM_GetStringEntry(benchmark::State& state) {
    trelvo::XmlFile xml;
    if (!xml.Open(TheCatalog().File())) std::abort();
    const int id = static_cast<int>(state.range(0));
    for (auto _ : state) {
        xml.SetCurrentPath("/Maps/Map id=\"%d\"/", id);
        benchmark::DoNotOptimize(xml.GetString("Bottom", -1, ""));
    }
}
BENCHMARK(BM_GetStringEntry)->Arg(0)->Arg(150)->Arg(299);

// What loading the catalog does: every value of every entry.
void BM_ReadWholeCatalog(benchmark::State& state) {
    for (auto _ : state) {
        trelvo::XmlFile xml;
        if (!xml.Open(TheCatalog().File())) std::abort();
        xml.CurrentPath = "/Maps/";
        const int count = xml.GetInt("Count", -1, 0);
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            xml.SetCurrentPath("/Maps/Map id=\"%d\"/", i);
            benchmark::DoNotOptimize(xml.GetString("Name", -1, ""));
            benchmark::DoNotOptimize(xml.GetString("File", -1, ""));
            sum += xml.GetInt("Type", -1, 0) + xml.GetDouble("Left", -1, 0) + xml.GetDouble("Top", -1, 0) +
                   xml.GetDouble("Right", -1, 0) + xml.GetDouble("Bottom", -1, 0) + xml.GetInt("Scale", -1, 0) +
                   xml.GetBool("Active", -1, false);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadWholeCatalog)->Unit(benchmark::kMillisecond);

}  // namespace
