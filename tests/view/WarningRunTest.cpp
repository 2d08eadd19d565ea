// The program end to end: an NMEA log replayed as the GPS flies into an airspace while only the
// attitude display is shown (no map drawn at all). The warning is still raised every tick,
// sounds through the sound layer and is written to the warnings file of the track folder.
#include "app/Application.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Sound.hpp"
#include "sensors/NmeaSentence.hpp"
#include "support/TestSupport.hpp"
#include "view/MapView.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace trelvo {
namespace {

std::string Sentence(const std::string& body) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", NmeaChecksum("$" + body));
    return "$" + body + tail + "\r\n";
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(WarningRun, AirspaceWarningWithoutAMapOnScreen) {
    test::TempDir dir;
    const auto data = dir.path() / "demo";
    std::filesystem::copy(test::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);
    // Attitude only: neither the map nor the terrain is drawn.
    test::WriteFileBytes(data / "TrelvoSetup.xml",
                         Replace(test::ReadFileBytes(data / "TrelvoSetup.xml"), "<ShowMap>1</ShowMap>", "<ShowMap>0</ShowMap>"));
    for (const auto& entry : std::filesystem::directory_iterator(data / "Data" / "Airspaces"))
        std::filesystem::remove(entry.path());
    test::WriteFileBytes(data / "Data" / "Airspaces" / "Test.air",
                         "<?xml version='1.0' encoding='ISO-8859-1'?>\n<Airspaces>\n"
                         "<Airspace typ='D' name='TEST D'>\n<lowerLimit typ='MSL'>2000</lowerLimit>\n"
                         "<upperLimit typ='FL'>6500</upperLimit>\n<Element typ='POLYGON'>\n"
                         "<Coord> 049.51.30.0000, 010.59.00.0000</Coord>\n<Coord> 049.51.30.0000, 011.01.00.0000</Coord>\n"
                         "<Coord> 049.53.00.0000, 011.01.00.0000</Coord>\n<Coord> 049.53.00.0000, 010.59.00.0000</Coord>\n"
                         "</Element>\n</Airspace>\n</Airspaces>\n");
    // Due north along 11 E at 100 kt and 900 m towards it, a fix every second.
    std::string log;
    for (int second = 0; second < 40; ++second) {
        char time[32], lat[32];
        std::snprintf(time, sizeof time, "1200%02d.00", second);
        std::snprintf(lat, sizeof lat, "49%06.3f", 50.0 + 0.0278 * second);
        log += Sentence(std::string("GPRMC,") + time + ",A," + lat + ",N,01100.000,E,100.0,0.0,300518,,");
        log += Sentence(std::string("GPGGA,") + time + "," + lat + ",N,01100.000,E,1,08,1.0,900.0,M,0.0,M,,");
    }
    const auto logFile = dir.path() / "north.nmea";
    test::WriteFileBytes(logFile, log);

    platform::RecordingSoundPlayer player;
    platform::SoundPlayer* previous = platform::SetSoundPlayer(&player);
    ProgramOptions options;
    options.dataDirectory = data;
    options.headless = true;
    options.durationSeconds = 120;
    options.replayFile = logFile;
    DebugLog::Log().ResetForTesting();
    {
        CMovingMapApp app(options);
        ASSERT_EQ(app.Run([](CMovingMapApp& a) { return std::make_unique<CMapView>(a); }), 0);
    }
    platform::SetSoundPlayer(previous);

    const std::string record = test::ReadFileBytes(data / "Tracks" / "Warnings.log");
    EXPECT_NE(record.find("\"event\":\"warning\",\"name\":\"TEST D\",\"typ\":\"D\""), std::string::npos) << record;
    bool played = false;
    for (const auto& r : player.Requests()) played = played || r.file.filename() == "D.wav";
    EXPECT_TRUE(played);
    EXPECT_NE(test::ReadFileBytes(data / "trelvo_log.txt").find("Warnings: {\"utc\":"), std::string::npos);
}

}  // namespace
}  // namespace trelvo
