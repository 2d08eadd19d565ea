#pragma once
// PNG files read back into bitmaps (written frames, for tests and tools that look at them).
#include "platform/Bitmap.hpp"

#include <filesystem>
#include <optional>

namespace trelvo::platform {

// nullopt (and a log line) when the file cannot be read as a PNG image.
std::optional<Bitmap> LoadPng(const std::filesystem::path& file);

}  // namespace trelvo::platform
