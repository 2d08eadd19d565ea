/*
 * Runs a small modal dialog. RunDialog first turns the spec into a Question for any answerer set.
 * Without an answer and without an event loop, it logs and returns a default. Otherwise it runs a
 * DialogWindow modally. Each paint lays out the banner, the fixed lines, the wrapped scroll text
 * and the list, and stores visibleRows_ and choiceRects_. Page, pointer hits and list scrolling
 * use these values, so they act on the last painted layout. Soft-key presses come back as command
 * messages to OnMessage.
 */
#include "ui/DialogHost.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/KeyCodes.hpp"
#include "ui/MessageBox.hpp"

#include <algorithm>

namespace trelvo::ui {

namespace {

constexpr Colour kBackground = platform::Rgb(220, 220, 220);
constexpr Colour kTextColour = platform::Rgb(0, 0, 0);
constexpr Colour kBannerColour = platform::Rgb(0, 0, 190);
constexpr Colour kSelectedBackground = platform::Rgb(0, 44, 165);


}  // namespace

// An empty banner takes no space, so the caller's area stays as it was. Otherwise the title fills
// one line at the top of r.
int DrawBanner(Canvas& canvas, const Rect& r, const std::string& banner) {
    if (banner.empty()) return 0;
    canvas.SetFont(platform::Font::Pixels("Comic Sans MS", 48, platform::weights::kBold));
    canvas.SetTextColour(kBannerColour);
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    const int height = canvas.LineHeight();
    canvas.DrawText(banner, Rect{r.left, r.top, r.right, r.top + height},
                    platform::text::kCentre | platform::text::kTop | platform::text::kSingleLine);
    return height;
}

DialogWindow::DialogWindow(DialogSpec spec, const Toolkit& toolkit)
    : spec_(std::move(spec)), toolkit_(toolkit), bar_(this, false, toolkit), selected_(spec_.selected) {
    // Cancel sits at place 0 only when asked for, OK is at place 6, and the unlabelled page keys
    // at 2 and 4 appear only when there is something to page through.
    if (spec_.withCancel) bar_.SetKey(0, toolkit.ButtonText(kIdCancel), kIdCancel);
    if (!spec_.scrollText.empty() || !spec_.choices.empty()) {
        bar_.SetKey(2, "", kDialogPageUp);
        bar_.SetKey(4, "", kDialogPageDown);
    }
    bar_.SetKey(6, toolkit.ButtonText(kIdOk), kIdOk);
    // Bad preselections are repaired. With 3 choices, selected 5 becomes -1 and then 0, so a list
    // starts with a valid entry. With no list it stays -1.
    if (selected_ >= static_cast<int>(spec_.choices.size())) selected_ = -1;
    if (selected_ < 0 && !spec_.choices.empty()) selected_ = 0;
}

void DialogWindow::SetLine(size_t index, std::string text) {
    // Writing past the end pads with empty lines. With one line and index 3, the list grows to
    // four lines.
    if (index >= spec_.lines.size()) spec_.lines.resize(index + 1);
    spec_.lines[index] = std::move(text);
    Invalidate();
}

void DialogWindow::OnPaint(Canvas& canvas) {
    const Rect bounds = Bounds();
    canvas.FillRect(bounds, kBackground);
    const int captionHeight = spec_.caption.empty() ? 0 : DrawCaptionBar(canvas, bounds, spec_.caption, toolkit_.dpi);
    const int screenHeight = canvas.TargetSize().height;
    const Rect client{bounds.left, bounds.top + captionHeight, bounds.right, bounds.bottom};
    // The text area is inset 8 pixels at the sides and 4 at the top, and it ends 4 pixels above
    // the soft-key bar.
    Rect area{client.left + 8, client.top + 4, client.right - 8, client.bottom - bar_.Thickness(screenHeight) - 4};

    area.top += DrawBanner(canvas, area, spec_.banner);

    canvas.SetFont(platform::Font::Pixels("Tahoma", screenHeight < kSmallScreenLimit ? 14 : 18));
    canvas.SetTextColour(kTextColour);
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    // The floor of 1 keeps the division for visibleRows_ from dividing by zero.
    const int lineHeight = std::max(1, canvas.LineHeight());
    for (const std::string& line : spec_.lines) {
        canvas.DrawText(line, Rect{area.left, area.top, area.right, area.top + lineHeight},
                        platform::text::kCentre | platform::text::kSingleLine | platform::text::kEndEllipsis);
        area.top += lineHeight;
    }
    // Rows that fit below the fixed lines; at least 1. Page and the list scrolling use it.
    visibleRows_ = std::max(1, area.Height() / lineHeight);

    if (!spec_.scrollText.empty()) {
        // Wrapped once per paint: the text is short (a notice) and the width may change.
        std::vector<std::string> wrapped;
        // Greedy wrap. Start with the whole rest and shrink it to the last space before the cut,
        // or by one character, until it fits. For example, "ab cd ef" too wide becomes "ab cd",
        // then "ef" once the leading space is dropped. A single character is always taken, so the
        // loop ends.
        for (const std::string& paragraph : SplitLines(spec_.scrollText)) {
            std::string rest = paragraph;
            // An empty paragraph keeps a blank row.
            if (rest.empty()) wrapped.emplace_back();
            while (!rest.empty()) {
                size_t take = rest.size();
                while (take > 1 && canvas.TextExtent(std::string_view(rest).substr(0, take)).width > area.Width()) {
                    const size_t space = rest.rfind(' ', take - 1);
                    // A space at position 0 would make take zero and stall the loop, so that case
                    // cuts one character instead.
                    take = space != std::string::npos && space > 0 ? space : take - 1;
                }
                wrapped.push_back(rest.substr(0, take));
                rest.erase(0, take);
                if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            }
        }
        // Page only limits the low end, so the top end is applied here. With 10 wrapped lines and
        // 4 rows, firstLine_ is at most 6.
        firstLine_ = std::clamp(firstLine_, 0, std::max(0, static_cast<int>(wrapped.size()) - visibleRows_));
        int y = area.top;
        // Only whole rows are drawn. A row that would cross area.bottom is left out.
        for (int i = firstLine_; i < static_cast<int>(wrapped.size()) && y + lineHeight <= area.bottom; ++i) {
            canvas.DrawText(wrapped[i], Rect{area.left, y, area.right, y + lineHeight},
                            platform::text::kLeft | platform::text::kSingleLine);
            y += lineHeight;
        }
    }

    // Rebuilt on every paint. Entry i of choiceRects_ is choice firstChoice_ + i, and
    // OnPointerDown relies on that.
    choiceRects_.clear();
    if (!spec_.choices.empty()) {
        // Scrolls just enough to keep the selection visible. With 4 rows, firstChoice_ 0 and
        // selected_ 5, firstChoice_ becomes 2.
        if (selected_ >= 0) {
            if (selected_ < firstChoice_) firstChoice_ = selected_;
            if (selected_ >= firstChoice_ + visibleRows_) firstChoice_ = selected_ - visibleRows_ + 1;
        }
        int y = area.top;
        for (int i = firstChoice_; i < static_cast<int>(spec_.choices.size()) && y + lineHeight <= area.bottom; ++i) {
            const Rect row{area.left, y, area.right, y + lineHeight};
            if (i == selected_) {
                canvas.FillRect(row, kSelectedBackground);
                canvas.SetTextColour(platform::colours::kWhite);
            } else {
                canvas.SetTextColour(kTextColour);
            }
            canvas.DrawText(spec_.choices[i], row.Inflate(-4, 0), platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine);
            choiceRects_.push_back(row);
            y += lineHeight;
        }
    }
    bar_.Draw(canvas, client);
}

// With a list, each step moves the selection by one entry, clamped to the list. Otherwise the text
// moves by one screen less one line, so one line overlaps. With 5 rows it moves 4 lines.
void DialogWindow::Page(int direction) {
    if (!spec_.choices.empty()) {
        selected_ = std::clamp(selected_ + direction, 0, static_cast<int>(spec_.choices.size()) - 1);
    } else {
        firstLine_ = std::max(0, firstLine_ + direction * std::max(1, visibleRows_ - 1));
    }
    Invalidate();
}

void DialogWindow::OnPointerDown(Point p) {
    // The bar gets the first chance. A press on its keys does not change the selection.
    if (bar_.HitTest(p)) return;
    for (size_t i = 0; i < choiceRects_.size(); ++i) {
        if (choiceRects_[i].Contains(p)) {
            selected_ = firstChoice_ + static_cast<int>(i);
            Invalidate();
            return;
        }
    }
}

void DialogWindow::OnKeyDown(int virtualKey) {
    // The bar's keys come first. Return then answers OK, and Escape cancels only when a Cancel key
    // exists.
    if (bar_.HandleKey(virtualKey)) return;
    switch (virtualKey) {
        case platform::vk::kUp: Page(-1); break;
        case platform::vk::kDown: Page(+1); break;
        case platform::vk::kReturn: EndModal(kIdOk); break;
        case platform::vk::kEscape:
            if (spec_.withCancel) EndModal(kIdCancel);
            break;
        default: break;
    }
}

void DialogWindow::OnMessage(uint32_t message, intptr_t wParam, intptr_t) {
    if (message != kCommandMessage) return;
    // Page-key commands scroll, OK and Cancel end the dialog, and every other command is ignored.
    if (wParam == kDialogPageUp) Page(-1);
    else if (wParam == kDialogPageDown) Page(+1);
    else if (wParam == kIdOk || wParam == kIdCancel) EndModal(static_cast<int>(wParam));
}

// Closing the window counts as Cancel.
void DialogWindow::OnClose() { EndModal(kIdCancel); }

Answer RunDialog(const DialogSpec& spec) {
    if (Answerer* answerer = CurrentAnswerer(); answerer != nullptr) {
        Question question;
        question.kind = Question::Kind::Dialog;
        question.caption = spec.caption;
        // Each fixed line is followed by a newline, and the scroll text comes after them.
        for (const auto& line : spec.lines) question.text += line + "\n";
        question.text += spec.scrollText;
        question.answers = spec.withCancel ? std::vector<int>{kIdOk, kIdCancel} : std::vector<int>{kIdOk};
        question.choices = spec.choices;
        if (auto answer = answerer->Respond(question)) {
            // An out-of-range selection in the answer is replaced by the preselection, with at
            // least 0, or by -1 without a list. With 3 choices, answer -1 and spec -1, the result
            // is 0.
            if (answer->selected < 0 || answer->selected >= static_cast<int>(spec.choices.size()))
                answer->selected = spec.choices.empty() ? -1 : std::max(0, spec.selected);
            return *answer;
        }
    }
    Toolkit& toolkit = CurrentToolkit();
    if (toolkit.loop == nullptr) {
        DebugLog::Log().Format("RunDialog: %s shown without a screen", spec.caption.c_str());
        // With no screen, the dialog answers Cancel when Cancel is offered, otherwise OK.
        return Answer{spec.withCancel ? kIdCancel : kIdOk, spec.choices.empty() ? -1 : std::max(0, spec.selected)};
    }
    const platform::Size screen = toolkit.loop->ScreenSize();
    // The dialog covers the main window, or the whole screen when there is no main window.
    const Rect area = toolkit.mainWindow != nullptr ? toolkit.mainWindow->Bounds() : Rect{0, 0, screen.width, screen.height};
    DialogWindow window(spec, toolkit);
    const int result = toolkit.loop->RunModal(window, area);
    // Any result other than OK, an aborted modal run included, is reported as Cancel.
    return Answer{result == kIdOk ? kIdOk : kIdCancel, window.Selected()};
}

}  // namespace trelvo::ui
