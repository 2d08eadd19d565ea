#pragma once
// The program's texts by number, in English built in, or from a language file chosen by the
// pilot. Language files are plain data ("Lang" + name + ".txt" in the data directory, one
// "number<TAB>text" line each, UTF-8, "\n" for a line break): a language never loads code.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace trelvo {

namespace text {
// Numbers of the texts the program asks for by number.
inline constexpr int kExitCaption = 1;          // "Exit Trelvo"
inline constexpr int kExitQuestion = 2;         // "Do you want to exit Trelvo ?"
inline constexpr int kButtonOk = 69;
inline constexpr int kButtonCancel = 70;
inline constexpr int kButtonAbort = 71;
inline constexpr int kButtonRetry = 72;
inline constexpr int kButtonIgnore = 73;
inline constexpr int kButtonYes = 74;
inline constexpr int kButtonNo = 340;
inline constexpr int kDeleteTrack = 342;        // "Delete track?"
inline constexpr int kLogDate = 347;            // "Date"
inline constexpr int kLogFlightTime = 348;      // "Flighttime"
inline constexpr int kLogStart = 349;           // "Start"
inline constexpr int kLogLanding = 350;         // "Landing"
inline constexpr int kMapSourceNotice = 2821;
}  // namespace text

inline constexpr const char* kInvalidResourceString = "Invalid Resource String";
inline constexpr const char* kDefaultLanguage = "English";

class TextResources {
public:
    TextResources();

    // The built-in English texts.
    void UseBuiltIn();
    // Loads a language file; on failure the current texts stay and false is returned.
    bool LoadFile(const std::filesystem::path& file);

    // The text, at most 299 characters; "Invalid Resource String" (and a log line) when missing.
    std::string Get(int id) const;
    bool Has(int id) const { return texts_.count(id) != 0; }
    bool IsBuiltIn() const { return builtIn_; }

private:
    std::map<int, std::string> texts_;
    bool builtIn_ = true;
};

// The language names offered to the pilot: every "Lang*.txt" in dataDirectory (name without
// the first four characters and without everything from the first '.'), sorted, then "English".
std::vector<std::string> ListLanguages(const std::filesystem::path& dataDirectory);

// The file of a language, found only by matching the directory listing (a name can never
// reach outside dataDirectory); empty for "English" or when there is no such file.
std::filesystem::path LanguageFile(const std::filesystem::path& dataDirectory, const std::string& name);

// Process-wide texts used by LoadText.
TextResources& CurrentTexts();
std::string LoadText(int id);

}  // namespace trelvo
