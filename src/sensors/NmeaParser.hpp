#pragma once
// ParseNMEA: one received line into the fix, the attitude record or the traffic.
#include "sensors/NmeaContext.hpp"

#include <string_view>

namespace trelvo {

enum class NmeaParseStatus {
    Handled,        // a known sentence was applied (perhaps changing nothing, e.g. GSV 4)
    ChecksumError,  // dropped for its checksum
    Unknown,        // no address, or an address this program does not read
    MissingField,   // a mandatory field was absent; applied up to that field
};

struct NmeaParseResult {
    NmeaParseStatus status = NmeaParseStatus::Unknown;
    bool positionStored = false;   // latitude/longitude of the fix were written
    bool trafficUpdated = false;   // "$PFLAU"/"$PFLAA"/"$PFLAE"
    bool attitudeUpdated = false;  // "$RPY"/"$HCHDG"/"$PGRMZ"
};

// One line without CR/LF. Reentrant: the two reader threads call it at once on one context.
NmeaParseResult ParseNMEA(NmeaContext& context, std::string_view sentence, const NmeaSource& source);

// The output sentences for the autopilot and the radio that follow a forwarded RMC.
void SendAutopilotSentencesAfterRmc(NmeaContext& context);

}  // namespace trelvo
