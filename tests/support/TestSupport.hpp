#pragma once
#include <filesystem>
#include <string>

namespace trelvo::test {

// A directory below the system temp folder that is removed again when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Path of a file below tests/data.
std::filesystem::path TestData(const std::string& relative);
// Path of a file below the source tree (data/demo/...).
std::filesystem::path SourcePath(const std::string& relative);

std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace trelvo::test
