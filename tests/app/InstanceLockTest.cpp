/*
 * Tests a lock on one directory that lets only one holder at a time use it. Acquire reports
 * success, Held tells whether the lock is owned, and Message gives the refusal reason. A second
 * holder is refused, whether another object in the same process or a forked process. The lock ends
 * on Release or when its owner is destroyed; different directories don't block each other, and a
 * missing directory fails with a message.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.hpp"
#include "app/InstanceLock.hpp"

namespace trelvo {
namespace {

using test::TempDir;

TEST(InstanceLock, SecondLockOnTheSameDirectoryIsRefusedUntilReleased) {
    TempDir dir;
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(dir.path())) << first.Message();
    EXPECT_TRUE(first.Held());

    // Same process, its own open of the lock file: refused like a second program.
    InstanceLock second;
    EXPECT_FALSE(second.Acquire(dir.path()));
    EXPECT_FALSE(second.Held());
    EXPECT_NE(second.Message().find("already running"), std::string::npos) << second.Message();
    EXPECT_NE(second.Message().find(dir.path().string()), std::string::npos) << second.Message();
    // The first lock is held by this very process, so the refusal names the test's own pid.
    EXPECT_NE(second.Message().find(std::to_string(::getpid())), std::string::npos) << second.Message();

    first.Release();
    EXPECT_TRUE(second.Acquire(dir.path())) << second.Message();
}

TEST(InstanceLock, LockEndsWithItsOwner) {
    TempDir dir;
    {
        InstanceLock scoped;
        ASSERT_TRUE(scoped.Acquire(dir.path()));
    }
    InstanceLock next;
    EXPECT_TRUE(next.Acquire(dir.path())) << next.Message();
}

TEST(InstanceLock, DifferentDirectoriesDoNotCollide) {
    TempDir a;
    TempDir b;
    InstanceLock lockA;
    InstanceLock lockB;
    EXPECT_TRUE(lockA.Acquire(a.path()));
    EXPECT_TRUE(lockB.Acquire(b.path()));
}

TEST(InstanceLock, AnotherProcessIsRefusedWhileTheFirstRuns) {
    TempDir dir;
    InstanceLock first;
    ASSERT_TRUE(first.Acquire(dir.path()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock other;
        ::_exit(other.Acquire(dir.path()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a second process took the lock";
}

TEST(InstanceLock, MissingDirectoryIsReported) {
    TempDir dir;
    InstanceLock lock;
    EXPECT_FALSE(lock.Acquire(dir / "missing"));
    EXPECT_FALSE(lock.Message().empty());
}

}  // namespace
}  // namespace trelvo
