#include "domain/money.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qv {

std::string formatAmount(double yuan) {
    if (!std::isfinite(yuan))
        yuan = 0;
    const bool negative = std::signbit(yuan);
    const double a = std::fabs(yuan);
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
