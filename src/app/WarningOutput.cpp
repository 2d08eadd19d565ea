/*
 * Finds and plays warning sound files and records warning events. The shipped sound folder is
 * searched once, on first use: upward from the executable's path, then at a folder fixed when the
 * program is built. A process-wide override, guarded by one mutex, replaces that folder until it
 * is cleared. A sound file is looked for in the given folder first, then in the shipped one. Event
 * records go to the debug log and are appended, as JSON lines with a date field, to the warnings
 * file in the track folder.
 */
#include "app/WarningOutput.hpp"

#include "foundation/DebugLog.hpp"
#include "foundation/Json.hpp"
#include "platform/Files.hpp"
#include "platform/Sound.hpp"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

namespace trelvo {

namespace {

// Function-local statics exist from their first use, whatever the order in which other files'
// statics start up.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::optional<std::filesystem::path>& Override() {
    static std::optional<std::filesystem::path> dir;
    return dir;
}

bool IsDir(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

std::filesystem::path SearchShipped() {
    std::error_code ec;
    // When the link cannot be read, ec is set and only the folder fixed at build time is tried.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The build tree lies below the source tree; an installed program has share/ beside bin/.
        std::filesystem::path dir = exe.parent_path();
        // At most six parent levels are tried. The check below stops at the root, where a path's
        // parent is the path itself.
        for (int level = 0; level < 6 && !dir.empty(); ++level) {
            if (IsDir(dir / "data" / "sounds")) return dir / "data" / "sounds";
            if (IsDir(dir / "share" / "trelvo" / "sounds")) return dir / "share" / "trelvo" / "sounds";
            if (dir == dir.parent_path()) break;
            dir = dir.parent_path();
        }
    }
#ifdef TRELVO_SOUNDS_DIR
    if (IsDir(TRELVO_SOUNDS_DIR)) return TRELVO_SOUNDS_DIR;
#endif
    return {};
}

}  // namespace

const std::filesystem::path& ShippedSoundDirectory() {
    // The search runs once, even when an override is already set. The lock guards only the read of
    // the override.
    static const std::filesystem::path found = SearchShipped();
    std::lock_guard<std::mutex> guard(Lock());
    if (Override()) return *Override();
    return found;
}

void SetShippedSoundDirectory(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> guard(Lock());
    if (dir.empty())
        Override().reset();
    else
        Override() = dir;
}

std::filesystem::path FindSoundFile(const std::filesystem::path& folder, const std::string& file) {
    // An empty name returns an empty path without searching either folder.
    if (file.empty()) return {};
    if (!folder.empty()) {
        if (auto found = platform::FindEntryNoCase(folder, file)) return *found;
    }
    const std::filesystem::path& shipped = ShippedSoundDirectory();
    if (!shipped.empty()) {
        if (auto found = platform::FindEntryNoCase(shipped, file)) return *found;
    }
    return {};
}

void PlayWarningSounds(const std::vector<WarningSound>& sounds, const SoundFolders& folders) {
    for (const WarningSound& s : sounds) {
        const std::filesystem::path file =
            FindSoundFile(s.folder == WarningSound::AirspaceFolder ? folders.airspaces : folders.data, s.file);
        if (file.empty()) {
            DebugLog::Log().Format("Warnings: no sound file %s", s.file.c_str());
            continue;
        }
        // Asynchronous play returns without waiting, so each sound in the list is started in turn.
        platform::CurrentSoundPlayer().Play(file, platform::PlayMode::Async);
    }
}

std::string WarningEventJson(const WarningEvent& e, const platform::CivilTime& utc) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", utc.hour, utc.minute, utc.second);
    std::string line = "{\"utc\":\"";
    line += time;
    line += "\",\"event\":\"";
    line += WarningEventName(e.kind);
    line += "\",\"name\":";
    // Name and typ go through JsonString for quoting and escaping; events without an airspace get
    // a bare null.
    line += e.hasAirspace ? JsonString(e.name) : "null";
    line += ",\"typ\":";
    line += e.hasAirspace ? JsonString(e.typ) : "null";
    line += "}";
    return line;
}

void RecordWarningEvents(const std::vector<WarningEvent>& events, const platform::CivilTime& utc,
                         const std::filesystem::path& trackDirectory) {
    if (events.empty()) return;
    char date[16];
    // The date comes from the same utc value as the time in each line, so all events of one call
    // share one date.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", utc.year, utc.month, utc.day);
    std::ofstream out;
    // Opened in append mode so earlier records stay, and in binary mode so "\n" is written
    // unchanged. If opening fails, the stream fails and the lines reach only the log.
    if (!trackDirectory.empty()) out.open(trackDirectory / kWarningsFileName, std::ios::app | std::ios::binary);
    for (const WarningEvent& e : events) {
        const std::string json = WarningEventJson(e, utc);
        DebugLog::Log().Format("Warnings: %s", json.c_str());
        // The date is placed first by dropping the event JSON's leading '{', which gives
        // {"date":"yyyy-mm-dd","utc":...}.
        if (out) out << "{\"date\":\"" << date << "\"," << json.substr(1) << "\n";
    }
}

}  // namespace trelvo
