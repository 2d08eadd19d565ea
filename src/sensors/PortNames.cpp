/*
 * Converts between port numbers and the "COMn" names the settings hold, and maps such names to
 * Linux device paths. DevicePathForPort passes absolute paths through, parses any other name with
 * PortNumberOf, then searches the user's map before the fixed range table; both lookups compare
 * port numbers, so "com3", "COM3:" and "\\.\COM3" all match the same entry.
 */
#include "sensors/PortNames.hpp"

#include "platform/Text.hpp"

#include <cstdio>

namespace trelvo {

std::string PortNameForNumber(int number) {
    char name[32];
    // Numbers below 10 get the short form, e.g. 5 gives "COM5:"; 12 gives "\\.\COM12".
    if (number < 10) std::snprintf(name, sizeof name, "COM%d:", number);
    else std::snprintf(name, sizeof name, "\\\\.\\COM%d", number);
    return name;
}

std::optional<int> PortNumberOf(std::string_view name) {
    std::string text = platform::ToUpperAscii(name);
    std::string_view view = text;
    // Stripped after upper-casing, so "\\.\com3" parses the same as "COM3".
    if (view.rfind("\\\\.\\", 0) == 0) view.remove_prefix(4);
    if (view.rfind("COM", 0) != 0) return std::nullopt;
    view.remove_prefix(3);
    if (!view.empty() && view.back() == ':') view.remove_suffix(1);
    // "COM" alone is rejected here, and the three-digit limit caps the number at 999.
    if (view.empty() || view.size() > 3) return std::nullopt;
    int number = 0;
    for (const char c : view) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    // "COM0" and "COM00" pass the digit loop but are rejected here.
    if (number < 1) return std::nullopt;
    return number;
}

std::optional<std::string> DevicePathForPort(std::string_view name, std::string_view portMap) {
    // A leading '/' is enough; the path is returned unchanged and is not checked here.
    if (!name.empty() && name[0] == '/') return std::string(name);
    const std::optional<int> number = PortNumberOf(name);
    if (!number) return std::nullopt;

    // The user's table first.
    while (!portMap.empty()) {
        // Entries may be separated by ';' or ','. Entries without '=' are skipped, and spaces
        // around key and path are trimmed.
        const std::size_t end = portMap.find_first_of(";,");
        std::string_view entry = portMap.substr(0, end);
        portMap = end == std::string_view::npos ? std::string_view() : portMap.substr(end + 1);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = entry.substr(0, equals), path = entry.substr(equals + 1);
        while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
        while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
        // The first matching entry wins; a mapped path not starting with '/' is ignored, which
        // leaves the built-in table to decide.
        if (PortNumberOf(key) == number && !path.empty() && path[0] == '/') return std::string(path);
    }

    struct Range {
        int first, last;
        const char* device;
    };
    static const Range kTable[] = {
        {1, 4, "/dev/ttyUSB"}, {5, 6, "/dev/ttyACM"}, {7, 9, "/dev/rfcomm"}, {10, 13, "/dev/ttyS"},
    };
    for (const Range& r : kTable) {
        // The device index is the offset within the range: COM8 gives 8-7=1, "/dev/rfcomm1"; COM10
        // gives "/dev/ttyS0". Numbers above 13 fall through to nullopt.
        if (*number >= r.first && *number <= r.last) return std::string(r.device) + std::to_string(*number - r.first);
    }
    return std::nullopt;
}

}  // namespace trelvo
