#pragma once
// Field access, checksums and sentence output shared by the parser and the ports.
#include "foundation/Rounding.hpp"
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trelvo {

// Anything a whole sentence can be written to (a port, a test recorder).
class SentenceSink {
public:
    virtual ~SentenceSink() = default;
    // Writes the bytes as one unit; false when nothing could be written.
    virtual bool WriteSentence(std::string_view bytes) = 0;
};

// Field capacities of the sentence layouts (a field needs length + 1 < capacity).
inline constexpr std::size_t kFieldCapacity = 80;
inline constexpr std::size_t kTimeFieldCapacity = 28;
inline constexpr std::size_t kHemisphereCapacity = 10;
// Longest text SendNmeaSentence converts; the rest is cut.
inline constexpr std::size_t kMaxSentenceText = 280;

// Copies field `index` (0 = the address, "$GPRMC") into dest and returns true when it exists,
// fits (length + 1 < capacity) and is not empty. dest is always NUL-terminated (when capacity
// is not 0) and left empty when the result is false.
bool GetNmeaField(std::string_view sentence, int index, char* dest, std::size_t capacity);

// The same rule over a sentence split once; the parser's fast path.
class NmeaFields {
public:
    static constexpr int kMaxFields = 48;
    explicit NmeaFields(std::string_view sentence);
    int Count() const { return count_; }
    // The field's text when it exists, fits the capacity and is not empty.
    bool Get(int index, std::size_t capacity, std::string_view& out) const;
    // The raw field, empty when it does not exist.
    std::string_view Raw(int index) const { return index < count_ ? fields_[index] : std::string_view(); }

private:
    std::string_view fields_[kMaxFields];
    int count_ = 0;  // fields beyond kMaxFields are not looked at
};

// XOR of the characters between the leading '$' (or '!') and the end of text.
std::uint8_t NmeaChecksum(std::string_view body);

// Writes text (at most kMaxSentenceText characters) to the port: with checksum it appends
// "*%02X\r\n" over all characters after the first, otherwise "\r\n". Nothing is written when
// port is null. Returns whether the port took the bytes.
bool SendNmeaSentence(SentenceSink* port, std::string_view text, bool withChecksum);

// Locale-free number reading with the C library's lenient rules (leading blanks and sign,
// stop at the first character that does not fit, nothing readable gives 0). Integers saturate.
std::int32_t NmeaInt(std::string_view text);
double NmeaDouble(std::string_view text);


}  // namespace trelvo
