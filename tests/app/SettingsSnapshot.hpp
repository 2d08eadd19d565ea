#pragma once
// Every value of a SetupStore as "key" -> text, through the descriptor table, so tests compare
// whole stores and name the first key that differs.
#include <cstdio>
#include <map>
#include <string>

#include "app/SettingsTable.hpp"
#include "app/SetupStore.hpp"

namespace trelvo::test {

inline std::string SettingName(const SettingDescriptor& d) {
    return d.id < 0 ? std::string(d.key) : std::string(d.key) + "[" + std::to_string(d.id) + "]";
}

inline std::string SettingText(const SettingDescriptor& d, SetupStore& s) {
    switch (d.type) {
        case SettingType::Text: return d.text(s);
        case SettingType::Int: return std::to_string(d.integer(s));
        case SettingType::Bool: return d.boolean(s) ? "1" : "0";
        case SettingType::Double: {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.12g", d.real(s));
            return buffer;
        }
    }
    return {};
}

inline std::map<std::string, std::string> Snapshot(const SetupStore& store) {
    SetupStore copy = store;
    std::map<std::string, std::string> values;
    for (const SettingDescriptor& d : SettingDescriptors()) values[SettingName(d)] = SettingText(d, copy);
    values["(configuredDataDirectory)"] = copy.configuredDataDirectory;
    values["(dpi)"] = std::to_string(copy.dpi);
    for (const auto& [id, text] : copy.panels) values["Panel[" + std::to_string(id) + "]"] = text;
    return values;
}

}  // namespace trelvo::test
