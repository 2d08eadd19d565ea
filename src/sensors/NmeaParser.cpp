/*
 * Turns one received NMEA line into updates of the shared fix, the attitude record or the FLARM
 * traffic in an NmeaContext. ParseNMEA checks the optional checksum, splits the body once into
 * NmeaFields and classifies the address. It then dispatches to one Parse function per sentence
 * kind, and each returns an NmeaParseResult. Fix writes go through context.fix.Update. RMC and GGA
 * share the rmcPositionSeen flag and its atomic hint, so that RMC positions win over GGA positions
 * and the date survives only while RMC positions arrive. GPS-port RMC and GGA lines are also
 * forwarded to the NMEA output when that is enabled.
 */
#include "sensors/NmeaParser.hpp"

#include "foundation/CoordinateFormat.hpp"
#include "foundation/DebugLog.hpp"
#include "sensors/MagneticVariation.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace trelvo {

namespace {

// One value per recognised address; None makes ParseNMEA return status Unknown.
enum class Kind { None, Rmc, Vtg, Gga, Rmz, Gsv, Rpy, Hchdg, Pgrmz, Pflae, Pflau, Pflaa };

constexpr double kKmhToKnots = 0.5399568;
constexpr double kFeetToMetres = 0.3048006;
// Upper bound on configuration requests sent in reply to old-format $PFLAU lines; see ParsePflau.
constexpr int kFlarmConfigLimit = 20;
// Cap on the attempt counter so that before + 1 in ParsePflau cannot overflow int32.
constexpr std::int32_t kFlarmAttemptsCeiling = 1000000;
// Wider than any 8-bit NmeaChecksum result, so it never matches.
constexpr unsigned kUnreadableChecksum = 0x0FFFFFFF;

Kind GpsKind(std::string_view type) {
    if (type == "RMC") return Kind::Rmc;
    if (type == "VTG") return Kind::Vtg;
    if (type == "GGA") return Kind::Gga;
    if (type == "GSV") return Kind::Gsv;
    return Kind::None;
}

// Six-character "$GP" addresses go by their last three letters, except "$GPRMZ". GN, GL, GA and GB
// talkers reach GpsKind only when acceptGnssTalkers is set, so "$GNRMC" is Rmc with the setting
// and None without it.
Kind Classify(std::string_view address, bool acceptGnssTalkers) {
    if (address.size() == 6 && address.substr(0, 3) == "$GP") {
        if (address == "$GPRMZ") return Kind::Rmz;
        return GpsKind(address.substr(3));
    }
    if (address == "$RPY") return Kind::Rpy;
    if (address == "$HCHDG") return Kind::Hchdg;
    if (address == "$PGRMZ") return Kind::Pgrmz;
    if (address == "$PFLAE") return Kind::Pflae;
    if (address == "$PFLAU") return Kind::Pflau;
    if (address == "$PFLAA") return Kind::Pflaa;
    if (acceptGnssTalkers && address.size() == 6 && address[0] == '$') {
        const std::string_view talker = address.substr(1, 2);
        if (talker == "GN" || talker == "GL" || talker == "GA" || talker == "GB") return GpsKind(address.substr(3));
    }
    return Kind::None;
}

// Hexadecimal after the '*' as the C library reads it; nothing readable gives a value no
// checksum can have.
unsigned ReadChecksum(std::string_view text) {
    // Leading spaces and tabs are skipped. Reading stops at the first non-hex character, so "4A\r"
    // gives 0x4A.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    unsigned value = 0;
    int digits = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // More than eight digits cannot fit an unsigned of 32 bits; treated as unreadable rather
        // than wrapped.
        if (++digits > 8) return kUnreadableChecksum;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return digits == 0 ? kUnreadableChecksum : value;
}

// A coordinate field and its hemisphere letter joined, as ParseNmeaCoordinate reads them.
std::int32_t Coordinate(const NmeaFields& f, int valueIndex) {
    std::string_view value, hemisphere;
    f.Get(valueIndex, kFieldCapacity, value);
    f.Get(valueIndex + 1, kHemisphereCapacity, hemisphere);
    // Both parts missing gives 0, which the callers treat as "no position".
    if (value.empty() && hemisphere.empty()) return 0;
    // Value has at most 78 characters (size + 1 < 80) and the hemisphere at most 8, so 86 bytes
    // always fit in 90.
    char joined[kFieldCapacity + kHemisphereCapacity];
    if (!value.empty()) std::memcpy(joined, value.data(), value.size());
    if (!hemisphere.empty()) std::memcpy(joined + value.size(), hemisphere.data(), hemisphere.size());
    return ParseNmeaCoordinate(std::string_view(joined, value.size() + hemisphere.size()));
}

void SetTimeText(GpsFix& fix, std::string_view text) {
    // Copies at most size - 1 characters, so the terminating NUL always has room.
    const std::size_t n = std::min(text.size(), fix.utcTimeDate.size() - 1);
    if (n > 0) std::memcpy(fix.utcTimeDate.data(), text.data(), n);
    fix.utcTimeDate[n] = '\0';
}

void CutTimeTextToTime(GpsFix& fix) {
    // Keeps only hhmmss, dropping any ddmmyy that ParseRmc appended.
    if (std::strlen(fix.utcTimeDate.data()) > 6) fix.utcTimeDate[6] = '\0';
}

void ClearNoPosition(GpsFix& fix) {
    fix.satellitesInUse = 0;
    fix.hdop = 0.0;
    // Each satellite's snr is zeroed, while the rest of its entry stays as it was.
    for (SatelliteInfo& s : fix.satellites) s.snr = 0;
}

// Rebuilds the RMC from its fields with the variation in place of the receiver's fields 10
// and 11 (and the mode indicator): "...,ddmmyy,002.6,E".
void ForwardRmc(NmeaContext& context, const NmeaFields& f, std::string_view body) {
    // The current position is read before this RMC is applied, so the variation is computed for
    // the previous fix.
    std::int32_t latitude = 0, longitude = 0;
    context.fix.Update([&](LiveFix& live) {
        latitude = live.fix.latitude;
        longitude = live.fix.longitude;
    });
    const double variation = ComputeMagneticVariation(latitude, longitude);
    context.fix.Update([&](LiveFix& live) { live.fix.magneticVariation = variation; });

    SentenceSink* out = context.nmeaOutput.load(std::memory_order_acquire);
    // The rebuilt text keeps fields 0 to 9 and drops everything after them. A variation of -2.6
    // gives the tail ",002.6,W", and 12.25 gives ",012.2,E" or ",012.3,E" as printf rounds it.
    if (variation != kUnknownVariation && f.Count() > 1) {
        std::string text;
        text.reserve(body.size() + 16);
        for (int i = 0; i <= 9; ++i) {
            if (i > 0) text += ',';
            text += f.Raw(i);
        }
        char tail[32];
        std::snprintf(tail, sizeof tail, ",%05.1f,%c", variation < 0 ? -variation : variation,
                      variation < 0 ? 'W' : 'E');
        text += tail;
        // The body never contained the '*', so SendNmeaSentence computes a fresh checksum over the
        // rebuilt text.
        SendNmeaSentence(out, text, true);
    } else {
        // Forwarded with its checksum: a listener drops a sentence without one.
        SendNmeaSentence(out, body, true);
    }
    // The autopilot output follows every forwarded RMC, whichever branch sent it.
    SendAutopilotSentencesAfterRmc(context);
}

NmeaParseResult ParseRmc(NmeaContext& context, const NmeaFields& f, std::string_view body,
                         const NmeaSource& source, const SensorSettings& settings) {
    NmeaParseResult result;
    result.status = NmeaParseStatus::Handled;
    // Forwarding happens before any field is checked, so even an RMC with missing fields is passed
    // on.
    if (settings.NMEAOutActive && source.role == PortRole::Gps) ForwardRmc(context, f, body);

    // Every RMC forgets the previous RMC position; the status is applied when present.
    std::string_view status, time;
    const bool hasStatus = f.Get(2, kFieldCapacity, status);
    context.fix.Update([&](LiveFix& live) {
        live.rmcPositionSeen = false;
        // The hint is written inside Update so that it changes together with the flag it mirrors.
        context.fix.rmcPositionSeenHint.store(false, std::memory_order_relaxed);
        // Only "A" counts as valid; "V" or any other letter clears statusValid.
        if (hasStatus) live.fix.statusValid = status == "A";
    });
    if (!hasStatus) {
        result.status = NmeaParseStatus::MissingField;
        return result;
    }
    if (!f.Get(1, kTimeFieldCapacity, time)) {
        result.status = NmeaParseStatus::MissingField;
        return result;
    }
    const std::int32_t latitude = Coordinate(f, 3);
    const std::int32_t longitude = Coordinate(f, 5);
    std::string_view speedText, trackText, date;
    f.Get(7, kFieldCapacity, speedText);
    const double speed = NmeaDouble(speedText);
    // Without a track field the stored track keeps its previous value.
    const double track = f.Get(8, kFieldCapacity, trackText) ? NmeaDouble(trackText) : kNoTrack;

    // hhmmss followed by ddmmyy; the date is only appended to a complete time and never
    // longer than its six digits, so the text always fits.
    char timeText[16];
    // "123519" with date "230394" gives "123519230394". A short time such as "12351" gets no date,
    // so the text is at most 12 characters.
    std::size_t length = std::min<std::size_t>(time.size(), 6);
    std::memcpy(timeText, time.data(), length);
    if (length == 6 && f.Get(9, kFieldCapacity, date)) {
        const std::size_t dateLength = std::min<std::size_t>(date.size(), 6);
        std::memcpy(timeText + length, date.data(), dateLength);
        length += dateLength;
    }
    const std::string_view timeDate(timeText, length);
    const bool simulation = context.Source() == PositionSource::Simulation;

    context.fix.Update([&](LiveFix& live) {
        GpsFix& fix = live.fix;
        // A position of exactly 0,0 is taken as "no fix" and clears the satellite data.
        if (latitude != 0 || longitude != 0) {
            // In simulation the receiver's position, speed, track and time are ignored, and
            // positionValid stays as it was.
            if (!simulation) {
                fix.latitude = latitude;
                fix.longitude = longitude;
                fix.groundSpeed = speed;
                if (track != kNoTrack) fix.track = TruncateToInt32(track);
                SetTimeText(fix, timeDate);
                fix.positionValid = true;
                live.rmcPositionSeen = true;
                context.fix.rmcPositionSeenHint.store(true, std::memory_order_relaxed);
                result.positionStored = true;
            }
        } else {
            ClearNoPosition(fix);
            fix.positionValid = false;
        }
    });
    return result;
}

NmeaParseResult ParseGga(NmeaContext& context, const NmeaFields& f, std::string_view body,
                         const NmeaSource& source, const SensorSettings& settings) {
    NmeaParseResult result;
    result.status = NmeaParseStatus::Handled;
    if (settings.NMEAOutActive && source.role == PortRole::Gps)
        SendNmeaSentence(context.nmeaOutput.load(std::memory_order_acquire), body, true);

    std::string_view quality, time;
    // Field 6 is the fix quality, needed before the time; only '0' marks the status invalid.
    if (!f.Get(6, kFieldCapacity, quality)) {
        result.status = NmeaParseStatus::MissingField;
        return result;
    }
    // Applied before the time check, so a GGA without a time still updates statusValid.
    context.fix.Update([&](LiveFix& live) { live.fix.statusValid = quality[0] != '0'; });
    if (!f.Get(1, kTimeFieldCapacity, time)) {
        result.status = NmeaParseStatus::MissingField;
        return result;
    }
    const std::int32_t latitude = Coordinate(f, 2);
    const std::int32_t longitude = Coordinate(f, 4);
    std::string_view satsText, hdopText, altText;
    f.Get(7, kFieldCapacity, satsText);
    f.Get(8, kFieldCapacity, hdopText);
    const std::int32_t satellites = NmeaInt(satsText);
    const double hdop = NmeaDouble(hdopText);
    const double altitude = f.Get(9, kFieldCapacity, altText) ? NmeaDouble(altText) : kNoAltitude;
    const bool simulation = context.Source() == PositionSource::Simulation;

    context.fix.Update([&](LiveFix& live) {
        GpsFix& fix = live.fix;
        if (latitude != 0 || longitude != 0) {
            // Satellites and HDOP describe the receiver and keep coming in simulation.
            fix.satellitesInUse = satellites;
            fix.hdop = hdop;
            if (simulation) return;
            // An RMC position seen since the last RMC takes priority; GGA then only contributes
            // satellites, HDOP and altitude.
            if (!live.rmcPositionSeen) {
                fix.latitude = latitude;
                fix.longitude = longitude;
                SetTimeText(fix, time.substr(0, 6));
                result.positionStored = true;
            }
            if (altitude != kNoAltitude) {
                // The altitude is truncated before the offset is added: 123.7 m with an offset of
                // 10 gives 133.
                fix.altitude = TruncateToInt32(static_cast<double>(TruncateToInt32(altitude)) + settings.AltitudeOffset);
                fix.altitudeReceived = true;
            }
            fix.positionValid = true;
        } else {
            ClearNoPosition(fix);
            fix.statusValid = false;
            fix.positionValid = false;
        }
    });
    return result;
}

NmeaParseResult ParseVtg(NmeaContext& context, const NmeaFields& f) {
    NmeaParseResult result;
    std::string_view track, knots, kmh;
    // All three fields must be present; the speed itself is taken from the km/h field 7.
    if (!f.Get(1, kFieldCapacity, track) || !f.Get(5, kFieldCapacity, knots) || !f.Get(7, kFieldCapacity, kmh)) {
        result.status = NmeaParseStatus::MissingField;
        return result;
    }
    result.status = NmeaParseStatus::Handled;
    if (context.Source() == PositionSource::Simulation) return result;
    // Conversion to knots: 100 km/h becomes 53.99568.
    const double speed = NmeaDouble(kmh) * kKmhToKnots;
    const double course = NmeaDouble(track);
    context.fix.Update([&](LiveFix& live) {
        live.fix.groundSpeed = speed;
        live.fix.track = TruncateToInt32(course);
    });
    return result;
}

NmeaParseResult ParseRmz(NmeaContext& context, const NmeaFields& f, const SensorSettings& settings) {
    NmeaParseResult result;
    std::string_view feet;
    if (!f.Get(1, kFieldCapacity, feet)) {
        result.status = NmeaParseStatus::MissingField;
        return result;
    }
    result.status = NmeaParseStatus::Handled;
    // 1000 ft gives 304.8006, which truncates to 304, before AltitudeOffset is added.
    const std::int32_t metres = TruncateToInt32(NmeaDouble(feet) * kFeetToMetres);
    context.fix.Update([&](LiveFix& live) {
        live.fix.altitude = TruncateToInt32(static_cast<double>(settings.AltitudeOffset) + metres);
        live.fix.altitudeReceived = true;
    });
    return result;
}

NmeaParseResult ParseGsv(NmeaContext& context, const NmeaFields& f) {
    NmeaParseResult result;
    std::string_view messageText;
    if (!f.Get(2, kFieldCapacity, messageText)) {
        result.status = NmeaParseStatus::MissingField;
        return result;
    }
    result.status = NmeaParseStatus::Handled;
    const std::int32_t message = NmeaInt(messageText);
    // Messages 1 to 3 fill satellite slots 0-3, 4-7 and 8-11. Message 4 and higher is accepted but
    // changes nothing.
    if (message < 1 || message > 3) return result;
    SatelliteInfo blocks[4];
    for (int k = 0; k < 4; ++k) {
        std::string_view v[4];
        // Block k uses fields 4 + 4k to 7 + 4k, so block 3 ends at field 19. A missing field reads
        // as 0.
        for (int j = 0; j < 4; ++j) f.Get(4 + 4 * k + j, kFieldCapacity, v[j]);
        blocks[k] = SatelliteInfo{NmeaInt(v[0]), NmeaInt(v[1]), NmeaInt(v[2]), NmeaInt(v[3])};
    }
    context.fix.Update([&](LiveFix& live) {
        for (int k = 0; k < 4; ++k) live.fix.satellites[4 * (message - 1) + k] = blocks[k];
    });
    return result;
}

NmeaParseResult ParseRpy(NmeaContext& context, const NmeaFields& f, const SensorSettings& settings) {
    NmeaParseResult result;
    std::string_view v[14];
    // Roll, pitch, yaw and lateral G are mandatory. A missing one returns before anything is
    // written.
    for (int i = 1; i <= 4; ++i) {
        if (!f.Get(i, kFieldCapacity, v[i])) {
            result.status = NmeaParseStatus::MissingField;
            return result;
        }
    }
    const bool hasAltitude = f.Get(6, kFieldCapacity, v[6]);
    const bool hasSpeed = f.Get(7, kFieldCapacity, v[7]);
    const bool hasVario = f.Get(8, kFieldCapacity, v[8]);
    const bool hasHeading = f.Get(13, kFieldCapacity, v[13]);
    result.status = NmeaParseStatus::Handled;
    result.attitudeUpdated = true;
    // An absent value stays "no value" rather than becoming -999 scaled into a number.
    const std::int32_t baro = hasAltitude
        ? TruncateToInt32(NmeaInt(v[6]) * settings.AltScale + settings.AltOffset) : kNoAirData;
    const std::int32_t airspeed = hasSpeed
        ? TruncateToInt32((NmeaInt(v[7]) / 10) * settings.SpeedScale + settings.SpeedOffset) : kNoAirData;
    const std::int32_t vario = hasVario ? NmeaInt(v[8]) : kNoAirData;
    // Tenths are dropped by integer division: 2705 gives 270.
    const std::int32_t heading = hasHeading ? NmeaInt(v[13]) / 10 : kNoAirData;
    context.attitude.Update([&](AttitudeState& a) {
        a.roll = NmeaInt(v[1]) * 0.1;
        a.pitch = NmeaInt(v[2]) * 0.1;
        a.yaw = NmeaInt(v[3]) * 0.1;
        a.lateralG = NmeaInt(v[4]) * 0.01;
        a.baroAltitude = baro;
        a.airspeed = airspeed;
        a.verticalSpeed = vario;
        a.heading = heading;
        // Restarts the attitude age counter on each accepted $RPY.
        a.ticksSinceAttitude = 0;
    });
    return result;
}

// heading selects $HCHDG into heading; otherwise $PGRMZ goes into baroAltitude. NmeaInt stops at
// '.', so "123.4" stores 123.
NmeaParseResult ParseSingleAttitude(NmeaContext& context, const NmeaFields& f, bool heading) {
    NmeaParseResult result;
    std::string_view value;
    if (!f.Get(1, kFieldCapacity, value)) {
        result.status = NmeaParseStatus::MissingField;
        return result;
    }
    result.status = NmeaParseStatus::Handled;
    result.attitudeUpdated = true;
    const std::int32_t number = NmeaInt(value);
    context.attitude.Update([&](AttitudeState& a) { (heading ? a.heading : a.baroAltitude) = number; });
    return result;
}

NmeaParseResult ParsePflae(NmeaContext& context, const NmeaFields& f, std::string_view body) {
    NmeaParseResult result;
    result.status = NmeaParseStatus::Handled;
    result.trafficUpdated = true;
    std::string_view severity, code;
    // Each of the two error fields is applied only when present, so a missing one keeps its
    // previous value.
    if (f.Get(2, kFieldCapacity, severity)) context.traffic.SetErrorSeverity(NmeaInt(severity));
    if (f.Get(3, kFieldCapacity, code)) context.traffic.SetErrorCode(std::string(code));
    // Every $PFLAE is logged in full, whatever its fields.
    DebugLog::Log().Format("ParseNMEA: Received %.*s", static_cast<int>(body.size()), body.data());
    return result;
}

NmeaParseResult ParsePflau(NmeaContext& context, const NmeaFields& f, std::string_view body, const NmeaSource& source) {
    NmeaParseResult result;
    result.status = NmeaParseStatus::Handled;
    result.trafficUpdated = true;
    // Index 0 is the address; absent fields stay 0, except the bearing, which becomes
    // kUnknownBearing.
    std::int32_t values[10] = {};
    bool present[10] = {};
    for (int i = 1; i <= 9; ++i) {
        std::string_view v;
        present[i] = f.Get(i, kFieldCapacity, v);
        if (present[i]) values[i] = NmeaInt(v);
    }
    FlarmStatus status;
    status.rxCount = values[1];
    status.txState = values[2];
    status.gpsState = values[3];
    status.powerState = values[4];
    status.alarmLevel = values[5];
    status.relativeBearing = present[6] ? values[6] : kUnknownBearing;
    status.alarmType = values[7];
    status.relativeVertical = values[8];
    status.relativeDistance = values[9];
    context.traffic.SetStatus(status);

    const std::string_view head = body.substr(0, std::min<std::size_t>(body.size(), 80));
    // Only the first 80 characters are counted. More than nine commas means more than ten fields.
    const auto commas = std::count(head.begin(), head.end(), ',');
    if (commas > 9) {
        // The unit speaks the newer protocol with the identifier field: nothing to ask for.
        context.flarmConfigAttempts.store(0);
        return result;
    }
    std::int32_t before = context.flarmConfigAttempts.load();
    // Increments with a cap; on failure compare_exchange_weak reloads before and the loop retries,
    // so concurrent readers each count once.
    while (!context.flarmConfigAttempts.compare_exchange_weak(before, std::min(before + 1, kFlarmAttemptsCeiling))) {
    }
    // A request goes out for before values 0 to 18, so at most 19 after each reset; a negative
    // counter sends nothing. The request is written to the port the line came from.
    if (before >= 0 && before + 1 < kFlarmConfigLimit) {
        SendNmeaSentence(source.port, "$PFLAC,S,NMEAOUT,61", true);
        DebugLog::Log().Format("ParseNMEA: Try to config FLARM protocol version 6");
    }
    return result;
}

NmeaParseResult ParsePflaa(NmeaContext& context, const NmeaFields& f) {
    NmeaParseResult result;
    result.status = NmeaParseStatus::Handled;
    result.trafficUpdated = true;
    std::string_view v[12];
    bool present[12] = {};
    // Presence is recorded for fields 3 and 5; the others convert an empty view to 0.
    for (int i = 1; i <= 11; ++i) present[i] = f.Get(i, kFieldCapacity, v[i]);

    TrafficTarget target;
    target.alarmLevel = NmeaInt(v[1]);
    target.relativeNorth = NmeaInt(v[2]);
    target.relativeEast = present[3] ? NmeaInt(v[3]) : kNoDirection;
    target.relativeVertical = NmeaInt(v[4]);
    target.idType = present[5] ? v[5][0] : ' ';
    // The identifier is cut to fit target.id and always NUL-terminated.
    const std::size_t idLength = std::min<std::size_t>(v[6].size(), sizeof target.id - 1);
    if (idLength > 0) std::memcpy(target.id, v[6].data(), idLength);
    target.id[idLength] = '\0';
    target.track = NmeaInt(v[7]);
    target.turnRate = NmeaDouble(v[8]);
    target.groundSpeed = NmeaDouble(v[9]);
    target.climbRate = NmeaDouble(v[10]);
    target.aircraftType = NmeaInt(v[11]);
    target.timeToLive = kTargetTimeToLive;
    context.traffic.MergeTrafficTarget(target);

    // A target without relativeEast has no direction; its alarm is copied into the status with an
    // unknown bearing, and relativeNorth is used as the distance.
    if (!present[3]) {
        context.traffic.UpdateStatus([&](FlarmStatus& s) {
            s.alarmLevel = target.alarmLevel;
            s.relativeBearing = kUnknownBearing;
            s.alarmType = 2;
            s.relativeVertical = target.relativeVertical;
            s.relativeDistance = target.relativeNorth;
        });
    }
    return result;
}

}  // namespace

void SendAutopilotSentencesAfterRmc(NmeaContext& context) { SendNavigationOutput(context); }

NmeaParseResult ParseNMEA(NmeaContext& context, std::string_view sentence, const NmeaSource& source) {
    NmeaParseResult result;
    // Checksum over the characters after the first up to the '*'.
    std::string_view body = sentence;
    // A sentence without '*' is accepted without a checksum check. With one, only the text before
    // it is parsed.
    const std::size_t star = sentence.find('*');
    if (star != std::string_view::npos) {
        body = sentence.substr(0, star);
        const unsigned expected = ReadChecksum(sentence.substr(star + 1));
        if (expected != NmeaChecksum(body)) {
            // The shared counter is incremented atomically; the logged value is this thread's
            // count after the increment.
            const int errors = context.checksumErrorCount.fetch_add(1) + 1;
            DebugLog::Log().Format("Checksum Errors: %d, CommErrors: %d Buf:%.*s", errors,
                                   context.commErrorCount.load(), static_cast<int>(body.size()), body.data());
            result.status = NmeaParseStatus::ChecksumError;
            return result;
        }
    }

    const NmeaFields fields(body);
    std::string_view address;
    // No readable address leaves the status Unknown.
    if (!fields.Get(0, kFieldCapacity, address)) return result;
    // Holding the shared_ptr keeps this settings snapshot alive for the whole parse, even if the
    // settings are replaced meanwhile.
    const std::shared_ptr<const SensorSettings> settings = context.Settings();
    const Kind kind = Classify(address, settings->AcceptGnssTalkers);
    if (kind == Kind::None) return result;

    // The relaxed hint skips taking the fix lock in the common case; Update rechecks the real flag
    // under the lock.
    if (kind != Kind::Rmc && !context.fix.rmcPositionSeenHint.load(std::memory_order_relaxed)) {
        // The date is only kept while RMC positions arrive.
        context.fix.Update([](LiveFix& live) {
            if (!live.rmcPositionSeen) CutTimeTextToTime(live.fix);
        });
    }

    switch (kind) {
        case Kind::Rmc: return ParseRmc(context, fields, body, source, *settings);
        case Kind::Gga: return ParseGga(context, fields, body, source, *settings);
        case Kind::Vtg: return ParseVtg(context, fields);
        case Kind::Rmz: return ParseRmz(context, fields, *settings);
        case Kind::Gsv: return ParseGsv(context, fields);
        case Kind::Rpy: return ParseRpy(context, fields, *settings);
        case Kind::Hchdg: return ParseSingleAttitude(context, fields, true);
        case Kind::Pgrmz: return ParseSingleAttitude(context, fields, false);
        case Kind::Pflae: return ParsePflae(context, fields, body);
        case Kind::Pflau: return ParsePflau(context, fields, body, source);
        case Kind::Pflaa: return ParsePflaa(context, fields);
        case Kind::None: break;
    }
    return result;
}

}  // namespace trelvo
