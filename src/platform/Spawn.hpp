#pragma once
// Starting other programs and opening documents (PDF charts, web pages). Always an argument
// vector handed to posix_spawnp, never a command line for a shell, so names taken from data
// files cannot turn into commands.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace trelvo::platform {

class Spawner {
public:
    virtual ~Spawner() = default;
    // Starts `program` (looked up in PATH when it has no '/') with the arguments; does not wait.
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Opens a document with the desktop's viewer for it.
    virtual bool OpenDocument(const std::filesystem::path& document) = 0;
};

class PosixSpawner final : public Spawner {
public:
    // `opener` is the program that opens documents (the document path is its one argument).
    explicit PosixSpawner(std::string opener = "xdg-open");
    ~PosixSpawner() override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
    // The path is made absolute first, so a document name starting with '-' cannot be taken
    // for an option of the opener.
    bool OpenDocument(const std::filesystem::path& document) override;
    // Collects children that have ended (called on every start and on destruction).
    void ReapFinished();
    // Process id of the last started child (tests wait for it); 0 before the first.
    int LastChild() const { return lastChild_; }

private:
    std::string opener_;
    std::mutex lock_;
    std::vector<int> children_;
    int lastChild_ = 0;
};

// Records the requests, for tests.
class RecordingSpawner final : public Spawner {
public:
    struct Request {
        std::string program;  // the opener name "open" for OpenDocument
        std::vector<std::string> arguments;
    };
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
    bool OpenDocument(const std::filesystem::path& document) override;
    std::vector<Request> Requests() const;
    void SetResult(bool result);

private:
    mutable std::mutex lock_;
    std::vector<Request> requests_;
    bool result_ = true;
};

// Process-wide spawner: a PosixSpawner unless the program or a test sets another.
Spawner& CurrentSpawner();
// nullptr restores the default. Returns the previous one.
Spawner* SetSpawner(Spawner* spawner);

}  // namespace trelvo::platform
