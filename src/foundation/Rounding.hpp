#pragma once

#include <concepts>
#include <cstdint>
#include <limits>

namespace trelvo {

// The program's one rounding rule: add 0.5, then truncate toward zero. This is deliberately
// not round-half-away-from-zero: 2.5 gives 3, but -2.7 gives -2. Stored file formats and
// on-screen positions depend on exactly this behaviour, so never replace it with lround.

// Truncation toward zero into 32 bits. Values outside the range saturate and NaN gives 0, so
// hostile input can never reach the undefined double-to-int conversion.
constexpr std::int32_t TruncateToInt32(double value) {
    if (value != value) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// A floating-point value under the rounding rule (value + 0.5, truncated toward zero).
constexpr std::int32_t RoundHalfUpTruncate(double value) {
    return TruncateToInt32(value + 0.5);
}

// value * factor + 0.5, computed in double, truncated toward zero to 32 bits.
// Only integer values are accepted: a double argument would be truncated silently first.
template <std::integral T>
constexpr std::int32_t ScaleRound(T value, double factor) {
    return RoundHalfUpTruncate(static_cast<double>(value) * factor);
}

// value / divisor + 0.5, computed in double, truncated toward zero to 32 bits.
template <std::integral T>
constexpr std::int32_t DivideRound(T value, double divisor) {
    return RoundHalfUpTruncate(static_cast<double>(value) / divisor);
}

}  // namespace trelvo
