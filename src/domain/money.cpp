#include "domain/money.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

namespace qv {

namespace {

std::string fenText(bool negative, std::uint64_t fen) {
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    for (int i = 0; i < 2; ++i) {
        *--p = static_cast<char>('0' + fen % 10);
        fen /= 10;
    }
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + fen % 10);
        fen /= 10;
    } while (fen > 0);
    if (negative && std::string_view(p, static_cast<std::size_t>(end - p)) != "0.00")
        *--p = '-';
    return std::string(p, end);
}

} // namespace

std::string formatAmount(double yuan) {
    if (!std::isfinite(yuan))
        yuan = 0;
    const bool negative = std::signbit(yuan);
    const double a = std::fabs(yuan);
    // Nearly every amount is a whole number of fen, far from a half: a × 100 in double
    // precision is then within 1/64 of the fen and rounding it is exact. Only a value near a
    // half fen needs its exact decimal expansion.
    if (a < 1e12) {
        const double x = a * 100.0;
        const double whole = std::floor(x);
        const double fraction = x - whole;
        if (std::fabs(fraction - 0.5) > 0.05)
            return fenText(negative, static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0));
    }
    // The exact decimal expansion of the double decides the rounding, so a true half
    // (0.125) goes up while 0.285 (really 0.28499…) goes down.
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, "%.60f", a);
    std::string digits(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    const auto dot = digits.find('.');
    std::string intPart = digits.substr(0, dot);
    std::string frac = digits.substr(dot + 1);
    std::string keep = intPart + frac.substr(0, 2);
    const char third = frac.size() > 2 ? frac[2] : '0';
    if (third >= '5') {
        // Round the kept digits up by one unit in the last place.
        int i = static_cast<int>(keep.size()) - 1;
        while (i >= 0 && keep[static_cast<std::size_t>(i)] == '9') {
            keep[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0)
            keep.insert(keep.begin(), '1');
        else
            ++keep[static_cast<std::size_t>(i)];
    }
    std::string out = keep.substr(0, keep.size() - 2) + "." + keep.substr(keep.size() - 2);
    if (negative && out != "0.00")
        out.insert(out.begin(), '-');
    return out;
}

AmountText readAmountText(std::string_view s) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    AmountText bad;
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    const std::string_view intDigits = s.substr(intStart, i - intStart);
    std::string_view fracDigits;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        fracDigits = s.substr(fracStart, i - fracStart);
    }
    if (intDigits.empty() && fracDigits.empty())
        return bad;
    // An exponent beyond any sensible one is kept at a bound that still decides the
    // outcome (too large, or zero), so that counting it never overflows.
    constexpr long long kExponentBound = 1000000;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i] == '-';
            ++i;
        }
        const std::size_t expStart = i;
        while (i < s.size() && isDigit(s[i])) {
            if (exponent < kExponentBound)
                exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (i == expStart)
            return bad;
        exponent = expNegative ? -exponent : exponent;
    }
    if (i != s.size())
        return bad;

    // The significant digits d0 d1 … (intDigits then fracDigits, leading zeros dropped) with
    // `point` of them before the decimal point. The fen are the first point + 2 digits; the
    // digit after them alone decides an exact-half-upward rounding.
    const std::size_t total = intDigits.size() + fracDigits.size();
    const auto digitAt = [&](std::size_t k) -> int {
        if (k >= total)
            return 0;
        return (k < intDigits.size() ? intDigits[k] : fracDigits[k - intDigits.size()]) - '0';
    };
    std::size_t lead = 0;
    while (lead < total && digitAt(lead) == 0)
        ++lead;
    if (lead == total)
        return {AmountText::Status::Ok, 0, false};
    const long long point =
        static_cast<long long>(intDigits.size()) - static_cast<long long>(lead) + exponent;
    const long long fenDigits = point + 2;
    // More than 12 fen digits with a non-zero first digit is at least 10^12 fen.
    if (fenDigits > 12)
        return {AmountText::Status::TooLarge, 0, negative};
    Fen fen = 0;
    for (long long k = 0; k < fenDigits; ++k)
        fen = fen * 10 + digitAt(lead + static_cast<std::size_t>(k));
    if (fenDigits >= 0 && digitAt(lead + static_cast<std::size_t>(fenDigits)) >= 5)
        ++fen;
    if (fen > kAmountCeilingFen)
        return {AmountText::Status::TooLarge, 0, negative};
    return {AmountText::Status::Ok, fen, negative && fen != 0};
}

std::string shortestNumber(double value) {
    if (!std::isfinite(value))
        return "0";
    if (value == 0)
        return "0"; // also turns -0 into 0
    char buf[400];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc())
        return "0";
    return std::string(buf, ptr);
}

nlohmann::ordered_json jsonNumber(double value) {
    if (!std::isfinite(value))
        return nullptr;
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return static_cast<std::int64_t>(value);
    return value;
}

} // namespace qv
