// trelvo-nmea: reads NMEA from a file or standard input through the reader threads' framing
// and the program's parser (default settings) and prints what the parser stores, as JSON lines.
#include "platform/ProgramDirectory.hpp"
#include "sensors/LineFramer.hpp"
#include "sensors/NmeaParser.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Printed unchanged by --help; it also describes every JSON line the Print functions below write,
// so a change to one of those output shapes should be made here as well.
const char* const kHelp =
    "Usage: trelvo-nmea [--all] [FILE|-]\n"
    "\n"
    "Reads NMEA 0183 sentences from FILE (standard input when FILE is '-' or missing), frames\n"
    "them like the GPS reader ('$' starts a sentence, CR or LF ends it, lines shorter than 8 or\n"
    "longer than 199 characters are dropped) and parses them with the default settings.\n"
    "\n"
    "Each time a position is stored (an RMC, or a GGA while no RMC position arrives) one line:\n"
    "  {\"utc\":\"hhmmss\",\"date\":\"ddmmyy\"|\"\",\"lat\":MAS,\"lon\":MAS,\"speed\":KNOTS,\n"
    "   \"track\":DEG,\"alt\":METRES|null,\"sats\":N,\"valid\":BOOL}\n"
    "  lat/lon in milliseconds of arc (north/east positive); alt is null until a GGA or RMZ\n"
    "  altitude has arrived.\n"
    "At the end:\n"
    "  {\"sentences\":N,\"checksum_errors\":N,\"rejected\":N}\n"
    "  sentences: lines handed to the parser; checksum_errors: dropped for their checksum;\n"
    "  rejected: unknown address or a missing mandatory field.\n"
    "\n"
    "--all also prints:\n"
    "  $PFLAA  {\"traffic\":{\"key\":TYPE+ID,\"alarm\":N,\"north\":M,\"east\":M|null,\"vertical\":M,\n"
    "           \"track\":DEG,\"turn\":X,\"speed\":X,\"climb\":X,\"aircraft\":N}}\n"
    "  $PFLAU  {\"flarm\":{\"rx\":N,\"tx\":N,\"gps\":N,\"power\":N,\"alarm\":N,\"bearing\":DEG|null,\n"
    "           \"alarm_type\":N,\"vertical\":M,\"distance\":M}}\n"
    "  $PFLAE  {\"flarm_error\":{\"severity\":N,\"code\":TEXT}}\n"
    "  $RPY, $HCHDG, $PGRMZ\n"
    "          {\"attitude\":{\"roll\":DEG,\"pitch\":DEG,\"yaw\":DEG,\"lateral_g\":G,\n"
    "           \"airspeed\":KT|null,\"baro_alt\":FT|null,\"vario\":N|null,\"heading\":DEG|null}}\n"
    "\n"
    "Exit status: 0 on success, 2 when the input cannot be read.\n";

// Collects output in one string and writes it to stdout only in Flush, which EndLine calls once
// the buffer passes 65536 bytes, so stdout receives whole lines; the caller must call Flush once
// at the end or the tail is lost.
class Printer {
public:
    void Raw(std::string_view text) { out_.append(text); }
    // std::to_chars without a format writes the shortest text that reads back as the same double,
    // e.g. 12.5 gives "12.5" and 3.0 gives "3"; 32 bytes holds any double.
    void Number(double value) {
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, r.ptr);
    }
    // 24 bytes hold the 20 characters of the most negative long long.
    void Int(long long value) {
        char buffer[24];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, r.ptr);
    }
    // Writes the value, or the JSON literal null when the caller passes known as false.
    void OptionalInt(std::int32_t value, bool known) {
        if (known) Int(value);
        else Raw("null");
    }
    void String(std::string_view text) {
        out_ += '"';
        for (const char c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (u < 0x20 || u >= 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", u);
                out_ += escape;
            } else {
                out_ += c;
            }
        }
        out_ += '"';
    }
    void Bool(bool value) { Raw(value ? "true" : "false"); }
    void EndLine() {
        out_ += '\n';
        if (out_.size() > (1 << 16)) Flush();
    }
    void Flush() {
        std::fwrite(out_.data(), 1, out_.size(), stdout);
        out_.clear();
    }

private:
    std::string out_;
};

// The first six characters of UtcTimeDate become utc and the rest become date, e.g. "123519230394"
// splits into "123519" and "230394"; a text of six or fewer characters gives date "".
void PrintFix(Printer& p, const trelvo::GpsFix& fix) {
    const std::string_view text = fix.UtcTimeDate();
    p.Raw("{\"utc\":");
    p.String(text.substr(0, 6));
    p.Raw(",\"date\":");
    p.String(text.size() > 6 ? text.substr(6) : std::string_view());
    p.Raw(",\"lat\":");
    p.Int(fix.latitude);
    p.Raw(",\"lon\":");
    p.Int(fix.longitude);
    p.Raw(",\"speed\":");
    p.Number(fix.groundSpeed);
    p.Raw(",\"track\":");
    p.Int(fix.track);
    p.Raw(",\"alt\":");
    p.OptionalInt(fix.altitude, fix.altitudeReceived);
    p.Raw(",\"sats\":");
    p.Int(fix.satellitesInUse);
    p.Raw(",\"valid\":");
    p.Bool(fix.statusValid);
    p.Raw("}");
    p.EndLine();
}

// Runs after a sentence that changed the traffic state. For $PFLAA it rebuilds the target key from
// fields 5 and 6 of the text before '*', using a blank type when field 5 is empty, and prints each
// stored target with that key; $PFLAU prints the status; any other sentence prints the stored
// error severity and code.
void PrintTraffic(Printer& p, trelvo::NmeaContext& context, std::string_view line) {
    using namespace trelvo;
    if (line.rfind("$PFLAA", 0) == 0) {
        char type[trelvo::kFieldCapacity], id[trelvo::kFieldCapacity];
        const std::string_view body = line.substr(0, line.find('*'));
        GetNmeaField(body, 5, type, sizeof type);
        GetNmeaField(body, 6, id, sizeof id);
        TrafficTarget wanted;
        wanted.idType = type[0] != '\0' ? type[0] : ' ';
        std::strncpy(wanted.id, id, sizeof wanted.id - 1);
        for (const TrafficTarget& t : context.traffic.Targets()) {
            if (t.Key() != wanted.Key()) continue;
            p.Raw("{\"traffic\":{\"key\":");
            p.String(t.Key());
            p.Raw(",\"alarm\":");
            p.Int(t.alarmLevel);
            p.Raw(",\"north\":");
            p.Int(t.relativeNorth);
            p.Raw(",\"east\":");
            p.OptionalInt(t.relativeEast, t.HasDirection());
            p.Raw(",\"vertical\":");
            p.Int(t.relativeVertical);
            p.Raw(",\"track\":");
            p.Int(t.track);
            p.Raw(",\"turn\":");
            p.Number(t.turnRate);
            p.Raw(",\"speed\":");
            p.Number(t.groundSpeed);
            p.Raw(",\"climb\":");
            p.Number(t.climbRate);
            p.Raw(",\"aircraft\":");
            p.Int(t.aircraftType);
            p.Raw("}}");
            p.EndLine();
        }
    } else if (line.rfind("$PFLAU", 0) == 0) {
        const FlarmStatus s = context.traffic.Status();
        p.Raw("{\"flarm\":{\"rx\":");
        p.Int(s.rxCount);
        p.Raw(",\"tx\":");
        p.Int(s.txState);
        p.Raw(",\"gps\":");
        p.Int(s.gpsState);
        p.Raw(",\"power\":");
        p.Int(s.powerState);
        p.Raw(",\"alarm\":");
        p.Int(s.alarmLevel);
        p.Raw(",\"bearing\":");
        // kUnknownBearing marks a bearing the parser did not receive, and it is printed as null.
        p.OptionalInt(s.relativeBearing, s.relativeBearing != kUnknownBearing);
        p.Raw(",\"alarm_type\":");
        p.Int(s.alarmType);
        p.Raw(",\"vertical\":");
        p.Int(s.relativeVertical);
        p.Raw(",\"distance\":");
        p.Int(s.relativeDistance);
        p.Raw("}}");
        p.EndLine();
    } else {
        p.Raw("{\"flarm_error\":{\"severity\":");
        p.Int(context.traffic.ErrorSeverity());
        p.Raw(",\"code\":");
        p.String(context.traffic.ErrorCode());
        p.Raw("}}");
        p.EndLine();
    }
}

// Each air-data value that IsKnownAirData rejects is printed as null; roll, pitch, yaw and lateral
// G are always printed as numbers.
void PrintAttitude(Printer& p, const trelvo::AttitudeState& a) {
    using trelvo::IsKnownAirData;
    p.Raw("{\"attitude\":{\"roll\":");
    p.Number(a.roll);
    p.Raw(",\"pitch\":");
    p.Number(a.pitch);
    p.Raw(",\"yaw\":");
    p.Number(a.yaw);
    p.Raw(",\"lateral_g\":");
    p.Number(a.lateralG);
    p.Raw(",\"airspeed\":");
    p.OptionalInt(a.airspeed, IsKnownAirData(a.airspeed));
    p.Raw(",\"baro_alt\":");
    p.OptionalInt(a.baroAltitude, IsKnownAirData(a.baroAltitude));
    p.Raw(",\"vario\":");
    p.OptionalInt(a.verticalSpeed, IsKnownAirData(a.verticalSpeed));
    p.Raw(",\"heading\":");
    p.OptionalInt(a.heading, IsKnownAirData(a.heading));
    p.Raw("}}");
    p.EndLine();
}

}  // namespace

// Arguments are read left to right: --help or -h prints the help and exits 0 at once, an unknown
// option or a second file name exits 2, and a lone "-" counts as the file name and means standard
// input.
int main(int argc, char** argv) {
    bool all = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--all") {
            all = true;
        } else if (arg != "-" && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "trelvo-nmea: unknown option %s (see --help)\n", argv[i]);
            return 2;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "trelvo-nmea: only one input file\n");
            return 2;
        }
    }
    // The diagnostic log goes beside the program's own, under its own name, never into the
    // current directory.
    trelvo::platform::SetProgramDirectory(trelvo::platform::DefaultProgramDirectory(), "trelvo-nmea");

    std::FILE* input = stdin;
    // A missing FILE and "-" both read standard input; a file is opened in binary mode so CR bytes
    // reach the framer unchanged.
    if (path != nullptr && std::strcmp(path, "-") != 0) {
        input = std::fopen(path, "rb");
        if (input == nullptr) {
            std::fprintf(stderr, "trelvo-nmea: cannot read %s: %s\n", path, std::strerror(errno));
            return 2;
        }
    }

    trelvo::NmeaContext context;
    trelvo::LineFramer framer(&context);
    Printer printer;
    // Counters for the closing summary line; sentences counts every framed line, including those
    // the parser then rejects.
    long long sentences = 0, checksumErrors = 0, rejected = 0;
    // Every line is parsed as if it came from the GPS port role.
    const trelvo::NmeaSource source{trelvo::PortRole::Gps, nullptr};
    // Called by the framer for each complete line. It counts the line, sorts the parse status into
    // the summary counters, then prints what the sentence stored in the order position, traffic,
    // attitude, so one sentence can produce several output lines.
    auto onLine = [&](std::string_view line) {
        ++sentences;
        const trelvo::NmeaParseResult r = trelvo::ParseNMEA(context, line, source);
        switch (r.status) {
            case trelvo::NmeaParseStatus::ChecksumError: ++checksumErrors; break;
            case trelvo::NmeaParseStatus::Unknown:
            case trelvo::NmeaParseStatus::MissingField: ++rejected; break;
            case trelvo::NmeaParseStatus::Handled: break;
        }
        // The snapshot is the fix as stored after this sentence.
        if (r.positionStored) PrintFix(printer, context.fix.Snapshot());
        if (all && r.trafficUpdated) PrintTraffic(printer, context, line);
        if (all && r.attitudeUpdated) PrintAttitude(printer, context.attitude.Snapshot());
    };

    // 64 KiB kept in static storage rather than on main's stack.
    static char buffer[1 << 16];
    bool readError = false;
    // A read shorter than the buffer means end of file or an error; the bytes it did get are fed
    // first, then ferror tells the two cases apart and the loop stops either way.
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, input);
        if (n > 0) framer.Feed(std::string_view(buffer, n), onLine);
        if (n < sizeof buffer) {
            readError = std::ferror(input) != 0;
            break;
        }
    }
    if (input != stdin) std::fclose(input);

    // The summary is written even after a read error, so the counts cover everything read up to
    // that point.
    printer.Raw("{\"sentences\":");
    printer.Int(sentences);
    printer.Raw(",\"checksum_errors\":");
    printer.Int(checksumErrors);
    printer.Raw(",\"rejected\":");
    printer.Int(rejected);
    printer.Raw("}");
    printer.EndLine();
    // Flushed before the error message so every JSON line is out before the exit status reports
    // the failure.
    printer.Flush();
    if (readError) {
        std::fprintf(stderr, "trelvo-nmea: read error\n");
        return 2;
    }
    // A write error reported by the final flush of stdout also exits 2.
    return std::fflush(stdout) == 0 ? 0 : 2;
}
