#pragma once
// A small modal dialog on the soft-key bar: a caption, lines of text, an optional scrolling
// text, an optional single-choice list, and OK (with Cancel when asked for). Enough for the
// About box, the language choice and the map source notice.
#include "ui/Answerer.hpp"
#include "ui/SoftKeyBar.hpp"

#include "platform/Window.hpp"

#include <string>
#include <vector>

namespace trelvo::ui {

// Commands of the dialog's keys.
constexpr int kDialogPageUp = 140;
constexpr int kDialogPageDown = 141;

struct DialogSpec {
    std::string caption;
    std::vector<std::string> lines;  // fixed lines at the top
    std::string scrollText;          // a longer text the pilot pages through
    std::vector<std::string> choices;
    int selected = -1;               // preselected choice
    bool withCancel = false;
    // Big title drawn over the top of the box (the start-up and About boxes show "Trelvo").
    std::string banner;
};

// kIdOk or kIdCancel with the chosen entry (-1 without a list).
Answer RunDialog(const DialogSpec& spec);

class DialogWindow final : public platform::Window {
public:
    DialogWindow(DialogSpec spec, const Toolkit& toolkit);
    void OnPaint(Canvas& canvas) override;
    void OnPointerDown(Point p) override;
    void OnKeyDown(int virtualKey) override;
    void OnMessage(uint32_t message, intptr_t wParam, intptr_t lParam) override;
    void OnClose() override;

    int Selected() const { return selected_; }
    int FirstLine() const { return firstLine_; }
    // The text shown in the lines area (tests and the start-up window update it).
    void SetLine(size_t index, std::string text);

private:
    void Page(int direction);

    DialogSpec spec_;
    const Toolkit& toolkit_;
    SoftKeyBar bar_;
    int selected_;
    int firstLine_ = 0;      // scrolling text: first line shown
    int firstChoice_ = 0;    // list: first entry shown
    int visibleRows_ = 1;
    std::vector<Rect> choiceRects_;
};

// Draws the big "Trelvo"-style title centred at the top of r; returns its height.
int DrawBanner(Canvas& canvas, const Rect& r, const std::string& banner);

}  // namespace trelvo::ui
