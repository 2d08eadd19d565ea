#pragma once
// The one table that drives loading and saving of the settings file: for every key its element
// name (and id attribute), type, the field it belongs to, default, range and how it is treated.
// The order is the order in which the file is written.
#include <cstdint>
#include <span>
#include <string>

namespace trelvo {

struct SetupStore;

enum class SettingType : std::uint8_t { Text, Int, Bool, Double };

// How a key departs from "read with a default, write what is in memory".
enum SettingFlag : std::uint16_t {
    kNone = 0,
    kWriteOnly = 1 << 0,      // written, never read: each start begins at the default
    kReadOnly = 1 << 1,       // read, never written
    kForced = 1 << 2,         // read and then replaced by the forced value
    kSignSwitch = 1 << 3,     // sign is on/off; only the magnitude is bounded by [min, max]
    kColumnWidth = 1 << 4,    // stored at 96 dpi, held in device pixels (ScaleToDevice)
    kScaledDefault = 1 << 5,  // the default is a 96-dpi length, scaled to the device
    kCalibration = 1 << 6,    // doubles written with 12 decimals in a 15-wide field
    kPath = 1 << 7,           // a directory key: read by the data-directory rule, not the loop
    kAccount = 1 << 8,        // an account value: never written here (credentials file)
};

struct SettingDescriptor {
    const char* key;
    int id;  // -1 for a plain element, n for an element with id="n"
    SettingType type;
    std::uint16_t flags;
    // The field this key is stored in. Exactly the one matching `type` is set.
    std::string& (*text)(SetupStore&);
    int& (*integer)(SetupStore&);
    bool& (*boolean)(SetupStore&);
    double& (*real)(SetupStore&);
    // Defaults (the one matching `type`); for kForced the forced value.
    const char* textDefault;
    std::int64_t intDefault;
    double doubleDefault;
    // Range for integers and doubles; values outside are clamped when read.
    double min;
    double max;

    bool Has(SettingFlag flag) const { return (flags & flag) != 0; }
};

// Every key of the settings file, in file order (panel entries excluded: they are a list).
std::span<const SettingDescriptor> SettingDescriptors();

// The descriptor for a key and id, or nullptr.
const SettingDescriptor* FindSetting(const char* key, int id = -1);

// Applies the range rule of a descriptor to an integer as read from the file.
int ClampSetting(const SettingDescriptor& descriptor, std::int64_t value);
// The same for doubles; a value that is not finite gives the default.
double ClampSetting(const SettingDescriptor& descriptor, double value);

}  // namespace trelvo
