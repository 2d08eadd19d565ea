/*
 * Provides the field splitting, checksums, number reading and sentence output used by the NMEA
 * parser and the ports. NmeaFields splits a sentence once into views over the caller's text. That
 * text must outlive the NmeaFields, and Get applies the same fits-and-non-empty rule as
 * GetNmeaField. SendNmeaSentence uses NmeaChecksum to frame outgoing text. NmeaInt and NmeaDouble
 * read numbers without locale and turn unreadable text into 0.
 */
#include "sensors/NmeaSentence.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace trelvo {

namespace {

bool FieldFits(std::string_view field, std::size_t capacity) {
    // Capacity counts a terminator, so a capacity of 80 admits fields of up to 78 characters.
    return field.size() + 1 < capacity;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool GetNmeaField(std::string_view sentence, int index, char* dest, std::size_t capacity) {
    if (capacity > 0) dest[0] = '\0';
    if (index < 0) return false;
    std::size_t start = 0;
    // Each step skips one comma; too few commas means the field does not exist.
    for (int i = 0; i < index; ++i) {
        const std::size_t comma = sentence.find(',', start);
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
    std::size_t end = sentence.find(',', start);
    if (end == std::string_view::npos) end = sentence.size();
    const std::string_view field = sentence.substr(start, end - start);
    if (!FieldFits(field, capacity)) return false;
    std::memcpy(dest, field.data(), field.size());
    dest[field.size()] = '\0';
    // An empty field returns false even though dest holds a valid empty string.
    return !field.empty();
}

NmeaFields::NmeaFields(std::string_view sentence) {
    // One pass over short fields: a plain loop beats a library search per field.
    const char* data = sentence.data();
    const std::size_t size = sentence.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != ',') continue;
        // The caller's sentence is not copied; each field views its characters.
        fields_[count_++] = std::string_view(data + start, i - start);
        start = i + 1;
        // Stops after 48 fields; the rest of the text, commas included, is never split.
        if (count_ == kMaxFields) return;
    }
    // The last field runs to the end, so text without commas yields one field and empty text one
    // empty field.
    fields_[count_++] = std::string_view(data + start, size - start);
}

bool NmeaFields::Get(int index, std::size_t capacity, std::string_view& out) const {
    out = std::string_view();
    if (index < 0 || index >= count_) return false;
    const std::string_view field = fields_[index];
    if (!FieldFits(field, capacity) || field.empty()) return false;
    out = field;
    return true;
}

std::uint8_t NmeaChecksum(std::string_view body) {
    std::uint8_t sum = 0;
    // Starts at index 1 to skip the leading '$' or '!'.
    for (std::size_t i = 1; i < body.size(); ++i) sum ^= static_cast<std::uint8_t>(body[i]);
    return sum;
}

bool SendNmeaSentence(SentenceSink* port, std::string_view text, bool withChecksum) {
    if (port == nullptr) return false;
    if (text.size() > kMaxSentenceText) text = text.substr(0, kMaxSentenceText);
    // Eight spare bytes hold "*XX\r\n" (5 characters) plus snprintf's NUL.
    char buffer[kMaxSentenceText + 8];
    std::memcpy(buffer, text.data(), text.size());
    std::size_t length = text.size();
    if (withChecksum) {
        const int n = std::snprintf(buffer + length, sizeof buffer - length, "*%02X\r\n", NmeaChecksum(text));
        length += static_cast<std::size_t>(n);
    } else {
        buffer[length++] = '\r';
        buffer[length++] = '\n';
    }
    return port->WriteSentence(std::string_view(buffer, length));
}

std::int32_t NmeaInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops just past the int32 range, so the int64 cannot overflow, while "-2147483648" still
        // reaches the minimum exactly.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) break;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

double NmeaDouble(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    // The sign is handled here because from_chars accepts no leading '+'.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Only plain decimal notation: "inf", "nan" and hexadecimal are not numbers on the wire.
    if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return 0.0;
    double value = 0.0;
    const char* first = text.data() + i;
    const auto result = std::from_chars(first, text.data() + text.size(), value, std::chars_format::fixed);
    // A parse error or an out-of-range value gives 0; trailing text such as "12.5abc" just ends
    // the number at 12.5.
    if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

}  // namespace trelvo
