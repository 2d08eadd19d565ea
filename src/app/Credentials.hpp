#pragma once
// Service accounts (weather, download and NOTAM services) and the service password of the IMU
// box's calibration. They are kept out of the settings file and the log: they live in "TrelvoCredentials.xml" in the program directory, created
// readable and writable by the owner only. The file has the layout of the settings file (one
// block "Credentials", one element per line), so the same keys are used.
#include <filesystem>
#include <string>

namespace trelvo {

class XmlFile;

inline constexpr const char* kCredentialsFileName = "TrelvoCredentials.xml";
inline constexpr const char* kDefaultImuServicePassword = "KALB";

struct Credentials {
    std::string pcMetUser;      // "PCMetUser"
    std::string pcMetPassword;  // "PCMetPassword"
    std::string ftpUser;        // "FTPUser"
    std::string ftpPassword;    // "FTPPassword"
    std::string notamUser;      // "NOTAMUser"
    std::string notamAbo;       // "NOTAMAbo"
    // Asked before the pressure calibration of the IMU box may change the box's EEPROM; a
    // setting rather than a value built into the program, four capital letters by default.
    std::string imuServicePassword = kDefaultImuServicePassword;  // "ImuServicePassword"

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

    // Fills every account of this that is still at its default (empty for the accounts) from
    // `other` where that one is not; true when anything was taken.
    bool FillEmptyFrom(const Credentials& other);
};

}  // namespace trelvo
