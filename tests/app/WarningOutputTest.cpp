// What the warnings leave behind: which sound file plays (the data set's, else the shipped one)
// and when, the record in the warnings file, and the warnings along a log as the tool prints them.
#include "app/WarningOutput.hpp"
#include "app/WarningReplay.hpp"
#include "platform/Clock.hpp"
#include "platform/Sound.hpp"
#include "sensors/NmeaSentence.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace trelvo {
namespace {

class NullFeedback : public LoadFeedback {
public:
    void Progress(std::string_view) override {}
    void Message(std::string_view, Icon) override {}
};

TEST(WarningOutput, SoundFromTheDataSetElseShippedAndWhenItPlayed) {
    test::TempDir dir;
    const auto airspaces = dir.path() / "Data" / "Airspaces";
    const auto shipped = dir.path() / "shipped";
    std::filesystem::create_directories(airspaces);
    std::filesystem::create_directories(shipped);
    test::WriteFileBytes(airspaces / "minalt.WAV", "RIFF");
    test::WriteFileBytes(shipped / "MinAlt.wav", "RIFF");
    test::WriteFileBytes(shipped / "C.wav", "RIFF");
    SetShippedSoundDirectory(shipped);

    EXPECT_EQ(FindSoundFile(airspaces, "MinAlt.wav"), airspaces / "minalt.WAV");
    EXPECT_EQ(FindSoundFile(airspaces, "C.wav"), shipped / "C.wav");
    EXPECT_EQ(FindSoundFile("", "C.wav"), shipped / "C.wav");
    EXPECT_TRUE(FindSoundFile(airspaces, "TMZ.wav").empty());

    platform::ManualClock clock(1'000'000);
    platform::Clock* oldClock = platform::SetClock(&clock);
    platform::RecordingSoundPlayer player;
    platform::SoundPlayer* oldPlayer = platform::SetSoundPlayer(&player);
    PlayWarningSounds({{WarningSound::AirspaceFolder, "C.wav"}}, {airspaces, dir.path()});
    clock.Advance(5000);
    PlayWarningSounds({{WarningSound::AirspaceFolder, "TMZ.wav"}, {WarningSound::AirspaceFolder, "MinAlt.wav"}},
                      {airspaces, dir.path()});
    platform::SetSoundPlayer(oldPlayer);
    platform::SetClock(oldClock);
    SetShippedSoundDirectory({});

    const auto played = player.Requests();
    ASSERT_EQ(played.size(), 2u);  // no file for TMZ: nothing played
    EXPECT_EQ(played[0].file, shipped / "C.wav");
    EXPECT_EQ(played[0].utcMs, 1'000'000);
    EXPECT_EQ(played[0].mode, platform::PlayMode::Async);
    EXPECT_EQ(played[1].file, airspaces / "minalt.WAV");
    EXPECT_EQ(played[1].utcMs, 1'005'000);
}

TEST(WarningOutput, ShippedSoundsAreFoundFromTheProgram) {
    // The build runs from the source tree: its data/sounds folder holds the program's clips.
    const std::filesystem::path& shipped = ShippedSoundDirectory();
    ASSERT_FALSE(shipped.empty());
    for (const char* file : {"MinAlt.wav", "SwitchFuel.wav", "C.wav", "D.wav", "CTR.wav", "TMZ.wav", "R.wav"})
        EXPECT_TRUE(std::filesystem::is_regular_file(shipped / file)) << file;
}

TEST(WarningOutput, RecordAppendsJsonLines) {
    test::TempDir dir;
    platform::CivilTime t;
    t.year = 2026;
    t.month = 5;
    t.day = 30;
    t.hour = 12;
    t.minute = 4;
    t.second = 9;
    WarningEvent warning{WarningEventKind::Warning, true, "NUERNBERG \"C\"", "C"};
    WarningEvent low{WarningEventKind::MinimumAltitude, false, "", ""};
    RecordWarningEvents({warning}, t, dir.path());
    RecordWarningEvents({low}, t, dir.path());
    EXPECT_EQ(test::ReadFileBytes(dir.path() / "Warnings.log"),
              "{\"date\":\"2026-05-30\",\"utc\":\"12:04:09\",\"event\":\"warning\",\"name\":\"NUERNBERG \\\"C\\\"\",\"typ\":\"C\"}\n"
              "{\"date\":\"2026-05-30\",\"utc\":\"12:04:09\",\"event\":\"minimum-altitude\",\"name\":null,\"typ\":null}\n");
    // A folder that cannot be written loses the file lines only.
    RecordWarningEvents({low}, t, dir.path() / "missing" / "folder");
}

std::string Sentence(const std::string& body) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", NmeaChecksum("$" + body));
    return "$" + body + tail + "\r\n";
}

// A log flying due north along 11 E at 100 kt, 900 m, one fix every two seconds.
std::string NorthboundLog(int fixes) {
    std::string log;
    for (int i = 0; i < fixes; ++i) {
        const int second = 2 * i;
        char time[16];
        std::snprintf(time, sizeof time, "1200%02d.00", second);
        // 100 kt is 0.05556 nm/s: 0.0556 minutes of latitude per second.
        const double minutes = 50.0 + 0.0556 * second;
        char lat[16];
        std::snprintf(lat, sizeof lat, "49%06.3f", minutes);
        log += Sentence(std::string("GPRMC,") + time + ",A," + lat + ",N,01100.000,E,100.0,0.0,300518,,");
        log += Sentence(std::string("GPGGA,") + time + "," + lat + ",N,01100.000,E,1,08,1.0,900.0,M,0.0,M,,");
    }
    return log;
}

TEST(WarningReplay, LinesAlongANorthboundLogAndTheMarginOverride) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Data" / "Airspaces");
    // 49 51.5 N to 49 53 N across 11 E; 3000 ft MSL upwards; the aircraft flies at 2952 ft.
    test::WriteFileBytes(dir.path() / "Data" / "Airspaces" / "Test.air",
                         "<?xml version='1.0' encoding='ISO-8859-1'?>\n<Airspaces>\n"
                         "<Airspace typ='C' name='TEST C'>\n<lowerLimit typ='MSL'>3000</lowerLimit>\n"
                         "<upperLimit typ='FL'>6500</upperLimit>\n<Element typ='POLYGON'>\n"
                         "<Coord> 049.51.30.0000, 010.59.00.0000</Coord>\n<Coord> 049.51.30.0000, 011.01.00.0000</Coord>\n"
                         "<Coord> 049.53.00.0000, 011.01.00.0000</Coord>\n<Coord> 049.53.00.0000, 010.59.00.0000</Coord>\n"
                         "</Element>\n</Airspace>\n</Airspaces>\n");
    test::WriteFileBytes(dir.path() / "TrelvoSetup.xml",
                         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Setup>\n<HeadingLineLen>1</HeadingLineLen>\n"
                         "<HeadingLineUnit>1</HeadingLineUnit>\n<SafetyMargin>150</SafetyMargin>\n</Setup>\n");
    test::WriteFileBytes(dir.path() / "north.nmea", NorthboundLog(30));
    NullFeedback feedback;
    std::string error;

    // With the margin the band starts at 2850 ft. The log starts 1.5 minutes of latitude south of
    // the airspace at 3.34 minutes a minute: the 1 km line (0.54 minutes) reaches its edge with
    // the fix of 12:00:18, the aircraft is in it from the fix of 12:00:28 and out of it (53 N
    // minutes) at 12:00:54; each second without a fix keeps the last one.
    const auto lines = WarningLinesAlongLog(dir.path(), dir.path() / "north.nmea", std::nullopt, feedback, &error);
    ASSERT_TRUE(lines.has_value()) << error;
    EXPECT_EQ(*lines, (std::vector<std::string>{
                          "{\"utc\":\"12:00:18\",\"event\":\"warning\",\"name\":\"TEST C\",\"typ\":\"C\"}",
                          "{\"utc\":\"12:00:28\",\"event\":\"clear\",\"name\":\"TEST C\",\"typ\":\"C\"}",
                          "{\"utc\":\"12:00:28\",\"event\":\"inside\",\"name\":\"TEST C\",\"typ\":\"C\"}",
                          "{\"utc\":\"12:00:54\",\"event\":\"clear\",\"name\":\"TEST C\",\"typ\":\"C\"}",
                      }));

    // Without the margin the aircraft stays below the airspace.
    const auto none = WarningLinesAlongLog(dir.path(), dir.path() / "north.nmea", 0, feedback, &error);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    EXPECT_FALSE(WarningLinesAlongLog(dir.path(), dir.path() / "missing.nmea", std::nullopt, feedback, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    test::WriteFileBytes(dir.path() / "empty.nmea", "no sentences\n");
    EXPECT_FALSE(WarningLinesAlongLog(dir.path(), dir.path() / "empty.nmea", std::nullopt, feedback, &error));
}

}  // namespace
}  // namespace trelvo
