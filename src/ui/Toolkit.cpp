/*
 * Holds the process-wide toolkit and the small helpers the touch widgets share. Button texts are
 * looked up by message result and text is split into lines. Soft-key bar sizes are picked by
 * screen height. The glass button bitmap is cached once per data directory, and the key click is
 * played without waiting for it to finish.
 */
#include "ui/Toolkit.hpp"

#include "platform/Files.hpp"
#include "platform/ProgramDirectory.hpp"
#include "platform/Sound.hpp"

#include <mutex>

namespace trelvo::ui {

std::string Toolkit::ButtonText(int result) const {
    const auto it = buttonTexts.find(result);
    // An unknown result gives an empty string; find is used so that the map is never changed.
    return it != buttonTexts.end() ? it->second : std::string();
}

Toolkit& CurrentToolkit() {
    // Built on the first call; every caller after that shares this one instance.
    static Toolkit toolkit;
    return toolkit;
}

// "a\r\nb\n" gives "a", "b" and a trailing empty line; an empty text gives a single empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

int SoftKeyBarHeight(int screenHeight) { return screenHeight < kSmallScreenLimit ? 34 : 53; }
int SoftKeyBarWidth(int screenHeight) { return screenHeight < kSmallScreenLimit ? 66 : 76; }

const platform::Bitmap* GlassButtonBitmap(const std::filesystem::path& dataDirectory) {
    // Loaded once: the bars are drawn on every frame.
    static std::mutex lock;
    // A failed load is cached as an empty optional too, so a missing file is not searched for
    // again on each frame. Map nodes never move and no entry is ever erased, so the pointers
    // handed out stay valid.
    static std::map<std::filesystem::path, std::optional<platform::Bitmap>> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(dataDirectory);
    if (it == cache.end()) {
        // The pilot's own picture, else the one shipped with the program.
        const auto file = platform::FindProgramFile(dataDirectory, "\\GlassButton.bmp");
        it = cache.emplace(dataDirectory, platform::Bitmap::LoadBmp(file)).first;
    }
    return it->second ? &*it->second : nullptr;
}

void PlayKeyClick(const std::filesystem::path& dataDirectory) {
    platform::CurrentSoundPlayer().Play(platform::ResolvePath(dataDirectory, "\\Softkey.wav"),
                                        platform::PlayMode::Async);
}

}  // namespace trelvo::ui
