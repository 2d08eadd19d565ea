/*
 * Holds the program's texts by number in one map that starts as the built-in English set and that
 * LoadFile replaces whole with a parsed language file. Get looks an id up there, then in the
 * built-in set, and logs and returns kInvalidResourceString when both lack it. ListLanguages and
 * LanguageFile find language files only by listing the data directory. CurrentTexts is one
 * process-wide instance, made on first use with the built-in texts, and LoadText reads from it.
 */
#include "app/TextResources.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <fstream>

namespace trelvo {

namespace {

constexpr size_t kMaxTextLength = 299;

// Built once, on first call, and shared by the constructor, UseBuiltIn and the fallback in Get.
const std::map<int, std::string>& BuiltInTexts() {
    static const std::map<int, std::string> texts = {
        {text::kExitCaption, "Exit Trelvo"},
        {text::kExitQuestion, "Do you want to exit Trelvo ?"},
        {text::kButtonOk, "OK"},
        {text::kButtonCancel, "Cancel"},
        {text::kButtonAbort, "Abort"},
        {text::kButtonRetry, "Retry"},
        {text::kButtonIgnore, "Ignore"},
        {text::kButtonYes, "Yes"},
        {text::kButtonNo, "No"},
        {330, "Overview|Detail"},
        {342, "Delete track?"},
        {347, "Date"},
        {348, "Flighttime"},
        {349, "Start"},
        {350, "Landing"},
        {355, "No Route active"},
        {text::kMapSourceNotice, "The charts remain the property of their publishers; use them only as their licence allows."},
    };
    return texts;
}

// A backslash followed by n or t gives a line break or a tab; before any other character it keeps
// just that character, so a doubled backslash gives one. A backslash at the very end is kept as it
// is.
std::string Unescape(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            if (next == 'n') out += '\n';
            else if (next == 't') out += '\t';
            else out += next;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Cuts to at most kMaxTextLength bytes without splitting a UTF-8 sequence.
std::string Bounded(std::string text) {
    if (text.size() <= kMaxTextLength) return text;
    // Steps back while the cut falls on a UTF-8 continuation byte, so the text ends before the
    // sequence that would be split.
    size_t cut = kMaxTextLength;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

// Accepts "Lang" in any case, at least one character before the first '.', and a ".txt" end in any
// case: "LangDeutsch.txt" passes, "Lang.txt" and "LangDeutsch.ini" do not.
bool IsLanguageFileName(const std::string& name) {
    if (name.size() < 5 || !platform::EqualsNoCase(name.substr(0, 4), "Lang")) return false;
    const auto dot = name.find('.');
    if (dot == std::string::npos || dot <= 4) return false;
    return platform::EqualsNoCase(name.substr(name.size() - 4), ".txt");
}

std::string LanguageName(const std::string& fileName) {
    return fileName.substr(4, fileName.find('.') - 4);
}

}  // namespace

TextResources::TextResources() { UseBuiltIn(); }

void TextResources::UseBuiltIn() {
    texts_ = BuiltInTexts();
    builtIn_ = true;
}

bool TextResources::LoadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        DebugLog::Log().Format("TextResources::LoadFile: cannot open %s", file.c_str());
        return false;
    }
    std::map<int, std::string> loaded;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        int id = 0;
        // The id is the digits before the first tab. Checking id before each step keeps it to
        // eight digits, so 99999999 is the largest id accepted and the int cannot overflow.
        bool digits = tab != std::string::npos && tab > 0;
        for (size_t i = 0; digits && i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9' || id > 9999999) digits = false;
            else id = id * 10 + (line[i] - '0');
        }
        if (!digits) {
            DebugLog::Log().Format("TextResources::LoadFile: %s line %d ignored", file.c_str(), lineNumber);
            continue;
        }
        std::string value = line.substr(tab + 1);
        // Bytes that are not valid UTF-8 are taken as Latin-1 and converted, so 8-bit files still
        // load.
        if (!platform::IsValidUtf8(value)) value = platform::Latin1ToUtf8(value);
        // A later line with the same id replaces the earlier one.
        loaded[id] = Bounded(Unescape(value));
    }
    if (loaded.empty()) {
        DebugLog::Log().Format("TextResources::LoadFile: %s holds no texts", file.c_str());
        return false;
    }
    // The file's texts replace the whole map rather than being merged; any id the file lacks is
    // then served from the built-in set by Get.
    texts_ = std::move(loaded);
    builtIn_ = false;
    return true;
}

std::string TextResources::Get(int id) const {
    const auto it = texts_.find(id);
    if (it != texts_.end()) return it->second;
    // A language file may lack newer texts: the English one is better than none.
    const auto& builtIn = BuiltInTexts();
    if (const auto fallback = builtIn.find(id); fallback != builtIn.end()) return fallback->second;
    DebugLog::Log().Format("%s: %d %d", kInvalidResourceString, id, 0);
    return kInvalidResourceString;
}

std::vector<std::string> ListLanguages(const std::filesystem::path& dataDirectory) {
    std::vector<std::string> names;
    std::error_code ec;
    // A directory that cannot be read sets ec and yields no entries, so the result is then just
    // "English".
    for (const auto& entry : std::filesystem::directory_iterator(dataDirectory, ec)) {
        const std::string fileName = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || !IsLanguageFileName(fileName)) continue;
        const std::string name = LanguageName(fileName);
        if (platform::EqualsNoCase(name, kDefaultLanguage)) continue;
        names.push_back(name);
    }
    // Sorting and dropping duplicates before English is appended keeps English last and listed
    // once, since files naming it were skipped above.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names.emplace_back(kDefaultLanguage);
    return names;
}

std::filesystem::path LanguageFile(const std::filesystem::path& dataDirectory, const std::string& name) {
    if (name.empty() || platform::EqualsNoCase(name, kDefaultLanguage)) return {};
    std::error_code ec;
    std::filesystem::path best;
    for (const auto& entry : std::filesystem::directory_iterator(dataDirectory, ec)) {
        const std::string fileName = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || !IsLanguageFileName(fileName)) continue;
        // An exact name wins at once; otherwise the first entry that matches without regard to
        // case is returned, in whatever order the directory lists them.
        if (LanguageName(fileName) == name) return entry.path();
        if (best.empty() && platform::EqualsNoCase(LanguageName(fileName), name)) best = entry.path();
    }
    return best;
}

TextResources& CurrentTexts() {
    static TextResources texts;
    return texts;
}

std::string LoadText(int id) { return CurrentTexts().Get(id); }

}  // namespace trelvo
