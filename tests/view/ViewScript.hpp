// The running view driven in simulated time on the headless loop: a private copy of the demo
// data and a script of steps that see the live view and may push input.
#pragma once

#include "app/Application.hpp"
#include "foundation/DebugLog.hpp"
#include "platform/Clock.hpp"
#include "platform/Window.hpp"
#include "support/TestSupport.hpp"
#include "view/MapView.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trelvo::viewtest {

// A copy of the demo data with some settings replaced.
inline std::filesystem::path DemoCopy(const test::TempDir& dir,
                                      const std::vector<std::pair<std::string, std::string>>& settings = {}) {
    const std::filesystem::path data = dir.path() / "demo";
    std::filesystem::copy(test::SourcePath("data/demo"), data, std::filesystem::copy_options::recursive);
    if (settings.empty()) return data;
    std::string xml = test::ReadFileBytes(data / "TrelvoSetup.xml");
    for (const auto& [key, value] : settings) {
        const std::string open = "<" + key + ">", close = "</" + key + ">";
        const size_t at = xml.find(open);
        if (at == std::string::npos) continue;
        const size_t end = xml.find(close, at);
        xml.replace(at + open.size(), end - at - open.size(), value);
    }
    test::WriteFileBytes(data / "TrelvoSetup.xml", xml);
    return data;
}

// Steps run when the loop is idle at or after their simulated time; the run ends after the
// last one.
struct Step {
    int64_t atMs;
    std::function<void(CMapView&, platform::HeadlessBackend&)> run;
};

// Runs the script to its last step (a run without a duration of its own ends after an hour, so
// a stuck script still ends) and returns the program's exit code.
inline int RunScriptAnyExit(ProgramOptions options, std::vector<Step> steps) {
    options.headless = true;
    if (options.durationSeconds == 0) options.durationSeconds = 3600;
    DebugLog::Log().ResetForTesting();
    CMovingMapApp app(options);
    size_t next = 0;
    int64_t startMs = -1;
    const int code = app.Run([&](CMovingMapApp& a) {
        auto view = std::make_unique<CMapView>(a);
        CMapView* v = view.get();
        auto& backend = dynamic_cast<platform::HeadlessBackend&>(a.Loop()->Backend());
        startMs = platform::CurrentClock().UtcMilliseconds();
        backend.SetIdleHook([&, v] {
            const int64_t now = platform::CurrentClock().UtcMilliseconds() - startMs;
            while (next < steps.size() && steps[next].atMs <= now) {
                SCOPED_TRACE(steps[next].atMs);
                steps[next++].run(*v, backend);
            }
            if (next == steps.size()) a.Loop()->Quit(0);
        });
        return view;
    });
    EXPECT_EQ(next, steps.size());
    return code;
}

// The same, for a script that ends the program cleanly.
inline void RunScript(ProgramOptions options, std::vector<Step> steps) {
    EXPECT_EQ(RunScriptAnyExit(std::move(options), std::move(steps)), 0);
}

}  // namespace trelvo::viewtest
