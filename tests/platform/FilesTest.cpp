/*
 * Tests the path and file helpers against a temporary directory: turning device-style names into
 * relative paths, case-insensitive lookup and globbing, sorted depth-first walks, modification
 * times, and atomic rewrites. For the atomic rewrite, FaultyOps passes every call through to the
 * real FileOps but fails one chosen call. It is installed through SetFileOpsForTesting, and
 * OpsGuard restores the default when it goes out of scope. After each injected failure the tests
 * check that the old content is intact and that no temporary file is left behind.
 */
#include "platform/Files.hpp"

#include "support/TestSupport.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace trelvo::platform {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Converts each path to a base-relative string with forward slashes, so expectations do not depend
// on where the temporary directory lives.
std::vector<std::string> Relative(const std::vector<fs::path>& paths, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(fs::relative(p, base).generic_string());
    return out;
}

TEST(FilesTest, MapDeviceNameTurnsBackslashesIntoRelativePaths) {
    // Drive prefixes and leading separators are dropped, doubled backslashes become one separator,
    // a trailing separator is kept ("\\AIP\\" gives "AIP/"), and an empty name stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"\\Maps\\x.qmp", "Maps/x.qmp"},
        {"\\\\AIP\\\\", "AIP/"},
        {"C:\\Data\\Notam\\n.txt", "Data/Notam/n.txt"},
        {"maps.xml", "maps.xml"},
        {"/already/unix", "already/unix"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MapDeviceName(in), out) << in;
}

TEST(FilesTest, ResolveFindsFoldersAndFilesIgnoringCase) {
    TempDir dir;
    fs::create_directories(dir / "aip/charts");
    WriteFileBytes(dir / "aip/charts/LSZH.pdf", "x");

    // Each existing component is matched regardless of case and returned in its on-disk spelling.
    EXPECT_EQ(ResolvePath(dir.path(), "\\AIP\\"), dir / "aip");
    EXPECT_EQ(ResolvePath(dir.path(), "\\AIP\\CHARTS\\lszh.PDF"), dir / "aip/charts/LSZH.pdf");
    // Missing components are kept as given so the result can be used to create a file.
    EXPECT_EQ(ResolvePath(dir.path(), "\\Aip\\New\\File.TXT"), dir / "aip/New/File.TXT");
    // ".." never climbs above the base.
    EXPECT_EQ(ResolvePath(dir.path(), "..\\..\\etc\\passwd"), dir / "etc/passwd");
    // The first ".." returns to the base, the second is clamped there, and "AIP" then resolves to
    // the existing "aip".
    EXPECT_EQ(ResolvePath(dir.path(), "\\aip\\..\\..\\AIP"), dir / "aip");
}

// Needs a case-sensitive file system, because two names that differ only in case are created side
// by side.
TEST(FilesTest, FindEntryPrefersExactMatch) {
    TempDir dir;
    WriteFileBytes(dir / "Maps.xml", "a");
    WriteFileBytes(dir / "maps.xml", "b");
    EXPECT_EQ(FindEntryNoCase(dir.path(), "maps.xml"), dir / "maps.xml");
    EXPECT_EQ(FindEntryNoCase(dir.path(), "Maps.xml"), dir / "Maps.xml");
    // With no exact match, the byte-wise smallest candidate wins: 'M' (0x4D) sorts before 'm'
    // (0x6D).
    EXPECT_EQ(FindEntryNoCase(dir.path(), "MAPS.XML"), dir / "Maps.xml");  // smallest name
    EXPECT_FALSE(FindEntryNoCase(dir.path(), "route.xml"));
    // A missing directory yields an empty result rather than an error.
    EXPECT_FALSE(FindEntryNoCase(dir / "missing", "x"));
}

TEST(FilesTest, GlobMatchesIgnoringCaseSortedRegularFilesOnly) {
    TempDir dir;
    for (const char* name : {"b.TXT", "a.txt", "c.txt.bak", "readme", "x.pts"})
        WriteFileBytes(dir / name, "");
    fs::create_directory(dir / "d.txt");
    // The pattern has to match the whole name, so "c.txt.bak" is excluded, and the directory
    // "d.txt" is skipped because it is not a regular file.
    EXPECT_EQ(Relative(GlobNoCase(dir.path(), "*.txt"), dir.path()),
              (std::vector<std::string>{"a.txt", "b.TXT"}));
    EXPECT_EQ(Relative(GlobNoCase(dir.path(), "?.PTS"), dir.path()), (std::vector<std::string>{"x.pts"}));
    // All five regular files match, but the directory does not.
    EXPECT_EQ(GlobNoCase(dir.path(), "*").size(), 5u);
    EXPECT_TRUE(GlobNoCase(dir / "missing", "*").empty());
}

// Expected order: a directory's own files come first, sorted byte-wise ("B" before "c"), then its
// subdirectories in name order, each walked the same way.
TEST(FilesTest, WalkIsDepthFirstAndSortedByName) {
    TempDir dir;
    fs::create_directories(dir / "b/z");
    fs::create_directories(dir / "a");
    WriteFileBytes(dir / "b/z/1", "");
    WriteFileBytes(dir / "b/2", "");
    WriteFileBytes(dir / "a/3", "");
    WriteFileBytes(dir / "c", "");
    WriteFileBytes(dir / "B", "");
    // Nothing under b/loop may appear, so the link back to the root is not followed.
    fs::create_directory_symlink(dir.path(), dir / "b/loop");
    EXPECT_EQ(Relative(WalkFiles(dir.path()), dir.path()),
              (std::vector<std::string>{"B", "c", "a/3", "b/2", "b/z/1"}));
}

TEST(FilesTest, LastWriteTimeReadsBackWhatWasSet) {
    TempDir dir;
    WriteFileBytes(dir / "f", "x");
    ASSERT_TRUE(SetLastWriteTime(dir / "f", 1700000000));
    EXPECT_EQ(LastWriteTime(dir / "f"), 1700000000);
    EXPECT_FALSE(LastWriteTime(dir / "missing"));
    EXPECT_FALSE(SetLastWriteTime(dir / "missing", 0));
    EXPECT_EQ(ReadFile(dir / "f"), "x");
    EXPECT_FALSE(ReadFile(dir / "missing"));
    // Reading a directory fails just like reading a missing file.
    EXPECT_FALSE(ReadFile(dir.path()));
}

// Forwards to the real calls and fails the chosen one.
class FaultyOps : public FileOps {
public:
    enum class Fault { None, ShortWrite, FailingFsync, FailingRename, FailingDirFsync };
    explicit FaultyOps(Fault fault) : fault_(fault) {}
    int Open(const char* path, int flags, int mode) override {
        const int fd = FileOps::Open(path, flags, mode);
        // Remembers the descriptor opened with O_DIRECTORY, so FailingDirFsync fails only the
        // directory sync and not the file's.
        if (flags & O_DIRECTORY) dirFd_ = fd;
        return fd;
    }
    long Write(int fd, const void* data, unsigned long size) override {
        if (fault_ == Fault::ShortWrite) {
            // The first call lands half the bytes, the next finds the card full.
            if (wrote_) {
                errno = ENOSPC;
                return -1;
            }
            wrote_ = true;
            // Writes only half the bytes, so the writer must loop. The next call then fails, which
            // shows it does.
            return FileOps::Write(fd, data, size / 2);
        }
        return FileOps::Write(fd, data, size);
    }
    int Fsync(int fd) override {
        if (fault_ == Fault::FailingFsync || (fault_ == Fault::FailingDirFsync && fd == dirFd_)) {
            errno = EIO;
            return -1;
        }
        return FileOps::Fsync(fd);
    }
    int Rename(const char* from, const char* to) override {
        if (fault_ == Fault::FailingRename) {
            errno = EXDEV;
            return -1;
        }
        return FileOps::Rename(from, to);
    }

private:
    Fault fault_;
    bool wrote_ = false;
    // Starts at -2 so that it matches neither a real descriptor nor the -1 a failed Open returns.
    int dirFd_ = -2;
};

class OpsGuard {
public:
    // Any FaultyOps passed in must outlive the guard. Declaring the guard after the ops guarantees
    // this.
    explicit OpsGuard(FileOps* ops) { SetFileOpsForTesting(ops); }
    ~OpsGuard() { SetFileOpsForTesting(nullptr); }
};

TEST(FilesTest, AtomicRewriteReplacesContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    WriteFileBytes(dir / "maps.xml", "old");
    ::chmod((dir / "maps.xml").c_str(), 0600);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir / "maps.xml", "new content", &error)) << error;
    EXPECT_EQ(ReadFileBytes(dir / "maps.xml"), "new content");
    EXPECT_EQ(fs::status(dir / "maps.xml").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A single entry shows the temporary file was renamed into place.
    EXPECT_EQ(WalkFiles(dir.path()).size(), 1u);

    // Empty content still creates the file.
    ASSERT_TRUE(WriteFileAtomically(dir / "fresh.xml", "", &error)) << error;
    EXPECT_TRUE(fs::exists(dir / "fresh.xml"));
}

TEST(FilesTest, FailedRewriteKeepsOldFileAndReportsFailure) {
    using Fault = FaultyOps::Fault;
    const std::string old = "<?xml?>\n<Maps>\n</Maps>\n";
    // 100000 bytes is large enough for the short write to leave work undone.
    const std::string big(100000, 'n');
    // The directory-sync fault is left out here and tested on its own below, where only its error
    // report is checked.
    for (const Fault fault : {Fault::ShortWrite, Fault::FailingFsync, Fault::FailingRename}) {
        TempDir dir;
        WriteFileBytes(dir / "maps.xml", old);
        FaultyOps ops(fault);
        OpsGuard guard(&ops);
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(dir / "maps.xml", big, &error)) << static_cast<int>(fault);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(ReadFileBytes(dir / "maps.xml"), old) << static_cast<int>(fault);
        EXPECT_EQ(WalkFiles(dir.path()).size(), 1u) << "temporary file left behind";
    }
}

TEST(FilesTest, FailedDirectorySyncIsReported) {
    TempDir dir;
    FaultyOps ops(FaultyOps::Fault::FailingDirFsync);
    OpsGuard guard(&ops);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "f", "x", &error));
    // The error text has to name the directory so that this failure can be told apart from a file
    // failure.
    EXPECT_NE(error.find("directory"), std::string::npos) << error;
}

TEST(FilesTest, AtomicFileWithoutCommitRemovesTemporaryFile) {
    TempDir dir;
    WriteFileBytes(dir / "route.xml", "old");
    {
        AtomicFile file;
        ASSERT_TRUE(file.Open(dir / "route.xml"));
        ASSERT_TRUE(file.Write("half"));
        // Two entries show that the temporary file sits beside the target until it is committed.
        EXPECT_EQ(WalkFiles(dir.path()).size(), 2u);
    }
    EXPECT_EQ(ReadFileBytes(dir / "route.xml"), "old");
    EXPECT_EQ(WalkFiles(dir.path()).size(), 1u);

    AtomicFile file;
    // After a failed Open, both Write and Commit also refuse.
    EXPECT_FALSE(file.Open(dir / "missing-dir/route.xml"));
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.Commit());
}

TEST(FilesTest, AtomicRewriteThroughLinkKeepsLink) {
    TempDir dir;
    WriteFileBytes(dir / "real.xml", "old");
    fs::create_symlink("real.xml", dir / "link.xml");
    // The link's target is rewritten while the link itself stays a link.
    ASSERT_TRUE(WriteFileAtomically(dir / "link.xml", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_EQ(ReadFileBytes(dir / "real.xml"), "new");
}

}  // namespace
}  // namespace trelvo::platform
