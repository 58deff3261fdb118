#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

using Fen = std::int64_t;

// Far beyond any payroll figure, yet small enough that twelve months of sums and a rate
// product stay inside 64 bits: absurd input cannot overflow the engine.
inline constexpr double kFenLimit = 1e15;

// Rounds a double-precision value (already in fen) to the nearest fen, an exact half upward.
// floor(x + 0.5) would misround 0.49999999999999994; the fractional part is exact instead.
// Inline because the engine calls it dozens of times per schedule.
inline Fen roundHalfUp(double value) {
    if (!(value > -kFenLimit && value < kFenLimit)) {
        if (value != value)
            return 0; // NaN
        return value > 0 ? static_cast<Fen>(kFenLimit) : -static_cast<Fen>(kFenLimit);
    }
    Fen whole = static_cast<Fen>(value); // truncates toward zero
    if (static_cast<double>(whole) > value)
        --whole;
    return whole + (value - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// yuan → whole fen: ×100 in double precision, nearest, an exact half upward; non-finite → 0.
inline Fen toFen(double yuan) {
    const double v = yuan * 100.0;
    if (!(v > -kFenLimit && v < kFenLimit)) // rare: out of range, infinite or NaN
        return yuan - yuan != 0 ? 0 : roundHalfUp(v);
    Fen whole = static_cast<Fen>(v);
    if (static_cast<double>(whole) > v)
        --whole;
    return whole + (v - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

inline double fromFen(Fen fen) {
    return static_cast<double>(fen) / 100.0;
}

// The largest amount one field may hold: 1,000,000,000 yuan. Anything above it in a file or
// a field is a typing slip or a broken file, and is refused rather than quietly capped.
inline constexpr Fen kAmountCeilingFen = 100000000000;

// An amount written as decimal text, rounded to whole fen in decimal: 36000.005 gives
// 3600001 fen, 1.005 gives 101, which a detour through a double would both round down.
struct AmountText {
    enum class Status { Ok, Invalid, TooLarge };
    Status status = Status::Invalid;
    Fen fen = 0;           // Ok only: the magnitude, nearest fen, an exact half upward
    bool negative = false; // a minus sign stood before a non-zero amount
};
// Reads [+-] digits [. digits] [e|E [+-] digits] as a whole (at least one mantissa digit;
// "12." and ".5" are numbers). No blanks, separators, inf, nan or hex. TooLarge: the
// rounded magnitude is above kAmountCeilingFen.
AmountText readAmountText(std::string_view text);
// Two decimals, no separators, "-" for negatives; an exact half rounds away from zero.
std::string formatAmount(double yuan);
// Shortest text that reads back as the same double, whole numbers without a decimal point.
std::string shortestNumber(double value);

} // namespace qv

#include <nlohmann/json.hpp>

namespace qv {
// A JSON number that a standard writer prints without ".0" when the value is whole.
nlohmann::ordered_json jsonNumber(double value);
} // namespace qv
