#include "app/SetupStore.hpp"

#include <cstdlib>
#include <system_error>

#include "app/SettingsTable.hpp"
#include "foundation/DebugLog.hpp"
#include "foundation/XmlFile.hpp"
#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"

namespace trelvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSetupBlock = "Setup";
constexpr const char* kPanelKey = "Panel";

// Data folders below the data directory when no key names them.
constexpr const char* kMapsFolder = "Maps";
constexpr const char* kRoutesFolder = "Routes";
constexpr const char* kWaypointsFolder = "Waypoints";
constexpr const char* kTracksFolder = "Tracks";

std::int64_t Magnitude(std::int64_t v) { return v < 0 ? -v : v; }

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// True when the element is in the file at all (an empty element counts as present).
bool HasElement(XmlFile& reader, const char* key, int id) {
    return !(reader.GetString(key, id, "a") == "a" && reader.GetString(key, id, "b") == "b");
}

// The field a descriptor names, for reading from a store that is not changed.
template <typename T>
const T& Field(T& (*accessor)(SetupStore&), const SetupStore& store) {
    return accessor(const_cast<SetupStore&>(store));
}

}  // namespace

int ScaleToDevice(int value96, int dpi) {
    const std::int64_t scaled = (static_cast<std::int64_t>(dpi) * Magnitude(value96) + 48) / 96;
    return static_cast<int>(value96 < 0 ? -scaled : scaled);
}

int ScaleFromDevice(int devicePixels, int dpi) {
    if (dpi <= 0) return devicePixels;
    const std::int64_t back = (Magnitude(devicePixels) * 96 + dpi / 2) / dpi;
    return static_cast<int>(devicePixels < 0 ? -back : back);
}

void SetupStore::SetDefaults(const fs::path& programDirectory, int screenDpi) {
    *this = SetupStore{};
    dpi = screenDpi > 0 ? screenDpi : 96;
    for (const SettingDescriptor& d : SettingDescriptors()) {
        switch (d.type) {
            case SettingType::Text:
                if (d.text != nullptr) d.text(*this) = d.textDefault;
                break;
            case SettingType::Int: {
                int value = static_cast<int>(d.intDefault);
                if (d.Has(kColumnWidth) || d.Has(kScaledDefault)) value = ScaleToDevice(value, dpi);
                d.integer(*this) = value;
                break;
            }
            case SettingType::Bool:
                d.boolean(*this) = d.intDefault != 0;
                break;
            case SettingType::Double:
                d.real(*this) = d.doubleDefault;
                break;
        }
    }
    const std::string program = programDirectory.string();
    this->programDirectory = program;
    dataDirectory = program;
    configuredDataDirectory = program;
    mapDirectory = (programDirectory / kMapsFolder).string();
    routeDirectory = (programDirectory / kRoutesFolder).string();
    waypointDirectory = (programDirectory / kWaypointsFolder).string();
    trackDirectory = (programDirectory / kTracksFolder).string();
}

void SetupStore::LoadFrom(XmlFile& reader, const fs::path& programDirectory, int screenDpi) {
    SetDefaults(programDirectory, screenDpi);
    reader.CurrentPath = "/";

    // The data directory: "SysPath" when that directory exists. Otherwise the program directory
    // serves for this run and the four folder keys are not read; the configured value is kept
    // for the files that are looked up below it.
    for (const char* key : {"SysPath", "WpPath", "MapPath", "RoutePath", "TrackPath"})
        if (HasElement(reader, key, -1)) folderKeysInFile.insert(key);
    std::string configured = reader.GetString("SysPath", -1, programDirectory.string());
    if (configured.empty()) configured = programDirectory.string();
    configuredDataDirectory = configured;
    if (IsDirectory(configured)) {
        dataDirectory = configured;
        const fs::path base(dataDirectory);
        waypointDirectory = reader.GetString("WpPath", -1, (base / kWaypointsFolder).string());
        mapDirectory = reader.GetString("MapPath", -1, (base / kMapsFolder).string());
        routeDirectory = reader.GetString("RoutePath", -1, (base / kRoutesFolder).string());
        trackDirectory = reader.GetString("TrackPath", -1, (base / kTracksFolder).string());
    }

    for (const SettingDescriptor& d : SettingDescriptors()) {
        if (d.Has(kPath) || d.Has(kWriteOnly)) continue;
        switch (d.type) {
            case SettingType::Text: {
                std::string& field = d.text(*this);
                std::string value = reader.GetString(d.key, d.id, field);
                if (!d.Has(kForced)) field = std::move(value);
                break;
            }
            case SettingType::Int: {
                int& field = d.integer(*this);
                const int stored = d.Has(kColumnWidth) ? static_cast<int>(d.intDefault) : field;
                const int value = ClampSetting(d, std::int64_t{reader.GetInt(d.key, d.id, stored)});
                if (!d.Has(kForced)) field = d.Has(kColumnWidth) ? ScaleToDevice(value, dpi) : value;
                break;
            }
            case SettingType::Bool: {
                const bool value = reader.GetBool(d.key, d.id, d.boolean(*this));
                if (!d.Has(kForced)) d.boolean(*this) = value;
                break;
            }
            case SettingType::Double: {
                const double value = ClampSetting(d, reader.GetDouble(d.key, d.id, d.real(*this)));
                if (!d.Has(kForced)) d.real(*this) = value;
                break;
            }
        }
    }

    for (int id = 0; id < kPanelItemCount; ++id)
        if (HasElement(reader, kPanelKey, id)) panels[id] = reader.GetString(kPanelKey, id, "");
}

std::string SettingsFileProblem(std::string_view bytes) {
    if (bytes.empty()) return "the file is empty";
    if (bytes.find('\0') != std::string_view::npos) return "the file holds NUL bytes";
    const size_t open = bytes.find("<Setup>");
    if (open != std::string_view::npos) {
        if (bytes.find("</Setup>", open) == std::string_view::npos) return "the file is cut off (no </Setup>)";
        return {};
    }
    // Without the block a file that names known keys is still a settings file.
    for (const SettingDescriptor& d : SettingDescriptors())
        if (bytes.find(std::string("<") + d.key + ">") != std::string_view::npos ||
            bytes.find(std::string("<") + d.key + " ") != std::string_view::npos)
            return {};
    return "the file holds no settings (no <Setup> block, no known key)";
}

bool SetupStore::Load(const fs::path& file, const fs::path& programDirectory, int screenDpi) {
    std::error_code ec;
    std::string problem;
    if (fs::exists(file, ec)) {
        const auto bytes = platform::ReadFile(file);
        problem = bytes ? SettingsFileProblem(*bytes) : std::string("the file cannot be read");
    }
    XmlFile reader;
    // A missing file reads as an empty one: every key takes its default; so does a broken one.
    const bool opened = problem.empty() && reader.Open(file);
    if (!problem.empty()) {
        XmlFile empty;
        LoadFrom(empty, programDirectory, screenDpi);
    } else {
        LoadFrom(reader, programDirectory, screenDpi);
    }
    loadProblem = problem;
    return opened;
}

bool SetupStore::WriteFolderKey(const char* key) const {
    // Deliberately unlike writing every key: a folder default is not pinned as an absolute
    // path, so a copied or moved program directory keeps using its own folders.
    if (folderKeysInFile.count(key) != 0 || programDirectory.empty()) return true;
    const std::string_view k(key);
    if (k == "SysPath") return dataDirectory != programDirectory;
    const fs::path base(dataDirectory);
    if (k == "WpPath") return waypointDirectory != (base / kWaypointsFolder).string();
    if (k == "MapPath") return mapDirectory != (base / kMapsFolder).string();
    if (k == "RoutePath") return routeDirectory != (base / kRoutesFolder).string();
    if (k == "TrackPath") return trackDirectory != (base / kTracksFolder).string();
    return true;
}

bool SetupStore::WriteTo(XmlFile& writer) const {
    bool ok = writer.OpenBlock(kSetupBlock);
    for (const SettingDescriptor& d : SettingDescriptors()) {
        if (!ok) break;
        if (d.Has(kReadOnly) || d.Has(kAccount)) continue;
        if (d.Has(kPath) && !WriteFolderKey(d.key)) continue;
        switch (d.type) {
            case SettingType::Text:
                ok = writer.AddLongString(d.key, Field(d.text, *this), d.id);
                break;
            case SettingType::Int: {
                int value = Field(d.integer, *this);
                if (d.Has(kColumnWidth)) value = ScaleFromDevice(value, dpi);
                ok = writer.AddInt(d.key, value, d.id);
                break;
            }
            case SettingType::Bool:
                ok = writer.AddBool(d.key, Field(d.boolean, *this), d.id);
                break;
            case SettingType::Double:
                if (d.Has(kCalibration)) {
                    writer.SetDoublePrecision(12);
                    writer.SetDoubleWidth(15);
                }
                ok = writer.AddDouble(d.key, Field(d.real, *this), d.id);
                writer.SetDoublePrecision(XmlFile::kDefaultDoublePrecision);
                writer.SetDoubleWidth(XmlFile::kDefaultDoubleWidth);
                break;
        }
    }
    for (const auto& [id, text] : panels) {
        if (!ok) break;
        ok = writer.AddLongString(kPanelKey, text, id);
    }
    return ok && writer.CloseBlock(kSetupBlock);
}

bool SetupStore::Save(const fs::path& file) const {
    XmlFile writer;
    // A write that fails leaves the output failed, so Close does not replace the old file.
    bool ok = writer.Create(file) && WriteTo(writer);
    ok = writer.Close() && ok;
    if (!ok)
        DebugLog::Log().Format("SaveSetup: cannot write %s: %s", file.c_str(), writer.LastError.c_str());
    return ok;
}

namespace {

// Removes the lines holding account keys from a settings file, leaving every other byte as it
// was (line ends included). False when the file could not be rewritten.
bool RemoveAccountLines(const fs::path& file) {
    const auto bytes = platform::ReadFile(file);
    if (!bytes) return false;
    std::string kept;
    kept.reserve(bytes->size());
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = end == std::string_view::npos ? rest : rest.substr(0, end + 1);
        rest.remove_prefix(line.size());
        bool account = false;
        for (const SettingDescriptor& d : SettingDescriptors()) {
            if (!d.Has(kAccount)) continue;
            const std::string open = std::string("<") + d.key;
            const size_t at = line.find(open);
            if (at != std::string_view::npos && at + open.size() < line.size() &&
                (line[at + open.size()] == '>' || line[at + open.size()] == ' ')) {
                account = true;
                break;
            }
        }
        if (!account) kept.append(line);
    }
    std::string error;
    if (!platform::WriteFileAtomically(file, kept, &error)) {
        DebugLog::Log().Format("LoadSetup: cannot rewrite %s: %s", file.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

SetupStore& Setup() {
    static SetupStore store;
    return store;
}

bool LoadSetup(int screenDpi) { return LoadSetup(platform::ProgramDirectory(), screenDpi); }

namespace {
std::string g_startupNotice;
}  // namespace

const std::string& SetupStartupNotice() { return g_startupNotice; }

bool LoadSetup(const fs::path& programDirectory, int screenDpi) {
    SetupStore& store = Setup();
    const fs::path setupFile = programDirectory / kSetupFileName;
    const fs::path credentialsFile = programDirectory / kCredentialsFileName;
    g_startupNotice.clear();

    // A save cut short by a power loss leaves its temporary file; the files themselves are
    // whole (the rename is the last step).
    for (const fs::path& file : {setupFile, credentialsFile})
        if (const int removed = platform::RemoveStaleTemporaries(file))
            DebugLog::Log().Format("LoadSetup: removed %d temporary file(s) of an interrupted save of %s", removed,
                                   file.c_str());

    const bool read = store.Load(setupFile, programDirectory, screenDpi);
    if (!store.loadProblem.empty()) {
        // Kept before anything is saved over it: the pilot's settings may still be in there.
        fs::path bad = setupFile;
        bad += ".bad";
        std::error_code ec;
        const bool kept = fs::copy_file(setupFile, bad, fs::copy_options::overwrite_existing, ec);
        DebugLog::Log().Format("LoadSetup: %s is broken: %s; the default settings are in use%s%s",
                               setupFile.c_str(), store.loadProblem.c_str(), kept ? "; kept as " : "",
                               kept ? bad.c_str() : "");
        if (!kept) DebugLog::Log().Format("LoadSetup: cannot keep %s: %s", bad.c_str(), ec.message().c_str());
        g_startupNotice = "The settings file " + setupFile.string() + " is broken (" + store.loadProblem +
                          ").\nThe default settings are in use.";
        if (kept) g_startupNotice += "\nThe broken file is kept as " + bad.filename().string() + ".";
    }
    // What the settings file still holds from a device that kept the accounts there.
    const Credentials legacy = store.credentials;

    Credentials stored;
    const bool credentialsRead = stored.Load(credentialsFile);
    store.credentials = stored;
    store.credentialsOnDisk = stored;

    if (read && !legacy.Empty()) {
        // Move them: the credentials file first, and only when that is safely written are the
        // accounts removed from the settings file, so a failure loses nothing. Values already
        // in the credentials file are the newer ones and stay.
        store.credentials.FillEmptyFrom(legacy);
        bool moved = credentialsRead;
        if (moved && store.credentials != stored) {
            moved = store.credentials.Save(credentialsFile);
            if (moved) store.credentialsOnDisk = store.credentials;
        }
        if (moved && RemoveAccountLines(setupFile))
            DebugLog::Log().Format("LoadSetup: service accounts moved from %s to %s", setupFile.c_str(),
                                   credentialsFile.c_str());
        else
            DebugLog::Log().Format("LoadSetup: service accounts could not be moved out of %s",
                                   setupFile.c_str());
    }
    return read;
}

namespace {
// Only the user-interface thread changes and saves settings.
bool g_changePending = false;
}  // namespace

void MarkSetupChanged() { g_changePending = true; }
bool SetupChangePending() { return g_changePending; }

bool SavePendingSetup() { return !g_changePending || SaveSetup(); }

bool SaveSetup() { return SaveSetup(platform::ProgramDirectory()); }

bool SaveSetup(const fs::path& programDirectory) {
    SetupStore& store = Setup();
    bool ok = store.Save(programDirectory / kSetupFileName);
    if (store.credentials != store.credentialsOnDisk) {
        if (store.credentials.Save(programDirectory / kCredentialsFileName))
            store.credentialsOnDisk = store.credentials;
        else
            ok = false;
    }
    if (ok) g_changePending = false;
    return ok;
}

}  // namespace trelvo
