#pragma once

#include <cstdint>
#include <string>

namespace qv {

using Fen = std::int64_t;

// yuan → whole fen: ×100 in double precision, nearest, an exact half upward; non-finite → 0.
Fen toFen(double yuan);
double fromFen(Fen fen);
// Rounds a double-precision product (already in fen) to the nearest fen, half upward.
Fen roundHalfUp(double value);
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
