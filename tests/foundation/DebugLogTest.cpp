/*
 * Tests DebugLog, the single log reached through DebugLog::Log(), against a manual clock and a
 * temporary program directory. The fixture swaps both in before each test and restores them
 * afterwards. StartRun mimics a new program start by setting the program directory and resetting
 * the log, so the next message creates a fresh file. Each test reads the file back as CR LF lines
 * and checks one behaviour: the line prefix and the two opening lines, rotation past a size limit,
 * closing and reopening, the line written at process exit, cutting of long messages, whole lines
 * from two threads, the file name taken from the executable, or a missing directory.
 */
#include "foundation/DebugLog.hpp"

#include "platform/Clock.hpp"
#include "platform/ProgramDirectory.hpp"
#include "support/TestSupport.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace trelvo {
namespace {

// Splits only on CR LF. A last piece without CR LF gets a "<no line end>" marker so it fails any
// comparison. A trailing CR LF adds no empty line, and empty text gives no lines.
std::vector<std::string> SplitCrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// "hh:mm:ss(counter),thr 0xXXXXXXXX : " in front of every message.
bool HasLinePrefix(const std::string& line) {
    // Reaching the end of the line counts as a failed digit, so a short line fails instead of
    // being read past its end.
    auto digits = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i)
            if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
        return true;
    };
    // Each indexed character comes after digits that have already passed, so the index is at most
    // line.size(), where std::string yields the null character.
    if (!digits(0, 2) || line[2] != ':' || !digits(3, 2) || line[5] != ':' || !digits(6, 2) || line[8] != '(')
        return false;
    size_t i = 9;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    // The counter in parentheses needs at least one digit.
    if (i == 9 || line.compare(i, 8, "),thr 0x") != 0) return false;
    i += 8;
    // The thread id must be exactly eight hex digits, uppercase only, followed by " : ".
    for (size_t end = i + 8; i < end; ++i)
        if (i >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[i])) || std::islower(line[i])) return false;
    return line.compare(i, 3, " : ") == 0;
}

// The text after the "time,thr id : " prefix of a line.
std::string MessageOf(const std::string& line) {
    // Splits at the first " : ". The time and thread id contain none, so this is the end of the
    // prefix. A line without it is returned whole.
    const size_t at = line.find(" : ");
    return at == std::string::npos ? line : line.substr(at + 3);
}

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = platform::ProgramDirectory();
        previousExe_ = platform::ExecutableName();
        // 2026-12-13 12:34:56.789 UTC, local time two hours ahead.
        clock_.SetUtc(platform::MillisecondsFromCivil({2026, 12, 13, 12, 34, 56, 789}));
        clock_.SetLocalOffset(7200);
        // A local offset of 7200 seconds shows local time two hours after UTC, so the log shows
        // 14:34. The advance of 5 makes the header time end in :794 instead of :789.
        clock_.Advance(5);
        // The previous clock is kept for TearDown. StartRun comes after the swap so that the new
        // log's opening lines use the manual time.
        previousClock_ = platform::SetClock(&clock_);
        StartRun("trelvo");
    }
    void TearDown() override {
        DebugLog::Log().ResetForTesting();
        platform::SetProgramDirectory(previousDir_, previousExe_);
        platform::SetClock(previousClock_);
    }
    // What a new start of the program does: a fresh log in the program directory.
    void StartRun(const std::string& executable, const std::filesystem::path& dir = {}) {
        // An empty dir selects the fixture's temporary directory. The reset makes the log take up
        // the new directory and executable name with its next message.
        platform::SetProgramDirectory(dir.empty() ? dir_.path() : dir, executable);
        DebugLog::Log().ResetForTesting();
    }
    std::string Contents() { return test::ReadFileBytes(DebugLog::Log().FileName()); }

    test::TempDir dir_;
    platform::ManualClock clock_;

private:
    std::filesystem::path previousDir_;
    std::string previousExe_;
    platform::Clock* previousClock_ = nullptr;
};

TEST_F(DebugLogTest, LinesFollowTheLayout) {
    DebugLog::Log().Format("Open: %s %d", "maps.xml", 3);
    const auto lines = SplitCrLfLines(Contents());
    ASSERT_EQ(lines.size(), 3u);
    const std::string prefix = "14:34:56(5000),thr 0x";
    EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
    EXPECT_EQ(MessageOf(lines[0]), "=============================================");
    char header[200];
    std::snprintf(header, sizeof header,
                  "Log is started on 13.12.2026, at 14:34:56:794, executable: trelvo (ProcID: 0x%08x), "
                  "compile time : ",
                  static_cast<unsigned>(::getpid()));
    // Only the start of the header is compared, because the text after "compile time : " depends
    // on the build.
    EXPECT_EQ(MessageOf(lines[1]).substr(0, std::strlen(header)), header);
    EXPECT_TRUE(HasLinePrefix(lines[2])) << lines[2];
    EXPECT_EQ(lines[2].substr(0, prefix.size()), prefix);
    EXPECT_EQ(MessageOf(lines[2]), "Open: maps.xml 3");
}

TEST_F(DebugLogTest, SecondStartLeavesOnlyTheSecondRunsLog) {
    // The first run writes a long message and closes its log. The second start must replace that
    // file instead of appending, so neither the message nor its "Log finished" line remains.
    DebugLog::Log().Format("first run %s", std::string(3000, 'x').c_str());
    DebugLog::Log().Close();
    StartRun("trelvo");
    DebugLog::Log().Format("second run");
    const std::string text = Contents();
    EXPECT_EQ(text.find("first run"), std::string::npos);
    EXPECT_EQ(text.find("Log finished"), std::string::npos);
    const auto lines = SplitCrLfLines(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(MessageOf(lines[2]), "second run");
}

TEST_F(DebugLogTest, PastTheLimitTheFileIsRotatedOnceAndTheLogGoesOn) {
    DebugLog& log = DebugLog::Log();
    // A 4096-byte limit lets a few dozen lines trigger rotation. The old file's name adds ".old"
    // before the extension.
    log.SetSizeLimitForTesting(4096);
    const std::string oldFile = log.OldFileName();
    EXPECT_EQ(std::filesystem::path(oldFile).filename(), "trelvo_log.old.txt");
    // Three times the limit: the old file keeps only the part before the last rotation.
    for (int i = 0; i < 120; ++i) log.Format("line %03d %s", i, std::string(60, 'x').c_str());
    // Each line is roughly 100 bytes with its prefix, so 120 lines come to about 12000 bytes.
    const std::string current = Contents();
    const std::string old = test::ReadFileBytes(oldFile);
    // 1024 is the longest line the log writes. Both files stay below the limit plus one line, and
    // the old file holds at least the limit, so rotation happens at the first write past the
    // limit.
    EXPECT_LT(current.size(), 4096u + 1024u);
    EXPECT_GE(old.size(), 4096u);
    EXPECT_LT(old.size(), 4096u + 1024u);
    EXPECT_NE(current.find("line 119"), std::string::npos);
    EXPECT_NE(current.find("Log continued: the file reached 4096 bytes, earlier lines are in "), std::string::npos);
    EXPECT_EQ(old.find("line 000"), std::string::npos);  // dropped with the part before
    // No line is lost between the two files: the last line of the old part is followed by the
    // first of the new.
    const auto lastOld = MessageOf(SplitCrLfLines(old).back());
    ASSERT_EQ(lastOld.substr(0, 5), "line ");
    const int next = std::stoi(lastOld.substr(5, 3)) + 1;
    char expected[16];
    std::snprintf(expected, sizeof expected, "line %03d", next);
    EXPECT_NE(current.find(expected), std::string::npos);
    // Checks every line of the current file, including the continuation note, for the normal
    // prefix.
    for (const auto& line : SplitCrLfLines(current)) EXPECT_TRUE(HasLinePrefix(line)) << line;
    // Only the two files exist.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        files += entry.path().filename().string().rfind("trelvo_log", 0) == 0;
    EXPECT_EQ(files, 2);
}

TEST_F(DebugLogTest, CloseThenReopenContinuesTheSameFile) {
    DebugLog::Log().Format("before");
    DebugLog::Log().Close();
    // After Close, the next message appends to the same file. No separator or header is written
    // again, so there are five lines: two opening lines, "before", "Log finished" and "after".
    DebugLog::Log().Format("after");
    std::vector<std::string> messages;
    for (const auto& line : SplitCrLfLines(Contents())) messages.push_back(MessageOf(line));
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[2], "before");
    EXPECT_EQ(messages[3], "Log finished");
    EXPECT_EQ(messages[4], "after");
}

TEST_F(DebugLogTest, ProcessExitFinishesTheLog) {
    const std::filesystem::path childDir = dir_ / "child";
    std::filesystem::create_directory(childDir);
    // The child gets a copy of the log state. std::exit, unlike _exit, runs atexit handlers and
    // static destructors, and since the child never calls Close, the expected "Log finished" line
    // must come from there.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        platform::SetClock(nullptr);
        StartRun("trelvo", childDir);
        DebugLog::Log().Format("last words");
        std::exit(0);
    }
    int status = 0;
    // Waiting for the child ends its writing before the file is read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const auto lines = SplitCrLfLines(test::ReadFileBytes(childDir / "trelvo_log.txt"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(MessageOf(lines[2]), "last words");
    EXPECT_EQ(MessageOf(lines[3]), "Log finished");
}

TEST_F(DebugLogTest, LongMessageIsCutButKeepsItsLineEnd) {
    // A 2000-character message does not fit. The line is cut to 1024 bytes, counting prefix and CR
    // LF, instead of being dropped, and the next message still starts a line of its own.
    DebugLog::Log().Format("%s", std::string(2000, 'm').c_str());
    DebugLog::Log().Format("next");
    const std::string text = Contents();
    const auto lines = SplitCrLfLines(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].size() + 2, 1024u);  // 1024 characters including CR LF
    const std::string cut = MessageOf(lines[2]);
    // More than 900 message characters must remain after the prefix of about 30 characters.
    EXPECT_GT(cut.size(), 900u);
    EXPECT_EQ(cut, std::string(cut.size(), 'm'));
    EXPECT_EQ(MessageOf(lines[3]), "next");
}

TEST_F(DebugLogTest, TwoThreadsWriteCompleteLines) {
    constexpr int kLines = 300;
    // Both threads write 300 lines of 400 equal characters. Text mixed inside a line would break
    // the prefix check or add a third distinct message.
    auto writer = [](char fill) {
        const std::string message(400, fill);
        for (int i = 0; i < kLines; ++i) DebugLog::Log().Format("%s", message.c_str());
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    std::map<std::string, int> counts;
    const auto lines = SplitCrLfLines(Contents());
    // Two opening lines plus every message, none lost or merged.
    ASSERT_EQ(lines.size(), 2u + 2 * kLines);
    for (size_t i = 2; i < lines.size(); ++i) {
        ASSERT_TRUE(HasLinePrefix(lines[i])) << lines[i].substr(0, 80);
        ++counts[MessageOf(lines[i])];
    }
    EXPECT_EQ(counts[std::string(400, 'a')], kLines);
    EXPECT_EQ(counts[std::string(400, 'b')], kLines);
    EXPECT_EQ(counts.size(), 2u);
}

TEST_F(DebugLogTest, FileNameReplacesOnlyTheExtensionOfTheProgramName) {
    // The dots in this directory name check that only the executable's extension is replaced,
    // never a dot in the path.
    const std::filesystem::path dotted = dir_ / "v1.2.data";
    std::filesystem::create_directory(dotted);
    // The executable's directories are dropped, and the log lands in the program directory. Only
    // the last extension is replaced, and a name without one just gets "_log.txt" appended.
    const std::pair<std::string, std::string> cases[] = {
        {"trelvo", "trelvo_log.txt"},
        {"trelvo.exe", "trelvo_log.txt"},
        {"Trelvo.v2.exe", "Trelvo.v2_log.txt"},
        {"/opt/trelvo-1.0/bin/trelvo", "trelvo_log.txt"},
    };
    for (const auto& [exe, name] : cases) {
        StartRun(exe, dotted);
        DebugLog::Log().Format("x");
        EXPECT_EQ(DebugLog::Log().FileName(), (dotted / name).string()) << exe;
        EXPECT_TRUE(std::filesystem::exists(dotted / name)) << exe;
    }
}

TEST_F(DebugLogTest, LastErrorCarriesTheSystemText) {
    // Three calls: an explicit code, then errno through the default argument, then a code with no
    // system text. Known codes print in 8-digit hex with the system message, and the unknown code
    // prints in decimal.
    DebugLog::Log().LogLastError(ENOENT);
    errno = EACCES;
    DebugLog::Log().LogLastError();
    DebugLog::Log().LogLastError(99999);
    const auto lines = SplitCrLfLines(Contents());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(MessageOf(lines[2]), "GetLastError returned : 0x00000002: No such file or directory)");
    EXPECT_EQ(MessageOf(lines[3]), "GetLastError returned : 0x0000000d: Permission denied)");
    EXPECT_EQ(MessageOf(lines[4]), "GetLastError returned : 99999 (no further information)");
}

TEST_F(DebugLogTest, UncreatableLogDropsMessagesQuietly) {
    // The missing directory is not created, and the message is dropped. Once the directory exists,
    // the next message opens the log with its opening lines and holds only "kept".
    StartRun("trelvo", dir_ / "missing");
    DebugLog::Log().Format("dropped");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
    std::filesystem::create_directory(dir_ / "missing");
    DebugLog::Log().Format("kept");
    const auto lines = SplitCrLfLines(Contents());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(MessageOf(lines[2]), "kept");
}

}  // namespace
}  // namespace trelvo
