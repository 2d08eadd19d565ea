#pragma once
// What the touch toolkit needs from the program, given once when the program starts: the
// hardware keys beside the soft-key bars, the data directory (button bitmap, key click), the
// screen's dpi and the button texts. The toolkit never reads the settings or the document.
#include "platform/Bitmap.hpp"
#include "platform/Canvas.hpp"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::platform {
class EventLoop;
class Window;
}  // namespace trelvo::platform

namespace trelvo::ui {

using platform::Canvas;
using platform::Colour;
using platform::Point;
using platform::Rect;

// Message-box results, the usual identifiers.
enum MessageResult : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
};

// Message-box type codes; only the low four bits (the button set) choose keys, the icon and
// other bits are accepted and ignored.
enum MessageType : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbAbortRetryIgnore = 0x2,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbIconExclamation = 0x30,
    kMbIconQuestion = 0x20,
};

struct Toolkit {
    std::array<int, 7> horizontalKeys{};  // "SK_H1" .. "SK_H7"
    std::array<int, 7> verticalKeys{};    // "SK_V1" .. "SK_V7"
    std::filesystem::path dataDirectory;
    int dpi = platform::kDefaultDpi;       // never 0
    bool fullScreen = false;
    // Texts of the buttons by result (kIdOk .. kIdNo); English unless the program sets them.
    std::map<int, std::string> buttonTexts = {
        {kIdOk, "OK"}, {kIdCancel, "Cancel"}, {kIdAbort, "Abort"}, {kIdRetry, "Retry"},
        {kIdIgnore, "Ignore"}, {kIdYes, "Yes"}, {kIdNo, "No"},
    };
    platform::EventLoop* loop = nullptr;
    platform::Window* mainWindow = nullptr;

    std::string ButtonText(int result) const;
};

// The toolkit of this process. The program sets it up at start; tests set their own.
Toolkit& CurrentToolkit();

// Screens below this height use the small metrics.
constexpr int kSmallScreenLimit = 401;
// Soft-key bar sizes for a screen height: horizontal bar height, vertical bar width.
int SoftKeyBarHeight(int screenHeight);
int SoftKeyBarWidth(int screenHeight);

// The lines of a text, split at line feeds (a carriage return before one is dropped).
std::vector<std::string> SplitLines(const std::string& text);

// "\GlassButton.bmp" of the data directory (else the program's own), loaded once per
// directory; nullptr when neither exists.
const platform::Bitmap* GlassButtonBitmap(const std::filesystem::path& dataDirectory);
// Plays "\Softkey.wav" of the data directory asynchronously.
void PlayKeyClick(const std::filesystem::path& dataDirectory);

}  // namespace trelvo::ui

namespace trelvo::ui {
// The message that carries a command number (wParam) to a window, as menus and keys send it.
constexpr uint32_t kCommandMessage = 0x0111;
}  // namespace trelvo::ui
