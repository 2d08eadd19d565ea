// Track files, receive logs and IGC logs come from memory cards and other programs. Besides
// memory safety, checks that every point read lies on the globe, that a loaded ring keeps its
// write position inside, and that the simulation track takes every fourth point.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/TrackFile.hpp"
#include "app/TrackIgc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace trelvo;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TrackFileResult r = ParseTrackFile(bytes, static_cast<int>(size / kTrackBytesPerPoint) + kTrackCapacityReserve);
    for (const TrackPoint& p : r.points) {
        if (p.pos.latitude > kMaxLatitudeMas || p.pos.latitude < -kMaxLatitudeMas) std::abort();
        if (p.pos.longitude > kMaxLongitudeMas || p.pos.longitude < -kMaxLongitudeMas) std::abort();
    }
    if (ToSimulationTrack(r.points).size() != (r.points.size() + 3) / 4) std::abort();
    TrackRing ring;
    ring.Clear(static_cast<int>(r.points.size() % 7) + 1);
    for (const TrackPoint& p : r.points) ring.Append(p);
    if (ring.writePos < 0 || ring.writePos >= ring.Capacity()) std::abort();
    (void)ParseReceiveLog(bytes);
    const auto fixes = ParseIgc(bytes);
    (void)WriteNmeaLog(Resample(fixes, 4));
    return 0;
}
