#include "database/WaypointDatabase.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstdio>
#include <fstream>
#include <utility>

#include "database/CacheCheck.hpp"
#include "database/PointFileParser.hpp"
#include "database/UserPointsFile.hpp"
#include "database/WaypointCache.hpp"
#include "database/WaypointText.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

namespace trelvo {
namespace fs = std::filesystem;

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 116444736000000000;

std::int64_t ToFileTime(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100 + kFileTimeEpochOffset;
}

std::string FormatStamp(const char* label, const struct timespec& t) {
    const platform::CivilTime c = platform::CivilFromMilliseconds(static_cast<std::int64_t>(t.tv_sec) * 1000);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s %02d.%02d.%04d %02d:%02d\n", label, c.day, c.month, c.year, c.hour,
                  c.minute);
    return buffer;
}

// The whole file in one read (caches of 50 000 points are about 10 MB).
std::optional<std::string> ReadWholeFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0 && !in.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

// The bytes of a cache file, taken in one read into memory that is not cleared first (a
// cache of 50 000 points is 10 MB, and every byte is checked and decoded anyway).
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

std::optional<FileBytes> ReadCacheFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    FileBytes bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0;
    if (ok) {
        const auto size = static_cast<std::size_t>(st.st_size);
        bytes.data.reset(new char[size > 0 ? size : 1]);
        while (ok && bytes.size < size) {
            const ssize_t n = ::read(fd, bytes.data.get() + bytes.size, size - bytes.size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = n == 0;  // a file cut short while read: what is there is checked
            if (n <= 0) break;
            bytes.size += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return bytes;
}

bool IsUserPointsFile(const fs::path& file) {
    return platform::EqualsNoCase(file.filename().string(), kUserPointsFileName);
}

}  // namespace

std::optional<std::int64_t> PointFileWriteTime(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return ToFileTime(st.st_mtim);
}

WaypointDatabase::WaypointDatabase(fs::path waypointFolder, WaypointReporter* reporter)
    : folder_(std::move(waypointFolder)), reporter_(reporter) {}

fs::path WaypointDatabase::Resolve(const std::string& name) const {
    if (auto found = platform::FindEntryNoCase(folder_, name)) return *found;
    return folder_ / name;
}

void WaypointDatabase::ShowMessage(const std::string& text) {
    if (reporter_) reporter_->ShowMessage(text);
}

void WaypointDatabase::Progress(const std::string& text) {
    if (reporter_) reporter_->Progress(text);
}

void WaypointDatabase::MigrateLegacyFile() {
    const auto legacy = platform::FindEntryNoCase(folder_, "EDairfields.pts");
    if (!legacy) return;
    std::error_code ec;
    if (const auto old = platform::FindEntryNoCase(folder_, "EDPublic.pts")) fs::remove(*old, ec);
    fs::rename(*legacy, folder_ / "EDPublic.pts", ec);
    if (ec) {
        DebugLog::Log().Format("CMovingMapDoc::LoadWaypointCache: cannot rename %s: %s", legacy->c_str(),
                               ec.message().c_str());
    }
}

bool WaypointDatabase::LoadWaypointCache() {
    waypoints_.clear();
    MigrateLegacyFile();
    userPointsComplete_ = false;

    const fs::path cachePath = Resolve(kWaypointCacheFileName);
    const std::optional<FileBytes> file = ReadCacheFile(cachePath);
    const std::optional<std::string_view> bytes = file ? std::optional<std::string_view>(file->View()) : std::nullopt;
    WaypointCacheContent content;
    std::string error;
    WaypointCacheStatus status = WaypointCacheStatus::kDamaged;
    if (bytes) {
        // Only a cache whose check value matches is used: a damaged one would put wrong points
        // on the map and, through the rebuild, into "User.pts". A cache of the same layout
        // without a check value (written before there was one) is rebuilt without a message.
        if (const auto layout = CheckedCacheLayout(*bytes)) {
            status = DecodeWaypointCache(*layout, content, &error);
        } else {
            status = DecodeWaypointCache(*bytes, content, &error);
            if (status == WaypointCacheStatus::kOk && EncodedWaypointCacheSize(content) == bytes->size()) {
                status = WaypointCacheStatus::kWrongVersion;
                DebugLog::Log().Format("CMovingMapDoc::LoadWaypointCache: %s: no check value, rebuilt",
                                       cachePath.c_str());
            } else if (status == WaypointCacheStatus::kOk) {
                status = WaypointCacheStatus::kDamaged;
                error = "check value does not match";
            }
            content = WaypointCacheContent{};
        }
    }
    if (status == WaypointCacheStatus::kOk) {
        files_ = std::move(content.files);
        countries_ = std::move(content.countries);
        waypoints_ = std::move(content.waypoints);
        userPointsComplete_ = true;
        return MakePTSArray();
    }
    // Nothing of a cache that could not be read completely is trusted: with an empty file list
    // every point file counts as new, so the rebuild always follows.
    files_.clear();
    countries_.clear();
    if (status == WaypointCacheStatus::kDamaged) {
        DebugLog::Log().Format("CMovingMapDoc::LoadWaypointCache: %s: %s", cachePath.c_str(),
                               bytes ? error.c_str() : "cannot open");
        // A cache that does not exist yet (first start, or deleted to force a rebuild) is
        // simply built; only one that exists and cannot be read is worth a warning.
        std::error_code ec;
        if (bytes || std::filesystem::exists(cachePath, ec))
            ShowMessage("Cannot load waypoint database\n(" + cachePath.string() + ")");
        return MakePTSArray();
    }
    MakePTSArray();
    return true;
}

bool WaypointDatabase::MakePTSArray() {
    bool changed = false;
    std::vector<bool> matched(files_.size(), false);
    for (const fs::path& file : platform::GlobNoCase(folder_, "*.pts")) {
        const std::string name = file.filename().string();
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) continue;
        const std::int64_t writeTime = ToFileTime(st.st_mtim);
        if (st.st_mtim.tv_sec == 0 && st.st_mtim.tv_nsec == 0) {
            const std::string times = FormatStamp("CreationTime", st.st_ctim) + FormatStamp("LastAccessTime", st.st_atim) +
                                      FormatStamp("LastWriteTime", st.st_mtim);
            DebugLog::Log().Format("CMovingMapDoc::MakePTSArray: %s", times.c_str());
        }
        // The cache keeps 31 characters of a name: an entry read from it matches a longer file
        // by those, and then gets the full name back so that the file can be opened.
        const std::string shortName = TruncateToUtf16Units(name, kPtsFileNameChars);
        std::size_t found = files_.size();
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (!matched[i] && files_[i].fileName == name) {
                found = i;
                break;
            }
        }
        if (found == files_.size() && shortName != name) {
            for (std::size_t i = 0; i < files_.size(); ++i) {
                if (!matched[i] && files_[i].fileName == shortName) {
                    found = i;
                    break;
                }
            }
        }
        if (found < files_.size()) {
            matched[found] = true;
            files_[found].fileName = name;
            if (writeTime > files_[found].lastWriteTime) changed = true;
            continue;
        }
        files_.push_back(PtsFileEntry{name, writeTime, true});
        matched.push_back(true);
        changed = true;
    }
    return changed;
}

bool WaypointDatabase::XMLLoadWaypoints(const fs::path& file) {
    const std::optional<std::string> bytes = ReadWholeFile(file);
    if (!bytes) {
        DebugLog::Log().Format("CMovingMapDoc::XMLLoadWaypoints: Cannot Load %s", file.c_str());
        return false;
    }
    WaypointMerger merger(waypoints_, countries_);
    const bool user = IsUserPointsFile(file);
    const PointFileResult result = ParsePointFile(*bytes, user, merger);
    if (result.error.failed) {
        char detail[600];
        std::snprintf(detail, sizeof detail, "%s at line %d\n", result.error.message.c_str(), result.error.line);
        DebugLog::Log().Format("CMovingMapDoc::XMLLoadWaypoints: Error loading %s:%s", file.c_str(), detail);
        if (user) userPointsComplete_ = false;
    }
    return true;
}

bool WaypointDatabase::WriteUserPointsFile(const fs::path& file) const {
    platform::AtomicFile out;
    if (!out.Open(file) || !out.Write(FormatUserPointsFile(waypoints_)) || !out.Commit()) {
        DebugLog::Log().Format("CMovingMapDoc::XMLSaveUserWaypoints: Cannot create %s", file.c_str());
        return false;
    }
    return true;
}

bool WaypointDatabase::XMLSaveUserWaypoints() {
    const auto existing = platform::FindEntryNoCase(folder_, kUserPointsFileName);
    const fs::path target = existing ? *existing : folder_ / kUserPointsFileName;
    if (existing) {
        if (!userPointsComplete_) {
            // The array does not hold the user's points (the cache was not read): writing it
            // would erase them. The rebuild reads the file instead.
            DebugLog::Log().Format("CMovingMapDoc::XMLSaveUserWaypoints: keeping %s", target.c_str());
            return true;
        }
        const std::optional<std::string> bytes = ReadWholeFile(target);
        if (!bytes) {
            DebugLog::Log().Format("CMovingMapDoc::XMLSaveUserWaypoints: cannot read %s, kept", target.c_str());
            return true;
        }
        // A file that does not read cleanly (edited by hand, say) holds points the array lacks:
        // it is left for the pilot to mend.
        std::vector<Waypoint> scratch;
        std::vector<CountryEntry> scratchCountries;
        WaypointMerger check(scratch, scratchCountries);
        if (ParsePointFile(*bytes, true, check).error.failed) {
            DebugLog::Log().Format("CMovingMapDoc::XMLSaveUserWaypoints: %s does not read cleanly, kept",
                                   target.c_str());
            return true;
        }
        // Points added to the file since the cache was written are not in the array yet.
        const std::optional<std::int64_t> writeTime = PointFileWriteTime(target);
        const auto entry = std::find_if(files_.begin(), files_.end(), [&](const PtsFileEntry& f) {
            return f.fileName == target.filename().string();
        });
        if (writeTime && (entry == files_.end() || *writeTime > entry->lastWriteTime)) XMLLoadWaypoints(target);
        std::string error;
        if (!platform::WriteFileAtomically(folder_ / kUserPointsBackupFileName, *bytes, &error)) {
            DebugLog::Log().Format("CMovingMapDoc::XMLSaveUserWaypoints: Cannot create %s: %s",
                                   (folder_ / kUserPointsBackupFileName).c_str(), error.c_str());
            return false;
        }
    }
    const bool anyUserPoint =
        std::any_of(waypoints_.begin(), waypoints_.end(), [](const Waypoint& p) { return p.userPoint; });
    if (!existing && !anyUserPoint) return true;  // an empty new file would only force another rebuild
    if (!WriteUserPointsFile(target)) return false;
    // The rebuild reads the user points back from the file, so it must be listed.
    const std::string name = target.filename().string();
    if (std::none_of(files_.begin(), files_.end(), [&](const PtsFileEntry& f) { return f.fileName == name; })) {
        files_.push_back(PtsFileEntry{name, PointFileWriteTime(target).value_or(0), true});
    }
    return true;
}

void WaypointDatabase::UpdateDatabase() {
    if (files_.empty()) return;
    waypoints_.clear();
    countries_.clear();
    bool userFileClean = true;
    WaypointMerger merger(waypoints_, countries_);
    for (PtsFileEntry& entry : files_) {
        entry.load = true;
        const fs::path file = folder_ / entry.fileName;
        const std::optional<std::string> bytes = ReadWholeFile(file);
        if (!bytes) {
            DebugLog::Log().Format("CMovingMapDoc::XMLLoadWaypoints: Cannot Load %s", file.c_str());
            continue;
        }
        const bool user = IsUserPointsFile(file);
        const PointFileResult result = ParsePointFile(*bytes, user, merger);
        if (result.error.failed) {
            char detail[600];
            std::snprintf(detail, sizeof detail, "%s at line %d\n", result.error.message.c_str(), result.error.line);
            DebugLog::Log().Format("CMovingMapDoc::XMLLoadWaypoints: Error loading %s:%s", file.c_str(), detail);
            if (user) userFileClean = false;
        }
    }
    userPointsComplete_ = userFileClean;
}

void WaypointDatabase::SortWaypoints() {
    std::sort(waypoints_.begin(), waypoints_.end(), [](const Waypoint& a, const Waypoint& b) {
        if (const int c = CompareNoCase(a.name, b.name); c != 0) return c < 0;
        if (a.name != b.name) return a.name < b.name;
        if (a.locator != b.locator) return a.locator < b.locator;
        return a.type < b.type;
    });
}

bool WaypointDatabase::SaveWaypointCache() {
    std::vector<PtsFileEntry> kept;
    kept.reserve(files_.size());
    for (PtsFileEntry& entry : files_) {
        const std::optional<std::int64_t> writeTime = PointFileWriteTime(folder_ / entry.fileName);
        if (!writeTime) continue;
        entry.lastWriteTime = *writeTime;
        kept.push_back(std::move(entry));
    }
    files_ = std::move(kept);

    const fs::path cachePath = Resolve(kWaypointCacheFileName);
    std::string error;
    if (!platform::WriteFileAtomically(cachePath, AppendCacheCheck(EncodeWaypointCache(files_, countries_, waypoints_)), &error)) {
        DebugLog::Log().Format("CMovingMapDoc::SaveWaypointCache: %s: %s", cachePath.c_str(), error.c_str());
        ShowMessage("Cannot save waypoint database\n(" + cachePath.string() + ")");
        return false;
    }
    return true;
}

bool WaypointDatabase::Rebuild() {
    Progress("Update Waypoint database...");
    XMLSaveUserWaypoints();
    UpdateDatabase();
    Progress("Sort Waypoints ...");
    SortWaypoints();
    Progress("Save Database ...");
    return SaveWaypointCache();
}

}  // namespace trelvo
