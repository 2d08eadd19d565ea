#pragma once
// File services: device-style names, case-insensitive lookup (data comes from FAT memory cards
// where "\AIP\" and "aip/" are the same folder), stable directory walks, file times and an
// atomic rewrite so that a full card or a power loss never leaves a half-written file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo::platform {

namespace fs = std::filesystem;

// "\\Maps\\x.qmp" -> "Maps/x.qmp": backslashes become '/', a leading separator is dropped so
// the result can be joined below a data directory. Drive prefixes ("C:") are removed.
std::string MapDeviceName(std::string_view name);

// Joins a device-style name below base and resolves each component case-insensitively
// against what exists. Components that do not exist are kept as given, so the result can be
// used to create a file. Never leaves base through "..".
fs::path ResolvePath(const fs::path& base, std::string_view deviceName);

// The existing entry whose name equals `name` ignoring ASCII case, exact match preferred.
std::optional<fs::path> FindEntryNoCase(const fs::path& dir, std::string_view name);

// Regular files in dir whose names match a '*'/'?' pattern ignoring case, sorted by name.
std::vector<fs::path> GlobNoCase(const fs::path& dir, std::string_view pattern);

// Every regular file below root, depth first, directories and files each sorted by name
// (byte order), so walks are the same on every run and machine.
std::vector<fs::path> WalkFiles(const fs::path& root);

// Last-write time in seconds since the Unix epoch; nullopt when the file does not exist.
std::optional<int64_t> LastWriteTime(const fs::path& file);
bool SetLastWriteTime(const fs::path& file, int64_t secondsSinceEpoch);

// Whole file as bytes; nullopt when it cannot be read.
std::optional<std::string> ReadFile(const fs::path& file);

// The low-level calls behind an atomic rewrite. Tests replace them through
// SetFileOpsForTesting to inject short writes and failing fsync or rename (tests run as root,
// where file modes do not stop writes).
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual int Open(const char* path, int flags, int mode);
    virtual long Write(int fd, const void* data, unsigned long size);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
};
// nullptr restores the real calls. Returns the previous one.
FileOps* SetFileOpsForTesting(FileOps* ops);

// Writes a new version of a file beside it ("name.tmp-XXXX"), then fsyncs the file, renames it
// over the old one and fsyncs the directory. Until Commit succeeds the old file is untouched;
// an AtomicFile destroyed without Commit removes its temporary file.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // ownerOnly: the new file is created readable and writable by the owner only (0600) and
    // stays so, whatever the old file's mode was (files holding secrets).
    bool Open(const fs::path& target, bool ownerOnly = false);
    bool Write(std::string_view bytes);
    bool Commit();
    void Abort();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    fs::path target_;
    fs::path temp_;
    int fd_ = -1;
    bool failed_ = false;
    std::string error_;
};

// Removes the temporary files an interrupted AtomicFile left beside `target` ("name.tmp-"
// and eight hex digits); the caller holds the program's lock, so no save of its own is
// running. Returns how many were removed.
int RemoveStaleTemporaries(const fs::path& target);

// Convenience: the whole content in one atomic rewrite.
bool WriteFileAtomically(const fs::path& target, std::string_view bytes, std::string* error = nullptr);

// Appends bytes at the end of a file (created 0644 when missing) and syncs it to the card, for
// files that grow by records (track files, the flight log): what the file held before is never
// rewritten. A failed or short write is cut back to the old end, so no half record stays.
bool AppendToFile(const fs::path& file, std::string_view bytes, std::string* error = nullptr);

// Size in bytes; nullopt when the file does not exist or is not a regular file.
std::optional<uint64_t> FileSize(const fs::path& file);

// At most `length` bytes from `offset` (fewer at the end of the file); nullopt when the file
// cannot be read.
std::optional<std::string> ReadFileRange(const fs::path& file, uint64_t offset, size_t length);

}  // namespace trelvo::platform
