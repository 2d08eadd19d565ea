#pragma once
// How the load pipeline talks to the pilot while it runs: the stage texts of the start-up
// window, progress of long loads, and messages. The program wires it to the start-up window and
// ShowMessage; tests record it.
#include <string>
#include <vector>

namespace trelvo {

class StartupReporter {
public:
    virtual ~StartupReporter() = default;
    // A new stage: its text replaces the progress line of the start-up window.
    virtual void Stage(const std::string& text) = 0;
    // Progress within a stage (the airspace loader counts its files).
    virtual void Progress(const std::string& text) { Stage(text); }
    // A notice for the pilot (caption "Trelvo", OK, exclamation icon).
    virtual void Notice(const std::string& text) = 0;
};

class RecordingStartupReporter final : public StartupReporter {
public:
    void Stage(const std::string& text) override { stages.push_back(text); }
    void Progress(const std::string& text) override { progress.push_back(text); }
    void Notice(const std::string& text) override { notices.push_back(text); }
    std::vector<std::string> stages;
    std::vector<std::string> progress;
    std::vector<std::string> notices;
};

}  // namespace trelvo
