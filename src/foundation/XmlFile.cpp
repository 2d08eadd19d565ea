/*
 * Reads and writes line-oriented XML files that are stored in ISO-8859-1 but handled as UTF-8 in
 * memory. Open loads the whole file as UTF-8 lines. Each GetString walks CurrentPath through those
 * lines to a block, finds the keyed element in it, and the typed getters parse its text. Writing
 * is lazy: the first write opens an atomic file through EnsureOutput, each element goes out as one
 * Latin-1 line, and Close commits it. Values are escaped as three-digit references by
 * EncodeXmlText and read back by DecodeXmlText.
 */
#include "foundation/XmlFile.hpp"

#include "foundation/DebugLog.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace trelvo {

namespace {

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>";

// Formats in two passes. A copy of the argument list measures the length first, because one
// vsnprintf consumes a va_list. The second pass writes into a buffer one byte larger for the
// terminator, which resize then drops. An error or an empty result gives an empty string.
std::string FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

// With kNoId the attribute is left out: ("Point", 3) gives <Point id="3">, while kNoId gives just
// <Point>.
std::string OpeningTag(std::string_view name, int id) {
    std::string tag = "<";
    tag += name;
    if (id != XmlFile::kNoId) tag += Format(" id=\"%d\"", id);
    tag += '>';
    return tag;
}

std::string ClosingTag(std::string_view name) {
    std::string tag = "</";
    tag += name;
    tag += '>';
    return tag;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `limit` characters of a UTF-8 text.
std::string_view LimitCharacters(std::string_view utf8, size_t limit) {
    // Returns at the first lead byte past the limit, so a multi-byte character is never split. For
    // example, with limit 1, "éa" gives "é".
    size_t count = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (IsContinuation(utf8[i])) continue;
        if (count == limit) return utf8.substr(0, i);
        ++count;
    }
    return utf8;
}

// Cuts an encoded value to `limit` characters; a reference that would be cut in half is
// dropped whole, so the reader never sees half of one.
std::string_view LimitEncoded(std::string_view encoded, size_t limit) {
    std::string_view cut = LimitCharacters(encoded, limit);
    if (cut.size() == encoded.size()) return cut;
    const size_t amp = cut.rfind('&');
    // Every '&' in encoded text starts a six-byte reference such as "&#038;". An '&' with fewer
    // than five bytes after it therefore starts a reference that was cut, and a tail like "&#03"
    // is dropped.
    if (amp != std::string_view::npos && cut.size() - amp < 6) cut = cut.substr(0, amp);
    return cut;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The leading decimal integer as the C library reads it (leading blanks, a sign, digits), held
// within the 32-bit range instead of overflowing.
int32_t LeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // The running value is held at one past INT32_MAX so it cannot overflow. After negation
        // that bound is exactly INT32_MIN, and positive values are cut to INT32_MAX.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// The leading decimal floating-point number, independent of the locale; 0 when none.
double LeadingDouble(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars takes no '+' and would read "-+1"; the sign is handled here.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument) return 0.0;
    if (result.ec == std::errc::result_out_of_range) {
        // Keep what strtod gives: zero for underflow, infinity for overflow.
        const std::string copy(text.substr(i, static_cast<size_t>(result.ptr - (text.data() + i))));
        value = std::strtod(copy.c_str(), nullptr);
    }
    return negative ? -value : value;
}

}  // namespace

std::string EncodeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            // Each listed character becomes a reference with exactly three decimal digits: '&'
            // gives "&#038;" and '\n' gives "&#010;". DecodeXmlText and LimitEncoded rely on this
            // fixed length. All other bytes, UTF-8 included, are copied unchanged.
            case '&': case '<': case '>': case '"': case '\'': case '\r': case '\n':
                out += Format("&#%03d;", static_cast<int>(c));
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string DecodeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Only a complete reference of three digits and its ';' is decoded; a value that ends in
        // "&#03" or holds "&#ab;" is kept as written.
        if (text[i] == '&' && i + 5 < text.size() && text[i + 1] == '#' && IsDigit(text[i + 2]) &&
            IsDigit(text[i + 3]) && IsDigit(text[i + 4]) && text[i + 5] == ';') {
            const int code = (text[i + 2] - '0') * 100 + (text[i + 3] - '0') * 10 + (text[i + 4] - '0');
            // Code 0 is not decoded, so "&#000;" stays in the result as literal text.
            if (code != 0) {
                if (code < 256) {
                    // A code names a byte of the file's 8-bit code page.
                    const char byte = static_cast<char>(code);
                    out += platform::Latin1ToUtf8(std::string_view(&byte, 1));
                } else {
                    out += platform::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
                }
                i += 6;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

XmlFile::XmlFile() = default;

XmlFile::~XmlFile() { Close(); }

bool XmlFile::IsWriting() const { return file_ != nullptr && file_->IsOpen(); }

// ---- Reader --------------------------------------------------------------------------------

bool XmlFile::Open(const std::filesystem::path& fileName) {
    // The old lines are dropped first. After a failed Open, every GetString finds nothing and
    // returns its default.
    lines_.clear();
    fileName_ = fileName;
    const auto bytes = platform::ReadFile(fileName);
    if (!bytes) {
        LastError = "Cannot Open XML-File " + fileName.string();
        return false;
    }
    std::string_view rest = *bytes;
    // The files are ISO-8859-1 by definition; a file that another tool saved as UTF-8 says so in
    // its declaration and is taken as it is.
    const std::string_view firstLine = rest.substr(0, rest.find('\n'));
    const bool utf8 = platform::ToLowerAscii(firstLine).find("encoding=\"utf-8\"") != std::string::npos;
    if (utf8 && rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    // Reserves one line per newline plus one. A last line without '\n' is still taken, while a
    // trailing '\n' adds no empty line.
    lines_.reserve(static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Files made on the device end their lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.push_back(utf8 ? std::string(line) : platform::Latin1ToUtf8(line));
    }
    return true;
}

std::string XmlFile::GetString(std::string_view key, int id, std::string_view defaultText) {
    // Components of the path; anything before the first '/' does not count.
    pathParts_.clear();
    // For example, CurrentPath "x/Route/Point id=\"2\"" gives the parts "Route" and "Point
    // id=\"2\"". Repeated slashes give no empty parts.
    std::string_view path = CurrentPath;
    const size_t firstSlash = path.find('/');
    path = firstSlash == std::string_view::npos ? std::string_view() : path.substr(firstSlash);
    while (!path.empty()) {
        const size_t start = path.find_first_not_of('/');
        if (start == std::string_view::npos) break;
        path.remove_prefix(start);
        const size_t end = path.find('/');
        pathParts_.push_back(path.substr(0, end));
        path = end == std::string_view::npos ? std::string_view() : path.substr(end);
    }

    size_t cursor = 0;
    std::string closing;
    // Each part is searched forward from where the previous one matched, so the parts must appear
    // in file order. Only the last part's closing tag, cut at the first space, bounds the item
    // search. With no parts, the whole file is searched.
    for (const std::string_view part : pathParts_) {
        const std::string opening = "<" + std::string(part) + ">";
        while (cursor < lines_.size() && lines_[cursor].find(opening) == std::string::npos) ++cursor;
        if (cursor == lines_.size()) {
            LastError = Format("GetString: Path(%s) not found !", CurrentPath.c_str());
            return std::string(defaultText);
        }
        closing = ClosingTag(part.substr(0, part.find(' ')));
    }

    const std::string item = OpeningTag(key, id);
    for (; cursor < lines_.size(); ++cursor) {
        const std::string& line = lines_[cursor];
        if (!closing.empty() && line.find(closing) != std::string::npos) break;
        if (line.find(item) == std::string::npos) continue;
        // The value lies between the first '>' and the first "</" on the line, so an element must
        // stand on one line. A line without that pair gives an empty string, not the default.
        const size_t start = line.find('>');
        const size_t end = line.find("</");
        if (start == std::string::npos || end == std::string::npos || end <= start) return {};
        return DecodeXmlText(std::string_view(line).substr(start + 1, end - start - 1));
    }
    LastError = Format("GetString: Item(%s) in Path(%s) not found !", item.c_str(), CurrentPath.c_str());
    return std::string(defaultText);
}

int32_t XmlFile::GetInt(std::string_view key, int id, int32_t defaultValue) {
    const std::string text = GetString(key, id, {});
    // A missing or empty element gives the default. Otherwise only the leading digits count:
    // "12abc" gives 12 and "abc" gives 0.
    return text.empty() ? defaultValue : LeadingInt(text);
}

bool XmlFile::GetBool(std::string_view key, int id, bool defaultValue) {
    const std::string text = GetString(key, id, {});
    // Only a leading value of 1 is true; "0" and "2" both give false.
    return text.empty() ? defaultValue : LeadingInt(text) == 1;
}

double XmlFile::GetDouble(std::string_view key, int id, double defaultValue) {
    std::string text = GetString(key, id, {});
    if (text.empty()) return defaultValue;
    // The first comma is taken as a decimal point, so "1,5" and "1.5" both give 1.5.
    if (const size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
    return LeadingDouble(text);
}

void XmlFile::GetStringToBuffer(std::string_view key, int id, char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    const std::string text = GetString(key, id, {});
    // Copies at most capacity - 1 bytes and steps back off continuation bytes, so a character that
    // would be cut is left out whole. The zeroed buffer supplies the terminator. For example,
    // capacity 3 with "aé" (3 bytes) copies just "a".
    size_t length = std::min(text.size(), capacity - 1);
    while (length > 0 && length < text.size() && IsContinuation(text[length])) --length;
    std::memset(buffer, 0, capacity);
    std::memcpy(buffer, text.data(), length);
}

void XmlFile::SetCurrentPath(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CurrentPath = FormatV(format, args);
    va_end(args);
}

// ---- Writer --------------------------------------------------------------------------------

bool XmlFile::Create(const std::filesystem::path& fileName) {
    // Commits any open output first. Writing the header then performs the lazy open of the new
    // file.
    Close();
    fileName_ = fileName;
    if (!EnsureOutput()) return false;
    bool ok = WriteLine(kHeader, "Cannot Create XML-File");
    if (ok && !stylesheet_.empty())
        ok = WriteLine(Format("<?xml:stylesheet type=\"text/xsl\" href=\"%s\"?>", stylesheet_.c_str()),
                       "Cannot Create XML-File");
    return ok;
}

bool XmlFile::EnsureOutput() {
    // Every write passes through here. After a failed open, file_ stays null, so the next write
    // tries again and sets writeFailed_ again if it fails.
    if (IsWriting()) return true;
    auto file = std::make_unique<platform::AtomicFile>();
    if (fileName_.empty() || !file->Open(fileName_)) {
        LastError = "Cannot Create XML-File";
        writeFailed_ = true;
        DebugLog::Log().Format("XmlFile::Create: %s: %s", fileName_.c_str(), file->Error().c_str());
        return false;
    }
    file_ = std::move(file);
    return true;
}

bool XmlFile::WriteLine(const std::string& utf8Line, const char* errorText) {
    if (!EnsureOutput()) return false;
    std::string bytes = platform::Utf8ToLatin1(utf8Line);
    bytes += '\n';
    if (!file_->Write(bytes)) {
        LastError = errorText;
        writeFailed_ = true;
        return false;
    }
    return true;
}

bool XmlFile::OpenBlock(std::string_view name, int id) {
    return WriteLine(OpeningTag(name, id), "OpenBlock: Write Error");
}

bool XmlFile::CloseBlock(std::string_view name) {
    return WriteLine(ClosingTag(name), "CloseBlock: Write Error");
}

bool XmlFile::AddInt(std::string_view name, int32_t value, int id) {
    return WriteLine(OpeningTag(name, id) + std::to_string(value) + ClosingTag(name), "AddInt: Write Error");
}

bool XmlFile::AddDouble(std::string_view name, double value, int id) {
    // Width and precision come from doubleWidth_ and doublePrecision_: with width 8 and precision
    // 3, 1.5 is written as "   1.500".
    const std::string number = Format("%*.*f", doubleWidth_, doublePrecision_, value);
    return WriteLine(OpeningTag(name, id) + number + ClosingTag(name), "AddDouble: Write Error");
}

bool XmlFile::AddEncoded(std::string_view name, const std::string& encoded, int id) {
    return WriteLine(OpeningTag(name, id) + encoded + ClosingTag(name), "AddString: Write Error");
}

bool XmlFile::AddString(std::string_view name, std::string_view text, int id) {
    // The raw text is cut to kMaxShortValue characters before encoding and again after it, because
    // a reference counts as six characters. LimitEncoded keeps the second cut from splitting one.
    const std::string encoded = EncodeXmlText(LimitCharacters(text, kMaxShortValue));
    return AddEncoded(name, std::string(LimitEncoded(encoded, kMaxShortValue)), id);
}

bool XmlFile::AddString(std::string_view name, std::u16string_view text, int id) {
    // UTF-16 text goes through AddLongString and so escapes the kMaxShortValue limit.
    return AddLongString(name, platform::Utf16ToUtf8(text), id);
}

bool XmlFile::AddLongString(std::string_view name, std::string_view text, int id) {
    return AddEncoded(name, EncodeXmlText(text), id);
}

bool XmlFile::AddBool(std::string_view name, bool value, int id) {
    return AddString(name, std::string_view(value ? "1" : "0"), id);
}

bool XmlFile::Close() {
    // A write that failed before any file was open (a failed lazy create) still fails the Close.
    // Its LastError keeps the reason ("Cannot Create XML-File", "AddInt: Write Error", ...): only
    // a failed commit of an open file is a close error of its own.
    const bool writeFailed = writeFailed_;
    // The flag is cleared at once, so the next file starts without the old failure.
    writeFailed_ = false;
    if (!file_) return !writeFailed;
    // The file is moved out before the commit, so IsWriting is false after Close even when the
    // commit fails.
    auto file = std::move(file_);
    if (!file->Commit()) {
        LastError = "Close: Write Error";
        DebugLog::Log().Format("XmlFile::Close: %s: %s", fileName_.c_str(), file->Error().c_str());
        return false;
    }
    return true;
}

}  // namespace trelvo
