#pragma once
// The first start of an installed program: its program directory is new, so it gets a copy of
// the demo data the installation carries (settings, charts, terrain, waypoints, airspaces, the
// demo track); the pilot replaces them with their own.
#include <filesystem>
#include <string>

namespace trelvo {

// Copies installedData/"demo" into programDirectory; false (reason in `error`) when there is
// nothing to copy or the copy fails. Files already there are kept.
bool SeedProgramDirectory(const std::filesystem::path& programDirectory, const std::filesystem::path& installedData,
                          std::string* error = nullptr);

}  // namespace trelvo
