#pragma once

#include <cstdint>

namespace trelvo {

// The program's one rounding rule: add 0.5, then truncate toward zero. This is
// deliberately not round-half-away-from-zero: a product of -2.7 gives -2, not -3.
// Stored file formats and on-screen positions depend on this exact behaviour.

// value * factor + 0.5, truncated toward zero to 32 bits.
inline std::int32_t ScaleRound(std::int64_t value, double factor) {
    return static_cast<std::int32_t>(static_cast<double>(value) * factor + 0.5);
}

// value / divisor + 0.5, truncated toward zero to 32 bits.
inline std::int32_t DivideRound(std::int64_t value, double divisor) {
    return static_cast<std::int32_t>(static_cast<double>(value) / divisor + 0.5);
}

// The same rule applied to a value that is already floating point.
inline std::int32_t RoundHalfUpTruncate(double value) {
    return static_cast<std::int32_t>(value + 0.5);
}

}  // namespace trelvo
