#pragma once
// What the database loaders must tell the pilot while the program starts: a progress line in
// the start-up window and, rarely, a message box. The loaders live below the application, so
// they take this small interface; the application wires it to the start-up window and to
// ShowMessage (caption "Trelvo").
#include <string_view>

namespace trelvo {

class LoadFeedback {
public:
    enum class Icon { Exclamation, Warning };

    virtual ~LoadFeedback() = default;
    // Replaces the progress text of the start-up window.
    virtual void Progress(std::string_view text) = 0;
    // A message box with the caption "Trelvo" and an OK key.
    virtual void Message(std::string_view text, Icon icon) = 0;
};

// For callers without a start-up window (tools, tests that do not look).
class SilentLoadFeedback final : public LoadFeedback {
public:
    void Progress(std::string_view) override {}
    void Message(std::string_view, Icon) override {}
};

}  // namespace trelvo
