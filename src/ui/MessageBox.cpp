/*
 * Shows message boxes. ButtonSetFor maps the type's low four bits to places on the soft-key bar,
 * and MessageBoxWindow fills its bar from that set. A key press comes back as a command that ends
 * the modal run. ShowMessage asks any answerer first, and without an event loop it logs and
 * returns the first key's result. Otherwise it sizes a bottom band from the text's line count and
 * counts the box as open while RunModal runs.
 */
#include "ui/MessageBox.hpp"

#include "foundation/DebugLog.hpp"
#include "ui/Answerer.hpp"

#include <algorithm>
#include <atomic>

namespace trelvo::ui {

namespace {

constexpr Colour kBackground = platform::Rgb(220, 220, 220);
constexpr Colour kTextColour = platform::Rgb(0, 0, 150);
constexpr Colour kCaptionColour = platform::Rgb(32, 32, 32);
constexpr int kMinimumHeight = 100;
constexpr int kLineHeight = 20;

// A count, not a flag, so nested boxes keep MessageBoxIsOpen true until the outermost one closes.
std::atomic<int> g_openBoxes{0};

int CountLineBreaks(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}


}  // namespace

std::vector<ButtonSlot> ButtonSetFor(unsigned type) {
    // Only the low four bits choose the keys. A type of 0x24 gives 4: No at 0, an empty key at 3,
    // and Yes at 6.
    switch (type & 0xF) {
        case 0: return {{3, kIdOk}};
        case 1: return {{0, kIdCancel}, {6, kIdOk}};
        case 2: return {{0, kIdAbort}, {3, kIdRetry}, {6, kIdIgnore}};
        case 3: return {{0, kIdNo}, {3, kIdYes}, {6, kIdCancel}};
        case 4: return {{0, kIdNo}, {3, 0}, {6, kIdYes}};
        case 5: return {{0, kIdCancel}, {6, kIdRetry}};
        default:
            // A box without keys could never be closed.
            return {{3, kIdOk}};
    }
}

Rect MessageBoxRect(const Rect& area, std::string_view text, int dpi, int screenHeight) {
    // The height is the bar, plus a 30-pixel caption scaled from 96 dpi with rounding, plus one
    // line per break and one more, with a floor of 100. For example, at 96 dpi with one '\n' it is
    // bar + 30 + 20 + 20.
    const int height = std::max(kMinimumHeight, SoftKeyBarHeight(screenHeight) + (30 * dpi + 48) / 96 +
                                                    kLineHeight * CountLineBreaks(text) + kLineHeight);
    Rect r = area;
    // The box is anchored to the bottom and never reaches above area.top.
    r.top = std::max(area.top, area.bottom - height);
    return r;
}

bool MessageBoxIsOpen() { return g_openBoxes.load() > 0; }

int DrawCaptionBar(Canvas& canvas, const Rect& bounds, const std::string& caption, int dpi) {
    // The height is 22 pixels at 96 dpi, rounded. At 192 dpi, (4224 + 48) / 96 gives 44. The font
    // is 6 pixels smaller, but at least 10.
    const int height = std::max(1, (22 * dpi + 48) / 96);
    const Rect bar{bounds.left, bounds.top, bounds.right, bounds.top + height};
    canvas.FillRect(bar, kCaptionColour);
    canvas.SetFont(platform::Font::Pixels("Tahoma", std::max(10, height - 6), platform::weights::kBold));
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    canvas.SetTextColour(platform::colours::kWhite);
    canvas.DrawText(caption, bar.Inflate(-6, 0), platform::text::kLeft | platform::text::kVCentre | platform::text::kSingleLine);
    return height;
}

MessageBoxWindow::MessageBoxWindow(std::string text, std::string caption, unsigned type, const Toolkit& toolkit)
    : text_(std::move(text)), caption_(std::move(caption)), toolkit_(toolkit), bar_(this, false, toolkit) {
    for (const ButtonSlot& slot : ButtonSetFor(type)) {
        // A slot with result 0 becomes a key with no label and command 0.
        if (slot.result == 0)
            bar_.SetKey(slot.place, "", 0, false, true, false);
        else
            bar_.SetKey(slot.place, toolkit.ButtonText(slot.result), slot.result);
    }
}

// Same formula as DrawCaptionBar, so this height matches what is painted.
int MessageBoxWindow::CaptionHeight() const { return std::max(1, (22 * toolkit_.dpi + 48) / 96); }

void MessageBoxWindow::OnPaint(Canvas& canvas) {
    const Rect bounds = Bounds();
    canvas.FillRect(bounds, kBackground);
    const int captionHeight = DrawCaptionBar(canvas, bounds, caption_, toolkit_.dpi);
    const int screenHeight = canvas.TargetSize().height;
    const Rect client{bounds.left, bounds.top + captionHeight, bounds.right, bounds.bottom};
    const Rect textArea{client.left, client.top, client.right, client.bottom - bar_.Thickness(screenHeight)};

    canvas.SetFont(platform::Font::Pixels("Tahoma", screenHeight < kSmallScreenLimit ? 16 : 20, platform::weights::kBold));
    canvas.SetTextColour(kTextColour);
    canvas.SetBackgroundMode(platform::BackgroundMode::Transparent);
    // Single-line text is centred in the whole text area. Multi-line text is stacked from 4 pixels
    // below the top, each line centred across.
    if (text_.find('\n') == std::string::npos) {
        canvas.DrawText(text_, textArea, platform::text::kCentre | platform::text::kVCentre | platform::text::kSingleLine);
    } else {
        int y = textArea.top + 4;
        for (const std::string& line : SplitLines(text_)) {
            const int h = canvas.LineHeight();
            canvas.DrawText(line, Rect{textArea.left, y, textArea.right, y + h},
                            platform::text::kCentre | platform::text::kSingleLine);
            y += h;
        }
    }
    bar_.Draw(canvas, client);
}

// All input goes to the bar. The box ends only through the command it sends.
void MessageBoxWindow::OnPointerDown(Point p) { bar_.HitTest(p); }

void MessageBoxWindow::OnKeyDown(int virtualKey) { bar_.HandleKey(virtualKey); }

void MessageBoxWindow::OnMessage(uint32_t message, intptr_t wParam, intptr_t) {
    // Commands outside kIdOk..kIdNo are ignored.
    if (message == kCommandMessage && wParam >= kIdOk && wParam <= kIdNo) EndModal(static_cast<int>(wParam));
}

void MessageBoxWindow::OnClose() { EndModal(kIdCancel); }

int ShowMessage(const std::string& text, const std::string& caption, unsigned type) {
    const std::vector<ButtonSlot> slots = ButtonSetFor(type);
    if (Answerer* answerer = CurrentAnswerer(); answerer != nullptr) {
        Question question;
        question.kind = Question::Kind::Message;
        question.caption = caption;
        question.text = text;
        question.type = type;
        for (const ButtonSlot& slot : slots)
            if (slot.result != 0) question.answers.push_back(slot.result);
        if (const auto answer = answerer->Respond(question)) return answer->result;
    }
    Toolkit& toolkit = CurrentToolkit();
    if (toolkit.loop == nullptr) {
        DebugLog::Log().Format("ShowMessage: %s: %s", caption.c_str(), text.c_str());
        // With no screen, the first key answers, for example Cancel for type 1 and No for type 3.
        return slots.front().result;
    }
    platform::EventLoop& loop = *toolkit.loop;
    const platform::Size screen = loop.ScreenSize();
    // In full-screen mode the box is placed against the whole screen instead of the main window.
    const Rect area = toolkit.mainWindow != nullptr && !toolkit.fullScreen ? toolkit.mainWindow->Bounds()
                                                                          : Rect{0, 0, screen.width, screen.height};
    MessageBoxWindow box(text, caption, type, toolkit);
    // The counter stays raised for exactly the time RunModal runs.
    ++g_openBoxes;
    const int result = loop.RunModal(box, MessageBoxRect(area, text, toolkit.dpi, screen.height));
    --g_openBoxes;
    // An aborted modal run is reported as Cancel.
    return result == platform::kModalAborted ? kIdCancel : result;
}

}  // namespace trelvo::ui
