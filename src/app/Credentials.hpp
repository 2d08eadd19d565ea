#pragma once
// Service accounts (weather, download and NOTAM services). They are kept out of the settings
// file and the log: they live in "TrelvoCredentials.xml" in the program directory, created
// readable and writable by the owner only. The file has the layout of the settings file (one
// block "Credentials", one element per line), so the same keys are used.
#include <filesystem>
#include <string>

namespace trelvo {

class XmlFile;

inline constexpr const char* kCredentialsFileName = "TrelvoCredentials.xml";

struct Credentials {
    std::string pcMetUser;      // "PCMetUser"
    std::string pcMetPassword;  // "PCMetPassword"
    std::string ftpUser;        // "FTPUser"
    std::string ftpPassword;    // "FTPPassword"
    std::string notamUser;      // "NOTAMUser"
    std::string notamAbo;       // "NOTAMAbo"

    bool operator==(const Credentials&) const = default;
    bool Empty() const { return *this == Credentials{}; }

    // Reads the keys from an opened reader; keys that are missing keep their value.
    void ReadFrom(XmlFile& reader);

    // Reads a credentials file. A missing file gives empty accounts and true; false only
    // when the file exists and cannot be read. A file that others may read is still read,
    // its mode is tightened and a line is logged (never the values).
    bool Load(const std::filesystem::path& file);

    // Writes the whole file atomically with mode 0600. False on failure; the previous file is
    // then unchanged.
    bool Save(const std::filesystem::path& file) const;

    // Fills every empty account of this from `other`; true when anything was taken.
    bool FillEmptyFrom(const Credentials& other);
};

}  // namespace trelvo
