// OpenAir text: whatever is accepted must convert into an ".air" file that loads without an
// error and with every arc and circle complete.
#include "database/AirspaceParser.hpp"
#include "database/OpenAirConverter.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<trelvo::OpenAirIssue> issues;
    const auto airspaces = trelvo::ParseOpenAir(std::string_view(reinterpret_cast<const char*>(data), size), &issues);
    trelvo::AirspaceDatabase db;
    const auto result = trelvo::ParseAirspaceXml(trelvo::WriteAirXml(airspaces), db);
    if (!result.ok || result.elementsSkipped != 0 || db.airspaces.size() != airspaces.size()) __builtin_trap();
    return 0;
}
