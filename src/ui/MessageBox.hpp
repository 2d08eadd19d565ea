#pragma once
// The program's own message box: a band across the bottom of the screen with the text above a
// row of soft keys, answered by touch or by the hardware keys beside the bar.
#include "ui/SoftKeyBar.hpp"

#include "platform/Window.hpp"

#include <string>

namespace trelvo::ui {

struct ButtonSlot {
    int place;   // 0..6 on the horizontal bar
    int result;  // 0: an empty key that cannot be chosen
};

// The keys of a message-box type (its low four bits). A set without keys falls back to a
// single OK key, so every box can be closed.
std::vector<ButtonSlot> ButtonSetFor(unsigned type);

// The rectangle of the box inside `area` (the screen's work area or the main window).
Rect MessageBoxRect(const Rect& area, std::string_view text, int dpi, int screenHeight);

// True while a message box is open (page hosts do not take the focus then).
bool MessageBoxIsOpen();

// Shows the question and returns the identifier of the key pressed (kIdOk .. kIdNo). Closing
// the window answers Cancel. Without an event loop (tools) or with an answerer set, no window
// is shown: the answerer's answer, else the logged text and the first key's result.
int ShowMessage(const std::string& text, const std::string& caption = "Trelvo",
                unsigned type = kMbOk | kMbIconExclamation);

class MessageBoxWindow final : public platform::Window {
public:
    MessageBoxWindow(std::string text, std::string caption, unsigned type, const Toolkit& toolkit);
    void OnPaint(Canvas& canvas) override;
    void OnPointerDown(Point p) override;
    void OnKeyDown(int virtualKey) override;
    void OnMessage(uint32_t message, intptr_t wParam, intptr_t lParam) override;
    void OnClose() override;
    SoftKeyBar& Bar() { return bar_; }
    int CaptionHeight() const;

private:
    std::string text_;
    std::string caption_;
    const Toolkit& toolkit_;
    SoftKeyBar bar_;
};

// Draws a caption strip (the title bar of the toolkit's windows) and returns its height.
int DrawCaptionBar(Canvas& canvas, const Rect& bounds, const std::string& caption, int dpi);

}  // namespace trelvo::ui
