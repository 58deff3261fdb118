#include "exchange/name_order.h"
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <numeric>
#include <string>

// Windows builds collate with the system's own rules for zh-CN, whose default sort is by
// pronunciation, i.e. pinyin: no ICU to ship beside the program. Ill-formed UTF-8 becomes
// U+FFFD on the way to UTF-16, as it does for ICU.

namespace qv {

namespace {

int byteCompare(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The code point at `i` of well-formed UTF-16 (widenUtf8 never leaves a lone surrogate).
char32_t codePointAt(const std::wstring& s, std::size_t i) {
    const auto u = static_cast<char32_t>(s[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size())
        return 0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
    return u;
}

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF) || c == 0x3007;
}

bool isLetter(const std::wstring& s, std::size_t i) {
    WORD type = 0;
    const int units = static_cast<char32_t>(s[i]) >= 0xD800 && s[i] <= 0xDBFF ? 2 : 1;
    return ::GetStringTypeW(CT_CTYPE1, s.data() + i, units, &type) && (type & C1_ALPHA);
}

// The zh collation of ICU puts Han before every other script, while Windows' puts Latin
// first ("Alice" before "艾伦"). So where the names first part between a Han character and a
// letter of another script, Han comes first; everything else is the system's.
int hanFirst(const std::wstring& a, const std::wstring& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i >= a.size() || i >= b.size())
        return 0;
    // Back to the start of a surrogate pair the names share the first half of.
    if (i > 0 && a[i - 1] >= 0xD800 && a[i - 1] <= 0xDBFF)
        --i;
    const bool hanA = isHan(codePointAt(a, i));
    const bool hanB = isHan(codePointAt(b, i));
    if (hanA && !hanB && isLetter(b, i))
        return -1;
    if (hanB && !hanA && isLetter(a, i))
        return 1;
    return 0;
}

} // namespace

int compareNames(std::string_view a, std::string_view b) {
    const std::wstring wa = platform::widenUtf8(a);
    const std::wstring wb = platform::widenUtf8(b);
    if (const int scripts = hanFirst(wa, wb))
        return scripts;
    const int r = ::CompareStringEx(L"zh-CN", 0, wa.c_str(), static_cast<int>(wa.size()),
                                    wb.c_str(), static_cast<int>(wb.size()), nullptr, nullptr, 0);
    if (r == 0)
        return byteCompare(a, b); // the locale is missing: still a total order, if not pinyin
    return r == CSTR_LESS_THAN ? -1 : (r == CSTR_GREATER_THAN ? 1 : 0);
}

std::vector<std::size_t> orderByName(const std::vector<std::string_view>& names) {
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&names](std::size_t a, std::size_t b) {
        return nameLess(names[a], names[b]);
    });
    return order;
}

} // namespace qv
