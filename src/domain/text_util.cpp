#include "domain/text_util.h"

namespace qv {

std::size_t whitespaceLengthAt(std::string_view s) {
    if (s.empty())
        return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d))
        return 1;
    if (c == 0xC2 && s.size() >= 2 && (b(1) == 0xA0 || b(1) == 0x85))
        return 2;
    if (s.size() >= 3) {
        if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80)
            return 3; // U+3000
        if (c == 0xEF && b(1) == 0xBB && b(2) == 0xBF)
            return 3; // U+FEFF
        if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80)
            return 3; // U+1680
        if (c == 0xE2 && b(1) == 0x80 &&
            ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
            return 3; // U+2000–200A, U+2028, U+2029, U+202F
        if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F)
            return 3; // U+205F
    }
    return 0;
}

std::string_view trimUnicode(std::string_view s) {
    while (std::size_t n = whitespaceLengthAt(s))
        s.remove_prefix(n);
    // Trailing side: try the possible code point lengths from the end.
    for (bool trimmed = true; trimmed && !s.empty();) {
        trimmed = false;
        for (std::size_t len : {1u, 2u, 3u}) {
            if (s.size() >= len && whitespaceLengthAt(s.substr(s.size() - len)) == len) {
                s.remove_suffix(len);
                trimmed = true;
                break;
            }
        }
    }
    return s;
}

std::optional<long long> leadingInteger(std::string_view s) {
    s = trimUnicode(s);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    long long v = 0;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (v < 100000000000LL)
            v = v * 10 + (s[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return negative ? -v : v;
}

} // namespace qv

namespace qv {

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len = 0;
        unsigned int cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (end - p < len)
            return false;
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += len;
    }
    return true;
}

} // namespace qv
