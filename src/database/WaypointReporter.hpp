#pragma once
// What the waypoint database must tell the pilot. The application wires this to its message box
// (caption "Trelvo", OK key, warning icon) and to the stage text of the start-up window; the
// database itself never reaches up to the user interface.
#include <string>

namespace trelvo {

class WaypointReporter {
public:
    virtual ~WaypointReporter() = default;
    // A warning the pilot must acknowledge, e.g. "Cannot load waypoint database\n(...)".
    virtual void ShowMessage(const std::string& text) = 0;
    // A progress text such as "Sort Waypoints ...".
    virtual void Progress(const std::string& text) = 0;
};

// Reports nothing; for tools and tests that do not care.
class SilentWaypointReporter final : public WaypointReporter {
public:
    void ShowMessage(const std::string&) override {}
    void Progress(const std::string&) override {}
};

}  // namespace trelvo
