/*
 * Chooses the process-wide spawner and implements a POSIX one and a recording one for tests.
 * PosixSpawner starts children with posix_spawnp and an explicit argument vector, then keeps their
 * process ids in children_ under lock_. Each start, and the destructor, first reaps finished
 * children without blocking, so ended processes are collected and the list stays short.
 * OpenDocument turns a path into an absolute one and starts the opener program with it.
 * RecordingSpawner only stores each request and returns the result set by SetResult.
 */
#include "platform/Spawn.hpp"

#include "foundation/DebugLog.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

// The current environment, handed unchanged to every child.
extern char** environ;

namespace trelvo::platform {

namespace {
// Never deleted, so the default spawner outlives every static object that might still call
// CurrentSpawner().
PosixSpawner& DefaultSpawner() {
    static auto* spawner = new PosixSpawner();
    return *spawner;
}
std::atomic<Spawner*> currentSpawner{nullptr};
}  // namespace

Spawner& CurrentSpawner() {
    Spawner* s = currentSpawner.load();
    return s ? *s : DefaultSpawner();
}

// A null previous value is reported as the default spawner's address, so the caller can restore it
// by passing that back.
Spawner* SetSpawner(Spawner* spawner) {
    Spawner* previous = currentSpawner.exchange(spawner);
    return previous ? previous : &DefaultSpawner();
}

PosixSpawner::PosixSpawner(std::string opener) : opener_(std::move(opener)) {}

PosixSpawner::~PosixSpawner() { ReapFinished(); }

// WNOHANG keeps this from blocking. A pid is dropped when waitpid reaped it (r == pid) or when it
// is no longer this process's child (ECHILD). A running child (r == 0) stays in the list.
void PosixSpawner::ReapFinished() {
    std::lock_guard<std::mutex> guard(lock_);
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](int pid) {
                                       int status = 0;
                                       const pid_t r = ::waitpid(pid, &status, WNOHANG);
                                       return r == pid || (r < 0 && errno == ECHILD);
                                   }),
                    children_.end());
}

bool PosixSpawner::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    ReapFinished();
    if (program.empty()) {
        DebugLog::Log().Format("StartProgram: no program given");
        return false;
    }
    // `storage` owns the strings that argv points into, so it must live until posix_spawnp
    // returns. StartProgram("xdg-open", {"/a.pdf"}) produces argv {"xdg-open", "/a.pdf", nullptr}.
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    // The child starts with no blocked signals and default handlers, whatever this thread has.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // SIGPIPE and SIGCHLD are reset to their default handlers in the child, even if this process
    // ignores or handles them.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawnp returns the error number rather than setting errno, which is why rc goes to
    // strerror. The null file actions leave the child with this process's open descriptors.
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        DebugLog::Log().Format("StartProgram: %s: %s", program.c_str(), std::strerror(rc));
        return false;
    }
    // The lock guards only the bookkeeping, so two threads can spawn at once.
    std::lock_guard<std::mutex> guard(lock_);
    children_.push_back(pid);
    lastChild_ = pid;
    return true;
}

bool PosixSpawner::OpenDocument(const std::filesystem::path& document) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(document, ec);
    // An empty path is refused even when absolute() succeeds on it.
    if (ec || document.empty()) {
        DebugLog::Log().Format("OpenDocument: %s: invalid path", document.c_str());
        return false;
    }
    return StartProgram(opener_, {absolute.string()});
}

bool RecordingSpawner::StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back({program, arguments});
    return result_;
}

bool RecordingSpawner::OpenDocument(const std::filesystem::path& document) {
    std::lock_guard<std::mutex> guard(lock_);
    // Always records "open" as the program, whatever opener a PosixSpawner would use.
    requests_.push_back({"open", {document.string()}});
    return result_;
}

std::vector<RecordingSpawner::Request> RecordingSpawner::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void RecordingSpawner::SetResult(bool result) {
    std::lock_guard<std::mutex> guard(lock_);
    result_ = result;
}

}  // namespace trelvo::platform
