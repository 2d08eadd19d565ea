/*
 * Test helpers: a TempDir makes a fresh directory under the system temp folder and deletes it with
 * all its contents when destroyed, path builders join a relative name onto the test-data or source
 * root fixed at build time, and two functions read or write whole files as raw bytes.
 */
#include "TestSupport.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace trelvo::test {

TempDir::TempDir() {
    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern then names the created
    // directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "trelvo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps remove_all from throwing inside the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TestData(const std::string& relative) {
    return std::filesystem::path(TRELVO_TEST_DATA) / relative;
}

std::filesystem::path SourcePath(const std::string& relative) {
    return std::filesystem::path(TRELVO_SOURCE_DIR) / relative;
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    // Any existing content is replaced; an open failure is not reported.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace trelvo::test
