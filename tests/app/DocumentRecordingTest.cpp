// The document records on its own tick, without a view: what keeps ticking while a page or a
// dialog is open only has to call it. Its close path writes what is not in the file yet.
#include "app/AppState.hpp"
#include "app/Document.hpp"
#include "app/SetupStore.hpp"
#include "platform/ProgramDirectory.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace trelvo {
namespace {

TEST(DocumentRecording, TicksRecordTheReceiversFixInGpsTimeAndTheCloseFlushes) {
    test::TempDir dir;
    platform::ManualClock clock(platform::MillisecondsFromCivil(platform::CivilTime{2026, 12, 13, 22, 0, 0, 0}));
    platform::Clock* previousClock = platform::SetClock(&clock);
    SetupStore& setup = trelvo::Setup();
    const SetupStore saved = setup;
    setup.trackDirectory = (dir.path() / "Tracks").string();
    setup.dataDirectory = dir.path().string();
    setup.gpsTimeout = 15;
    {
        CMovingMapDoc doc;
        SetPositionSource(kGpsReceiving);
        auto fixAt = [&doc](int32_t lat, double speed, const char* time) {
            doc.nmea.fix.Update([&](LiveFix& live) {
                live.fix.latitude = lat;
                live.fix.longitude = 41904000;
                live.fix.groundSpeed = speed;
                live.fix.positionValid = true;
                std::strncpy(live.fix.utcTimeDate.data(), time, live.fix.utcTimeDate.size() - 1);
            });
            doc.nmea.fix.ticksSinceGps = 0;
        };
        fixAt(179946000, 0, "111238300518");
        for (int i = 0; i < 5; ++i) doc.RecordingTick(false);
        ASSERT_EQ(doc.recorder.Track().count, 1);
        EXPECT_EQ(doc.recorder.Track().points[0].hour, 11);  // GPS time, not the machine's 22:00
        EXPECT_EQ(doc.recorder.Track().points[0].second, 38);

        // A receiver silent for "GpsTimeout" ticks gives no fix: nothing is recorded.
        fixAt(179947000, 0, "111243300518");
        doc.nmea.fix.ticksSinceGps = 15;
        for (int i = 0; i < 5; ++i) doc.RecordingTick(false);
        EXPECT_EQ(doc.recorder.Track().count, 1);
        doc.nmea.fix.ticksSinceGps = 0;
        for (int i = 0; i < 5; ++i) doc.RecordingTick(false);
        EXPECT_EQ(doc.recorder.Track().count, 2);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "Tracks"));
        doc.Shutdown();
        const TrackFileResult file = ParseTrackFile(test::ReadFileBytes(dir.path() / "Tracks" / "TRK30052018.txt"));
        EXPECT_EQ(file.points.size(), 2u);
    }
    setup = saved;
    platform::SetClock(previousClock);
}

}  // namespace
}  // namespace trelvo
