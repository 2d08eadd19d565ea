// Spawning with argument vectors (no shell) and the memory status with a budget.
#include "platform/MemoryStatus.hpp"
#include "platform/Spawn.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace trelvo::platform {
namespace {

// Returns the child's exit code, or -1 if the wait fails or the child did not exit normally.
int WaitFor(int pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Spawn, ArgumentsReachTheProgramLiterallyWithoutAShell) {
    test::TempDir dir;
    PosixSpawner spawner;
    // Characters a shell would act on are just part of the file name.
    const std::string name = (dir / "a b; touch injected $(id) `x` 'q'").string();
    ASSERT_TRUE(spawner.StartProgram("touch", {name}));
    EXPECT_EQ(WaitFor(spawner.LastChild()), 0);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
    // Exactly one entry shows that no extra file was created by a split argument or by a
    // substitution.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

    // Both an unknown program and an empty name are reported as failures.
    EXPECT_FALSE(spawner.StartProgram("trelvo-no-such-program-xyz", {}));
    EXPECT_FALSE(spawner.StartProgram("", {}));
}

TEST(Spawn, DocumentsAreOpenedByAbsolutePath) {
    test::TempDir dir;
    // "touch" stands in for the desktop's opener: it creates exactly the path it was given.
    PosixSpawner spawner("touch");
    // A leading "-rf" would be taken as options if the opener were given a relative name. The
    // absolute path starts with "/", so it is not.
    const auto document = dir / "-rf chart.pdf";
    ASSERT_TRUE(spawner.OpenDocument(document));
    EXPECT_EQ(WaitFor(spawner.LastChild()), 0);
    EXPECT_TRUE(std::filesystem::exists(document));

    RecordingSpawner recorder;
    Spawner* previous = SetSpawner(&recorder);
    CurrentSpawner().OpenDocument("/cards/AIP/EDQD.pdf");
    CurrentSpawner().StartProgram("/cards/Trelvo/trelvo", {"--data", "/cards"});
    SetSpawner(previous);
    const auto requests = recorder.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Through the recorder, OpenDocument shows up as the program "open" with the document as its
    // only argument.
    EXPECT_EQ(requests[0].program, "open");
    EXPECT_EQ(requests[0].arguments, std::vector<std::string>{"/cards/AIP/EDQD.pdf"});
    EXPECT_EQ(requests[1].arguments, (std::vector<std::string>{"--data", "/cards"}));
}

TEST(MemoryStatus, BudgetLimitsTotalAndAvailable) {
    const MemoryStatus system = SystemMemoryMonitor().Query();
    EXPECT_GT(system.totalBytes, 0u);
    EXPECT_LE(system.availableBytes, system.totalBytes);
    EXPECT_GE(system.loadPercent, 0);
    EXPECT_LE(system.loadPercent, 100);

    // A budget smaller than what this test process already uses leaves nothing available.
    const MemoryStatus tiny = SystemMemoryMonitor(1 << 20).Query();
    EXPECT_EQ(tiny.totalBytes, 1u << 20);
    EXPECT_EQ(tiny.availableBytes, 0u);
    EXPECT_EQ(tiny.loadPercent, 100);

    // A budget above the machine's memory only caps the total. Available can never exceed the real
    // total.
    const MemoryStatus budget = SystemMemoryMonitor(uint64_t{64} << 30).Query();
    EXPECT_LE(budget.totalBytes, uint64_t{64} << 30);
    EXPECT_LE(budget.availableBytes, system.totalBytes);
}

TEST(MemoryStatus, FakeAnswersWhatWasSet) {
    FakeMemoryMonitor fake;
    fake.Set(100, 25);
    // The load is (total - available) * 100 / total, so 100 total with 25 available gives 75.
    EXPECT_EQ(fake.Query().loadPercent, 75);
    // A zero total gives a load of 0 rather than dividing by zero.
    fake.Set(0, 0);
    EXPECT_EQ(fake.Query().loadPercent, 0);
    // Available above total gives a load of 0, not a negative one.
    EXPECT_EQ(MemoryLoadPercent(100, 200), 0);
    MemoryMonitor* previous = SetMemoryMonitor(&fake);
    fake.Set(1000, 900);
    EXPECT_EQ(CurrentMemoryMonitor().Query().availableBytes, 900u);
    SetMemoryMonitor(previous);
    // Restoring the previous monitor means the fake is no longer the current one.
    EXPECT_NE(&CurrentMemoryMonitor(), &fake);
}

}  // namespace
}  // namespace trelvo::platform
