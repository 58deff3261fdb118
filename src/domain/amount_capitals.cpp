#include "domain/amount_capitals.h"

#include <array>

namespace qv {

namespace {

constexpr std::array<const char*, 10> kDigits = {"零", "壹", "贰", "叁", "肆",
                                                 "伍", "陆", "柒", "捌", "玖"};
constexpr std::array<const char*, 4> kPlaces = {"", "拾", "佰", "仟"};
constexpr std::array<const char*, 4> kGroups = {"", "万", "亿", "万亿"};
constexpr Fen kYuanLimit = 10000000000000000; // 10^16: past the 万亿 group

// One group of four digits, its leading zeros left to the caller; inner zeros as one 零,
// trailing ones not written.
void appendGroup(std::string& out, int group) {
    bool pendingZero = false;
    bool started = false;
    for (int place = 3; place >= 0; --place) {
        int divisor = 1;
        for (int i = 0; i < place; ++i)
            divisor *= 10;
        const int digit = group / divisor % 10;
        if (digit == 0) {
            pendingZero = started;
            continue;
        }
        if (pendingZero)
            out += kDigits[0];
        out += kDigits[static_cast<std::size_t>(digit)];
        out += kPlaces[static_cast<std::size_t>(place)];
        started = true;
        pendingZero = false;
    }
}

} // namespace

std::optional<std::string> amountInCapitals(Fen fen) {
    if (fen < 0 || fen / 100 >= kYuanLimit)
        return std::nullopt;
    const Fen yuan = fen / 100;
    const int jiao = static_cast<int>(fen / 10 % 10);
    const int fenDigit = static_cast<int>(fen % 10);

    std::string out;
    if (yuan > 0) {
        std::array<int, 4> groups{};
        Fen rest = yuan;
        for (int& g : groups) {
            g = static_cast<int>(rest % 10000);
            rest /= 10000;
        }
        bool started = false;
        bool pendingZero = false;
        for (int i = 3; i >= 0; --i) {
            const int g = groups[static_cast<std::size_t>(i)];
            if (g == 0) {
                pendingZero = started;
                continue;
            }
            // Zeros before this group's first digit, inside the amount, are read as one 零.
            if (started && (pendingZero || g < 1000))
                out += kDigits[0];
            appendGroup(out, g);
            out += kGroups[static_cast<std::size_t>(i)];
            started = true;
            pendingZero = false;
        }
        out += "元";
    }
    if (jiao == 0 && fenDigit == 0)
        return out.empty() ? std::string("零元整") : out + "整";
    if (jiao > 0) {
        out += kDigits[static_cast<std::size_t>(jiao)];
        out += "角";
    } else if (yuan > 0) {
        out += kDigits[0];
    }
    if (fenDigit > 0) {
        out += kDigits[static_cast<std::size_t>(fenDigit)];
        out += "分";
    } else {
        out += "整";
    }
    return out;
}

} // namespace qv
