/*
 * Implements the file-backed byte source and the fixed-length text helpers. The file's size is
 * found once at Open by seeking to its end, and each read seeks to its offset first; the text
 * helpers convert between Latin-1 fields and UTF-8.
 */
#include "charts/ByteIo.hpp"

#include "platform/Text.hpp"

namespace trelvo {

FileSource::~FileSource() {
    if (file_) std::fclose(file_);
}

bool FileSource::Open(const std::filesystem::path& path) {
    // Any file held before is closed, so one source can be reopened on another file.
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file_);
    if (end < 0) return false;
    size_ = uint64_t(end);
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* out, size_t n) {
    // Bounds are checked without forming offset + n: offset 10 with n 5 on a 12-byte file fails
    // because 5 > 2.
    if (!file_ || offset > size_ || n > size_ - offset) return false;
    if (std::fseek(file_, long(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, n, file_) == n;
}

std::string GetFixedText(const uint8_t* p, size_t length) {
    size_t n = length;
    // Text ends at the first NUL; blanks at the end are padding.
    for (size_t i = 0; i < length; ++i)
        if (p[i] == 0) {
            n = i;
            break;
        }
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t')) --n;
    return platform::Latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

void PutFixedText(uint8_t* p, size_t length, std::string_view utf8) {
    const std::string latin1 = platform::Utf8ToLatin1(utf8);
    for (size_t i = 0; i < length; ++i) p[i] = i < latin1.size() ? uint8_t(latin1[i]) : uint8_t(' ');
}

}  // namespace trelvo
