// Bytes from a receiver, through the reader framing and the parser with every option on.
#include "platform/ProgramDirectory.hpp"
#include "sensors/GpsTime.hpp"
#include "sensors/LineFramer.hpp"
#include "sensors/NmeaParser.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace {

class NullSink final : public trelvo::SentenceSink {
public:
    bool WriteSentence(std::string_view bytes) override {
        // A written sentence is always a whole line.
        if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n") __builtin_trap();
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        // Checksum errors are logged; keep the log out of the working directory.
        trelvo::platform::SetProgramDirectory(std::filesystem::temp_directory_path() / "trelvo-fuzz-no-log", "fuzz");
        return true;
    }();
    (void)once;
    static NullSink sink;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    trelvo::NmeaContext context;
    trelvo::SensorSettings settings;
    settings.NMEAOutActive = size % 2 == 0;
    settings.AcceptGnssTalkers = size % 3 == 0;
    settings.AltitudeOffset = 1000;
    settings.AltScale = 3.5;
    settings.SpeedScale = -2.0;
    context.SetSettings(settings);
    context.nmeaOutput = &sink;
    if (size % 5 == 0) context.SetSource(trelvo::PositionSource::Simulation);

    trelvo::LineFramer framer(&context);
    framer.Feed(bytes, [&](std::string_view line) {
        if (line.size() >= trelvo::LineFramer::kBufferSize) __builtin_trap();
        trelvo::ParseNMEA(context, line, trelvo::NmeaSource{trelvo::PortRole::Traffic, &sink});
    });
    // The parser is also handed unframed text by other callers.
    trelvo::ParseNMEA(context, bytes, trelvo::NmeaSource{trelvo::PortRole::Gps, &sink});

    const trelvo::GpsFix fix = context.fix.Snapshot();
    if (fix.utcTimeDate[fix.utcTimeDate.size() - 1] != '\0') __builtin_trap();
    (void)trelvo::ReadGpsTimeText(fix.UtcTimeDate());
    (void)context.traffic.DrawAndAge();
    if (context.traffic.Targets().size() > trelvo::kMaxTrafficTargets) __builtin_trap();

    char field[80];
    for (int index = 0; index < 4; ++index) trelvo::GetNmeaField(bytes, index * 3, field, sizeof field);
    return 0;
}
