/*
 * Reads and writes a Credentials struct as a flat XML block. One table, kFields, pairs each
 * element name with a member pointer, and ReadFrom, Save and FillEmptyFrom all walk it. Load
 * starts from the defaults, tightens a file mode that is too wide, and reads through XmlFile. Save
 * builds the text itself, converts it to Latin-1 to match the header, and commits it through an
 * owner-only AtomicFile.
 */
#include "app/Credentials.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "foundation/DebugLog.hpp"
#include "foundation/XmlFile.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

namespace trelvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBlock = "Credentials";
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n";

// A struct member without a row in kFields is never read, written or filled.
struct Field {
    const char* key;
    std::string Credentials::*member;
};

constexpr Field kFields[] = {
    {"PCMetUser", &Credentials::pcMetUser}, {"PCMetPassword", &Credentials::pcMetPassword},
    {"FTPUser", &Credentials::ftpUser},     {"FTPPassword", &Credentials::ftpPassword},
    {"NOTAMUser", &Credentials::notamUser}, {"NOTAMAbo", &Credentials::notamAbo},
    {"ImuServicePassword", &Credentials::imuServicePassword},
};

}  // namespace

void Credentials::ReadFrom(XmlFile& reader) {
    reader.CurrentPath = "/";
    // The current value is passed as the default, so a missing key keeps it; CurrentPath is set to
    // "/" so the keys are looked up from the root.
    for (const Field& f : kFields) this->*f.member = reader.GetString(f.key, -1, this->*f.member);
}

bool Credentials::Load(const fs::path& file) {
    *this = Credentials{};
    std::error_code ec;
    if (!fs::exists(file, ec)) return true;
    struct stat st {};
    // Checks the group and other permission bits (077).
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        // Someone widened the mode; the accounts are still the pilot's, so read them, but close
        // the file to others again.
        if (::chmod(file.c_str(), 0600) == 0)
            DebugLog::Log().Format("Credentials: %s was readable by others; mode set to 0600", file.c_str());
        else
            DebugLog::Log().Format("Credentials: %s is readable by others: %s", file.c_str(), std::strerror(errno));
    }
    XmlFile reader;
    if (!reader.Open(file)) {
        DebugLog::Log().Format("Credentials: %s", reader.LastError.c_str());
        return false;
    }
    ReadFrom(reader);
    return true;
}

bool Credentials::Save(const fs::path& file) const {
    // Written here rather than through XmlFile so that the file is created owner-only from its
    // first byte on; the layout is the same one-element-per-line form.
    std::string text = kHeader;
    text += "<";
    text += kBlock;
    text += ">\n";
    for (const Field& f : kFields) {
        text += "<";
        text += f.key;
        text += ">";
        text += EncodeXmlText(this->*f.member);
        text += "</";
        text += f.key;
        text += ">\n";
    }
    text += "</";
    text += kBlock;
    text += ">\n";

    platform::AtomicFile out;
    // The && chain writes only after a successful Open and commits only after a successful Write.
    const bool ok = out.Open(file, /*ownerOnly=*/true) && out.Write(platform::Utf8ToLatin1(text)) && out.Commit();
    if (!ok) DebugLog::Log().Format("Credentials: cannot write %s: %s", file.c_str(), out.Error().c_str());
    return ok;
}

bool Credentials::FillEmptyFrom(const Credentials& other) {
    // "Unset" means equal to the default. So imuServicePassword counts as unset while it still
    // holds the default value, and it is replaced only by a different, non-empty value.
    static const Credentials defaults;
    bool taken = false;
    for (const Field& f : kFields) {
        std::string& mine = this->*f.member;
        const std::string& theirs = other.*f.member;
        const std::string& unset = defaults.*f.member;
        if (mine == unset && theirs != unset && !theirs.empty()) {
            mine = theirs;
            taken = true;
        }
    }
    return taken;
}

}  // namespace trelvo
