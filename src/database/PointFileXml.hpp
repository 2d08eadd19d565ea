#pragma once
// Shared reading machinery of the point files (waypoints and runway data): Expat fed line by line
// in chunks of at most 195 bytes, attribute lookup, and the locale-free number readers.
#include <expat.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace trelvo::pointfile {

inline constexpr std::size_t kChunkBytes = 195;
// Element text is collected up to this many UTF-16 units; a piece that does not fit is dropped.
inline constexpr std::size_t kTextBufferChars = 480;

struct ParseError {
    bool failed = false;
    std::string message;  // Expat's error string
    int line = 0;
};

// Feeds the bytes to the parser one line at a time (a line longer than kChunkBytes is fed in
// several pieces), the last piece marked final. Stops at the first error, or when a handler
// called XML_StopParser. Returns the error, if any.
ParseError FeedInChunks(XML_Parser parser, std::string_view bytes);

// Value of the attribute whose name equals `name` ignoring ASCII case; nullptr when absent.
const XML_Char* FindAttribute(const XML_Char** attributes, std::string_view name);

bool NameIs(const XML_Char* element, std::string_view name);

// Collects element text under the buffer limit.
class TextBuffer {
public:
    void Clear() {
        text_.clear();
        units_ = 0;
    }
    void Append(const XML_Char* data, int length);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    std::size_t units_ = 0;
};

// Leading integer as the C library's atoi reads it (blanks, sign, digits); 0 without digits.
// Saturates instead of overflowing.
int ParseLeadingInt(std::string_view text);
// Leading decimal number (blanks, sign, digits, '.', exponent); 0 when there is none.
double ParseLeadingDouble(std::string_view text);

}  // namespace trelvo::pointfile
