/*
 * Implements the shared Expat helpers: a feeder that hands the parser one line, or one kChunkBytes
 * slice of a long line, at a time and turns its status into a ParseError; case-insensitive
 * attribute and element name tests; a text collector capped in UTF-16 units; and thin wrappers
 * over the locale-free number readers. Expat delivers character data in pieces, so handlers append
 * every piece to a TextBuffer and clear it themselves between elements.
 */
#include "database/PointFileXml.hpp"

#include "foundation/NumberText.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "database/WaypointText.hpp"
#include "platform/Text.hpp"

namespace trelvo::pointfile {

ParseError FeedInChunks(XML_Parser parser, std::string_view bytes) {
    ParseError result;
    std::size_t pos = 0;
    do {
        // Worked example: for "ab\ncd" the first piece ends just after the newline (end = 3) and
        // the second runs to the end (end = 5). A 400-byte line without a newline is fed as 195 +
        // 195 + 10 bytes.
        std::size_t end = bytes.find('\n', pos);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end - pos > kChunkBytes) end = pos + kChunkBytes;
        // Empty input still makes one call with zero bytes marked final, so the parser sees the
        // end of the document.
        const bool last = end >= bytes.size();
        const XML_Status status =
            XML_Parse(parser, bytes.data() + pos, static_cast<int>(end - pos), last ? XML_TRUE : XML_FALSE);
        if (status == XML_STATUS_ERROR) {
            const XML_Error code = XML_GetErrorCode(parser);
            if (code == XML_ERROR_ABORTED) break;  // stopped by a handler: not an error
            result.failed = true;
            const XML_LChar* text = XML_ErrorString(code);
            result.message = text ? text : "unknown error";
            result.line = static_cast<int>(XML_GetCurrentLineNumber(parser));
            break;
        }
        // A suspended parse ends the feed without an error being set.
        if (status == XML_STATUS_SUSPENDED) break;
        XML_ParsingStatus parsing{};
        XML_GetParsingStatus(parser, &parsing);
        if (parsing.parsing == XML_FINISHED) break;
        pos = end;
    } while (pos < bytes.size());
    return result;
}

const XML_Char* FindAttribute(const XML_Char** attributes, std::string_view name) {
    // Expat passes name/value pairs in one array ending with a null name, so names sit at even
    // indexes and each value follows its name.
    for (std::size_t i = 0; attributes && attributes[i]; i += 2) {
        if (platform::EqualsNoCase(attributes[i], name)) return attributes[i + 1];
    }
    return nullptr;
}

bool NameIs(const XML_Char* element, std::string_view name) { return platform::EqualsNoCase(element, name); }

void TextBuffer::Append(const XML_Char* data, int length) {
    if (length <= 0) return;
    const std::string_view piece(data, static_cast<std::size_t>(length));
    const std::size_t units = Utf16Units(piece);
    // A piece is taken whole or dropped whole; a later, shorter piece may still fit under the
    // limit.
    if (units_ + units > kTextBufferChars) return;
    text_.append(piece);
    units_ += units;
}

int ParseLeadingInt(std::string_view text) { return LeadingInt32(text); }

double ParseLeadingDouble(std::string_view text) { return LeadingDecimal(text); }

}  // namespace trelvo::pointfile
