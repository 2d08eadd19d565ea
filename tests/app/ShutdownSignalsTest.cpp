#include "app/ShutdownSignals.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/ProgramDirectory.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace trelvo {
namespace {

// In a child process (a signal in this multi-threaded test program could reach another
// thread): a signal that comes before the program set its request is handed over when it does;
// a second signal while the "shutdown" hangs ends the process at once by that signal.
TEST(ShutdownSignals, EarlySignalIsHandedOverAndASecondEndsAtOnce) {
    test::TempDir dir;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        ::alarm(60);  // never outlive the test
        platform::SetProgramDirectory(dir.path(), "child");
        DebugLog::Log().ResetForTesting();
        ShutdownSignals signals;
        ::kill(::getpid(), SIGTERM);
        while (signals.Received() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int fd = pipeFds[1];
        signals.SetRequest([fd](int signal) {
            const char c = signal == SIGTERM ? 't' : '?';
            (void)!::write(fd, &c, 1);
        });
        // A shutdown that never finishes.
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(pipeFds[1]);
    char c = 0;
    ASSERT_EQ(::read(pipeFds[0], &c, 1), 1);
    EXPECT_EQ(c, 't');
    ::close(pipeFds[0]);
    ASSERT_EQ(::kill(child, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    const std::string log = test::ReadFileBytes(dir / "child_log.txt");
    EXPECT_NE(log.find("Shutdown: signal 15 received"), std::string::npos) << log;
    EXPECT_NE(log.find("Shutdown: second signal 2, ending at once"), std::string::npos) << log;
}

}  // namespace
}  // namespace trelvo
