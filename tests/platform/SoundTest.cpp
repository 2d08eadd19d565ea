// Sound: the fakes, and SDL audio on its dummy driver (no sound card needed).
#include "platform/Sound.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/ProgramDirectory.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace trelvo::platform {
namespace {

// A mono 16-bit PCM wave file of `samples` samples of silence.
std::string MakeWav(int samples, int rate = 8000) {
    // Builds the canonical 44-byte header followed by the samples, so the total size is 44 + 2 *
    // samples. For example, 400 samples at 8000 Hz gives 844 bytes and 50 ms of sound.
    std::string s;
    // Appends values little-endian, as the RIFF format stores them.
    auto u16 = [&](uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t data = static_cast<uint32_t>(samples) * 2;
    s += "RIFF";
    // The RIFF size counts everything after this field: 36 header bytes plus the data.
    u32(36 + data);
    s += "WAVEfmt ";
    u32(16);
    // Fields in order: PCM format tag 1, one channel, the sample rate, a byte rate of rate * 2, a
    // block align of 2, and 16 bits per sample.
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    s += "data";
    u32(data);
    // Zero bytes are silence for 16-bit signed samples.
    s.append(data, '\0');
    return s;
}

int CountLines(const std::string& text, const std::string& needle) {
    int n = 0;
    // Starting the next search at at + 1 counts overlapping matches too.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(SoundFakes, RecordingPlayerAndProcessWidePlayer) {
    RecordingSoundPlayer recorder;
    // The previous player is kept so it can be restored. Afterwards CurrentSoundPlayer no longer
    // reaches the recorder.
    SoundPlayer* previous = SetSoundPlayer(&recorder);
    EXPECT_TRUE(CurrentSoundPlayer().Play("/data/Softkey.wav"));
    CurrentSoundPlayer().Play("/data/Airspace.wav", PlayMode::ToEnd);
    CurrentSoundPlayer().Stop();
    SetSoundPlayer(previous);
    const auto requests = recorder.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].file, "/data/Softkey.wav");
    EXPECT_EQ(requests[0].mode, PlayMode::Async);
    EXPECT_EQ(requests[1].mode, PlayMode::ToEnd);
    EXPECT_EQ(recorder.StopCount(), 1);
    // The recorder then answers every Play with the given result.
    recorder.SetResult(false);
    EXPECT_FALSE(recorder.Play("x.wav", PlayMode::Async));
    // Restored: the null player accepts everything and plays nothing.
    EXPECT_TRUE(CurrentSoundPlayer().Play("/nowhere.wav"));
}

class SdlSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy driver lets SDL open audio without a sound card. It has to be set before SDL
        // audio starts.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The log file is named after the program name given here, which is why LogText reads
        // "soundtest_log.txt".
        SetProgramDirectory(dir_.path(), "soundtest");
        DebugLog::Log().ResetForTesting();
    }
    void TearDown() override {
        DebugLog::Log().Close();
        DebugLog::Log().ResetForTesting();
    }
    std::string LogText() {
        DebugLog::Log().Close();
        // The log is closed before reading, so that everything logged so far is in the file.
        return test::ReadFileBytes(dir_ / "soundtest_log.txt");
    }
    test::TempDir dir_;
};

TEST_F(SdlSoundTest, MissingFilePlaysNothingAndIsLoggedOnce) {
    SdlSoundPlayer player;
    const auto missing = dir_ / "Softkey.wav";
    // The same missing file is tried three times in two modes but must be logged only once. A
    // different file gets its own line.
    EXPECT_FALSE(player.Play(missing, PlayMode::Async));
    EXPECT_FALSE(player.Play(missing, PlayMode::ToEnd));
    EXPECT_FALSE(player.Play(missing, PlayMode::Async));
    EXPECT_FALSE(player.Play(dir_ / "Fuel.wav", PlayMode::Async));
    const std::string log = LogText();
    EXPECT_EQ(CountLines(log, "Softkey.wav not found"), 1) << log;
    EXPECT_EQ(CountLines(log, "Fuel.wav not found"), 1) << log;

    // Not a wave file: refused, logged once as well.
    test::WriteFileBytes(dir_ / "broken.wav", "RIFF nonsense");
    EXPECT_FALSE(player.Play(dir_ / "broken.wav", PlayMode::Async));
    EXPECT_FALSE(player.Play(dir_ / "broken.wav", PlayMode::Async));
    // Two refusals of the same broken file still produce a single log line.
    EXPECT_EQ(CountLines(LogText(), "broken.wav"), 1);
}

TEST_F(SdlSoundTest, PlaysAWaveToItsEndOnTheDummyDevice) {
    SdlSoundPlayer player;
    test::WriteFileBytes(dir_ / "click.wav", MakeWav(400));  // 50 ms
    // If even the first play fails, the driver is unavailable on this machine and the test is
    // skipped instead of failing.
    if (!player.Play(dir_ / "click.wav", PlayMode::Async)) {
        GTEST_SKIP() << "SDL has no dummy audio driver here: " << LogText();
    }
    EXPECT_TRUE(player.Play(dir_ / "click.wav", PlayMode::ToEnd));
    player.Stop();
}

}  // namespace
}  // namespace trelvo::platform
