#pragma once
// Frames NMEA lines out of a byte stream the way the reader threads do: '$' starts a new
// sentence, CR or LF ends it, lines shorter than 8 characters are dropped. The buffer is
// bounded: an over-long line, or one with control characters in it, is thrown away up to the
// next '$' instead of being handed on in pieces. A sentence garbled by control characters (a
// receiver that writes terminal escape codes into it) counts as a checksum error, as any other
// corrupt sentence does, so the diagnostics show it.
#include "sensors/NmeaContext.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trelvo {

class LineFramer {
public:
    static constexpr std::size_t kBufferSize = 200;  // at most 199 characters per line
    static constexpr std::size_t kMinimumLine = 8;

    // With a context, the freshness counters are reset for every character of a "$G..."
    // (GPS) or "$R..." (attitude) sentence.
    explicit LineFramer(NmeaContext* context = nullptr) : context_(context) {}

    template <class OnLine>
    void Feed(std::string_view bytes, OnLine&& onLine) {
        for (const char c : bytes) {
            if (c == '\r' || c == '\n') {
                if (!discarding_ && length_ >= kMinimumLine) onLine(std::string_view(buffer_, length_));
                length_ = 0;
                discarding_ = false;
                continue;
            }
            if (c == '$') {
                length_ = 0;
                discarding_ = false;
            } else if (discarding_) {
                continue;
            } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                Discard(false);
                continue;
            } else if (length_ >= kBufferSize - 1) {
                Discard(true);
                continue;
            }
            buffer_[length_++] = c;
            if (context_ != nullptr && length_ >= 2) NoteFreshness();
        }
    }

    void Reset() {
        length_ = 0;
        discarding_ = false;
    }
    std::uint64_t OverlongLines() const { return overlong_; }
    std::uint64_t DamagedLines() const { return damaged_; }

private:
    void Discard(bool overlong) {
        (overlong ? overlong_ : damaged_)++;
        if (!overlong && context_ != nullptr && length_ > 0 && buffer_[0] == '$') CountDamagedSentence();
        length_ = 0;
        discarding_ = true;
    }
    void NoteFreshness();
    void CountDamagedSentence();

    NmeaContext* context_;
    char buffer_[kBufferSize];
    std::size_t length_ = 0;
    bool discarding_ = false;
    std::uint64_t overlong_ = 0;
    std::uint64_t damaged_ = 0;
};

}  // namespace trelvo
