#pragma once
// A folder of the fuzzing process in the system's temporary folder ($TMPDIR), removed when the
// process ends normally. A static object owns it, so its path is still alive when it is removed
// (an atexit handler registered inside the path's own initialisation would run after the path
// was destroyed, and remove nothing).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace trelvo::fuzz {

class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& kind) {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / ("trelvo-fuzz-" + kind + "-XXXXXX")).string();
        if (ec || ::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace trelvo::fuzz
