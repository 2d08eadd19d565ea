#pragma once
// The one-element-per-line XML files of settings, catalog, routes and configuration. The reader
// loads a file as lines and finds an element's text below a path of parent elements by substring
// search; the writer emits exactly that layout, so what the program writes reads back. One object
// offers both halves: reading works on `lines`, writing on an atomic output file, so a caller may
// read one file and write another with the same object.
//
// Files are ISO-8859-1/CP1252 on disk and UTF-8 inside: the reader converts every line when the
// file is loaded, the writer converts every line when it is written. Files are written through a
// temporary file that Close() renames over the old one, so a failed write never damages the file
// that was there.
//
// No operation throws or shows anything: failures return false (or the caller's default) and
// leave their reason in LastError.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

namespace platform {
class AtomicFile;
}

class XmlFile {
public:
    // The longest value the 8-bit AddString writes, in characters (as stored on disk).
    static constexpr size_t kMaxShortValue = 299;
    static constexpr int kDefaultDoublePrecision = 6;
    static constexpr int kDefaultDoubleWidth = 8;
    // id of an element written without an id attribute.
    static constexpr int kNoId = -1;

    XmlFile();
    // Closes (commits) an output file that is still open.
    ~XmlFile();
    XmlFile(const XmlFile&) = delete;
    XmlFile& operator=(const XmlFile&) = delete;

    // ---- Reader ----------------------------------------------------------------------------
    // Loads the file as lines (CRLF or LF ends, each physical line whole), converted to UTF-8
    // unless the declaration on the first line says the file already is UTF-8. On failure
    // LastError is "Cannot Open XML-File <name>" and the lines are empty.
    bool Open(const std::filesystem::path& fileName);

    // The text of element `key` (id -1: plain element; n >= 0: written with id="n") below
    // CurrentPath, character references decoded; defaultText when it is not there.
    std::string GetString(std::string_view key, int id, std::string_view defaultText);
    // Empty text gives the default; otherwise the leading decimal integer (0 when none).
    int32_t GetInt(std::string_view key, int id, int32_t defaultValue);
    // True exactly when the integer is 1.
    bool GetBool(std::string_view key, int id, bool defaultValue);
    // As GetInt; the first ',' counts as the decimal point ("1,5" is 1.5).
    double GetDouble(std::string_view key, int id, double defaultValue);
    // GetString with empty default into a fixed buffer: truncated to capacity - 1 bytes (never
    // inside a UTF-8 sequence) and zero-filled.
    void GetStringToBuffer(std::string_view key, int id, char* buffer, size_t capacity);

    // printf-style helper for paths such as "/Maps/Map id=\"%d\"/".
    void SetCurrentPath(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- Writer ----------------------------------------------------------------------------
    // Closes a file still open, then starts a new version of fileName with the XML header (and
    // the stylesheet line when one is set). Failure: "Cannot Create XML-File".
    bool Create(const std::filesystem::path& fileName);
    bool OpenBlock(std::string_view name, int id = kNoId);
    bool CloseBlock(std::string_view name);
    bool AddInt(std::string_view name, int32_t value, int id = kNoId);
    bool AddDouble(std::string_view name, double value, int id = kNoId);
    // The 8-bit form: at most kMaxShortValue characters of text, and the encoded value is cut
    // to kMaxShortValue characters without splitting a character reference.
    bool AddString(std::string_view name, std::string_view text, int id = kNoId);
    // The wide form: no length limit (for texts that may be long, such as notes).
    bool AddString(std::string_view name, std::u16string_view text, int id = kNoId);
    bool AddLongString(std::string_view name, std::string_view text, int id = kNoId);
    bool AddBool(std::string_view name, bool value, int id = kNoId);
    // Commits the output file. False when any write since Create failed or the file could not
    // be replaced; the old file is then untouched and LastError is "Close: Write Error".
    bool Close();

    void SetStylesheet(std::string_view href) { stylesheet_ = href; }
    void SetDoublePrecision(int digits) { doublePrecision_ = digits; }
    void SetDoubleWidth(int width) { doubleWidth_ = width; }
    int DoublePrecision() const { return doublePrecision_; }
    int DoubleWidth() const { return doubleWidth_; }

    const std::filesystem::path& FileName() const { return fileName_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    bool IsWriting() const;

    // Element path used by the reader, for instance "/Maps/" or "/Maps/Map id=\"3\"/".
    std::string CurrentPath = "/";
    // Message of the last failure.
    std::string LastError;

private:
    bool EnsureOutput();
    bool WriteLine(const std::string& utf8Line, const char* errorText);
    bool AddEncoded(std::string_view name, const std::string& encoded, int id);

    std::filesystem::path fileName_;
    std::vector<std::string> lines_;
    std::vector<std::string_view> pathParts_;
    std::unique_ptr<platform::AtomicFile> file_;
    std::string stylesheet_;
    int doublePrecision_ = kDefaultDoublePrecision;
    int doubleWidth_ = kDefaultDoubleWidth;
    bool writeFailed_ = false;
};

// The names the rest of the program uses for the two halves.
using XmlReader = XmlFile;
using XmlWriter = XmlFile;

// Element text encoding: '&', '<', '>', '"', '\'' and the line breaks CR and LF become "&#%03d;".
std::string EncodeXmlText(std::string_view text);
// Replaces every complete "&#ddd;" reference by its character; anything else stays as it is.
std::string DecodeXmlText(std::string_view text);

}  // namespace trelvo
