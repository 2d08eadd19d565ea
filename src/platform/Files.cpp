/*
 * Implements the file services on POSIX calls and std::filesystem: device-name mapping,
 * case-insensitive lookup, sorted walks, file times, whole and ranged reads, record appends and
 * the atomic rewrite. Names go through MapDeviceName, are split into components, and each
 * component is matched with FindEntryNoCase. Writes that must survive failure go through Ops(),
 * the real FileOps unless SetFileOpsForTesting installed another; AtomicFile writes a temporary
 * beside the target, then fsyncs, renames and fsyncs the directory in that order. Its suffix
 * format must stay in step with RemoveStaleTemporaries.
 */
#include "platform/Files.hpp"

#include "platform/Text.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace trelvo::platform {

namespace {

FileOps& RealOps() {
    static FileOps ops;
    return ops;
}

std::atomic<FileOps*> g_ops{nullptr};

// Loaded on every call, so a swapped FileOps takes effect at the next operation.
FileOps& Ops() {
    FileOps* ops = g_ops.load();
    return ops != nullptr ? *ops : RealOps();
}

std::vector<std::string> SplitComponents(std::string_view mapped) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Using <= lets the text after the last '/' form a component; empty parts from "a//b" or a
    // trailing '/' are skipped.
    while (start <= mapped.size()) {
        size_t end = mapped.find('/', start);
        if (end == std::string_view::npos) end = mapped.size();
        const std::string_view part = mapped.substr(start, end - start);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            // Example: "a/../../b" yields just ["b"], since the second ".." finds the list empty.
            if (!parts.empty()) parts.pop_back();  // never above base
        } else {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return parts;
}

bool MatchNoCase(std::string_view pattern, std::string_view name) {
    // Iterative '*' matcher with one backtrack point; '?' matches any one character.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    while (n < name.size()) {
        // A '*' records where it stood; on a later mismatch the star absorbs one more name
        // character and matching restarts after it. Example "*.qmp" against "X.QMP": 'X' fails
        // against '.', the star takes it, then ".QMP" matches. Case folding is ASCII only.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void WalkInto(const fs::path& dir, std::vector<fs::path>& out) {
    std::error_code ec;
    std::vector<fs::path> files, dirs;
    // Any iteration error ends the listing quietly; the walk returns what it gathered.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        std::error_code typeEc;
        // Directory links are not followed: a link loop must not make the walk endless.
        if (entry.is_directory(typeEc) && !entry.is_symlink(typeEc)) {
            dirs.push_back(entry.path());
        } else if (entry.is_regular_file(typeEc)) {
            files.push_back(entry.path());
        }
    }
    auto byName = [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    };
    std::sort(files.begin(), files.end(), byName);
    std::sort(dirs.begin(), dirs.end(), byName);
    // A directory's own files come before everything in its subdirectories.
    out.insert(out.end(), files.begin(), files.end());
    for (const auto& sub : dirs) WalkInto(sub, out);
}

std::string ErrnoText(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

std::string MapDeviceName(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    // A drive letter is stripped only when the first character is an ASCII letter and the second a
    // colon.
    if (out.size() >= 2 && out[1] == ':' &&
        ((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z')))
        out.erase(0, 2);
    // Collapse repeated separators and drop the leading one.
    std::string collapsed;
    collapsed.reserve(out.size());
    for (const char c : out) {
        // Example "C:\\Maps\\\\x.qmp": slashes become "/Maps//x.qmp" after the drive is removed,
        // the leading and doubled separators are dropped, giving "Maps/x.qmp". A trailing
        // separator stays.
        if (c == '/' && (collapsed.empty() || collapsed.back() == '/')) continue;
        collapsed += c;
    }
    return collapsed;
}

fs::path ResolvePath(const fs::path& base, std::string_view deviceName) {
    fs::path current = base;
    bool exists = true;
    for (const auto& part : SplitComponents(MapDeviceName(deviceName))) {
        // Once one component is missing, nothing below it can exist, so later components are
        // appended as given without listing directories.
        if (exists) {
            if (auto found = FindEntryNoCase(current, part)) {
                current = *found;
                continue;
            }
            exists = false;
        }
        current /= part;
    }
    return current;
}

std::optional<fs::path> FindEntryNoCase(const fs::path& dir, std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return std::nullopt;
    std::error_code ec;
    const fs::path exact = dir / std::string(name);
    // symlink_status makes a dangling link count as an exact match instead of falling through to
    // the scan.
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    std::optional<fs::path> best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entryName = it->path().filename().string();
        if (!EqualsNoCase(entryName, name)) continue;
        // Two entries that differ only in case: take the smallest name, so the choice is stable.
        if (!best || entryName < best->filename().string()) best = it->path();
    }
    return best;
}

std::vector<fs::path> GlobNoCase(const fs::path& dir, std::string_view pattern) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // Directories and other non-regular entries never match, whatever their names.
        if (!it->is_regular_file(typeEc)) continue;
        if (MatchNoCase(pattern, it->path().filename().string())) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return out;
}

std::vector<fs::path> WalkFiles(const fs::path& root) {
    std::vector<fs::path> out;
    WalkInto(root, out);
    return out;
}

std::optional<int64_t> LastWriteTime(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    // Whole seconds only; the nanosecond part is dropped.
    return static_cast<int64_t>(st.st_mtim.tv_sec);
}

bool SetLastWriteTime(const fs::path& file, int64_t secondsSinceEpoch) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; only the modification time is set, following
    // symlinks since flags are 0.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(secondsSinceEpoch);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

std::optional<std::string> ReadFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    // Opening at the end lets tellg report the current size for the single read below.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // One read of the size the file has now: growing the text as it comes copies it again and
    // again, and each larger copy is fresh memory to fault in, so big files took far longer per
    // byte than small ones. What a growing file (or one that tells no size) adds is appended.
    std::string bytes;
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), size);
        // gcount trims the buffer if the file shrank since tellg; a short read also sets eof, so
        // the append below is skipped.
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    // Only reached with a good stream, which means the full size was read and more may follow.
    if (in.good()) bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Thin wrappers returning the raw result with errno set by the call; fchmod, stat, ftruncate and
// ReadFileRange call the system directly.
int FileOps::Open(const char* path, int flags, int mode) { return ::open(path, flags, mode); }
long FileOps::Write(int fd, const void* data, unsigned long size) { return ::write(fd, data, size); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::Unlink(const char* path) { return ::unlink(path); }

FileOps* SetFileOpsForTesting(FileOps* ops) { return g_ops.exchange(ops); }

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open(const fs::path& target, bool ownerOnly) {
    // Abort drops any previous temporary but marks the file failed, so the state is reset after
    // it.
    Abort();
    failed_ = false;
    error_.clear();
    target_ = target;
    // Rewriting through a link replaces the file it points to, not the link.
    std::error_code ec;
    if (fs::is_symlink(target_, ec)) {
        // weakly_canonical resolves the whole link chain so the rename replaces the final file and
        // the link survives.
        const fs::path resolved = fs::weakly_canonical(target_, ec);
        if (!ec) target_ = resolved;
    }
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        // Each half is masked to 16 bits and printed as four hex digits, so the suffix is always
        // ".tmp-" and eight hex digits, the exact shape RemoveStaleTemporaries looks for.
        std::snprintf(suffix, sizeof suffix, ".tmp-%04x%04x", (random() ^ counter++) & 0xFFFF,
                      static_cast<unsigned>(::getpid()) & 0xFFFF);
        temp_ = target_;
        temp_ += suffix;
        // O_EXCL never reuses a leftover file; EEXIST retries with a new suffix up to 16 times,
        // and any other error stops at once.
        fd_ = Ops().Open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0644);
        if (fd_ >= 0) {
            // The new version keeps the permissions of the file it replaces.
            struct stat st {};
            // When the target does not exist yet, the file keeps 0644 less the umask.
            if (ownerOnly)
                ::fchmod(fd_, 0600);  // the umask may only remove bits; make it exact
            else if (::stat(target_.c_str(), &st) == 0)
                ::fchmod(fd_, st.st_mode & 07777);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error_ = ErrnoText("cannot create temporary file", errno);
    temp_.clear();
    failed_ = true;
    return false;
}

bool AtomicFile::Write(std::string_view bytes) {
    // Failure is sticky: after any error, Write and Commit refuse until Open is called again.
    if (fd_ < 0 || failed_) {
        if (error_.empty()) error_ = "file not open";
        failed_ = true;
        return false;
    }
    while (!bytes.empty()) {
        const long n = Ops().Write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write is treated as an error so the loop cannot spin forever.
        if (n <= 0) {
            error_ = n == 0 ? std::string("write: no progress") : ErrnoText("write", errno);
            failed_ = true;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0 || failed_) {
        if (error_.empty()) error_ = "file not open";
        Abort();
        return false;
    }
    // The data must be on storage before the rename, or a power loss could leave the target name
    // pointing at an empty file.
    if (Ops().Fsync(fd_) != 0) {
        error_ = ErrnoText("fsync", errno);
        Abort();
        return false;
    }
    const int fd = fd_;
    // Cleared before Close so Abort does not close the descriptor a second time when Close fails.
    fd_ = -1;
    if (Ops().Close(fd) != 0) {
        error_ = ErrnoText("close", errno);
        Abort();
        return false;
    }
    if (Ops().Rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = ErrnoText("rename", errno);
        Abort();
        return false;
    }
    // From here the new content is in place; a false return after this means only that its
    // durability is not confirmed, and the temporary name is no longer unlinked.
    temp_.clear();
    // The rename is durable only once the directory entry is on storage.
    fs::path dir = target_.parent_path();
    if (dir.empty()) dir = ".";
    const int dirFd = Ops().Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0) {
        error_ = ErrnoText("open directory", errno);
        failed_ = true;
        return false;
    }
    const int syncResult = Ops().Fsync(dirFd);
    // Saved before Close, which may overwrite errno.
    const int syncErrno = errno;
    Ops().Close(dirFd);
    // Some file systems cannot sync a directory at all; that is not a failed write.
    if (syncResult != 0 && syncErrno != EINVAL) {
        error_ = ErrnoText("fsync directory", syncErrno);
        failed_ = true;
        return false;
    }
    return true;
}

void AtomicFile::Abort() {
    if (fd_ >= 0) {
        Ops().Close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        Ops().Unlink(temp_.c_str());
        temp_.clear();
    }
    // Also set after a successful Commit when the destructor runs, which has nothing else left to
    // do.
    failed_ = true;
}

int RemoveStaleTemporaries(const fs::path& target) {
    const std::string prefix = target.filename().string() + ".tmp-";
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only "target.tmp-" followed by exactly eight hex digits qualifies, so other files
        // sharing the prefix are left alone.
        if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
            continue;
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        std::error_code removeEc;
        if (fs::remove(it->path(), removeEc)) ++removed;
    }
    return removed;
}

bool WriteFileAtomically(const fs::path& target, std::string_view bytes, std::string* error) {
    AtomicFile file;
    // Short-circuits, so Error holds the message of the first step that failed.
    const bool ok = file.Open(target) && file.Write(bytes) && file.Commit();
    if (!ok && error != nullptr) *error = file.Error();
    return ok;
}

bool AppendToFile(const fs::path& file, std::string_view bytes, std::string* error) {
    auto fail = [&](const char* what, int code) {
        if (error != nullptr) *error = ErrnoText(what, code);
        return false;
    };
    const int fd = Ops().Open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot open", errno);
    struct stat st {};
    // The size before writing is the point the file is cut back to after a short write; if fstat
    // fails, no cut is made.
    const bool sized = ::fstat(fd, &st) == 0;
    size_t done = 0;
    int code = 0;
    while (done < bytes.size()) {
        const long n = Ops().Write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes is reported as ENOSPC.
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (done < bytes.size()) {
        // Nothing of this record stays: the next append starts on a clean line.
        if (sized && done > 0 && ::ftruncate(fd, st.st_size) != 0) {
            // The old end could not be restored; the reader skips the broken line.
        }
        Ops().Close(fd);
        return fail("cannot write", code);
    }
    if (Ops().Fsync(fd) != 0) {
        // Saved before Close, which may change errno.
        const int syncError = errno;
        Ops().Close(fd);
        return fail("cannot sync", syncError);
    }
    if (Ops().Close(fd) != 0) return fail("cannot close", errno);
    return true;
}

std::optional<uint64_t> FileSize(const fs::path& file) {
    struct stat st {};
    // stat follows links, so a link to a regular file reports the target's size.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<std::string> ReadFileRange(const fs::path& file, uint64_t offset, size_t length) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
        // pread leaves the file offset alone and reads at an absolute position; EINTR retries the
        // same chunk.
        const ssize_t n = ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // Example: a 100-byte file read at offset 90 for 20 bytes returns 10 bytes; an offset past the
    // end gives an empty string, not nullopt.
    bytes.resize(done);
    return bytes;
}

}  // namespace trelvo::platform
