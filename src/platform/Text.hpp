#pragma once
// Text codecs at the file boundary. Inside the program every string is UTF-8; the data files
// of the device are 8-bit ISO-8859-1/CP1252 and the binary layouts hold UTF-16LE.
#include <string>
#include <string_view>

namespace trelvo::platform {

// CP1252 (a superset of ISO-8859-1 for printable text) to UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);
// UTF-8 to CP1252; characters without a code are replaced by '?', malformed bytes as well.
std::string Utf8ToLatin1(std::string_view utf8);
// True when the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// UTF-16 little-endian bytes (binary layouts) to/from UTF-8.
std::string Utf16LeBytesToUtf8(std::string_view bytes);
std::string Utf8ToUtf16LeBytes(std::string_view utf8);
// A fixed-size UTF-16LE field of a binary layout: the text up to the first NUL code unit.
std::string Utf16LeFieldToUtf8(std::string_view bytes);
// The UTF-8 text cut to at most `units` UTF-16 code units (the size of a fixed UTF-16 field),
// never inside a surrogate pair.
std::string CutToUtf16Units(const std::string& text, std::size_t units);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// ASCII-only case folding, locale-free.
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace trelvo::platform
