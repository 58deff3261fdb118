#include "exchange/name_order.h"
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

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

} // namespace

int compareNames(std::string_view a, std::string_view b) {
    const std::wstring wa = platform::widenUtf8(a);
    const std::wstring wb = platform::widenUtf8(b);
    const int r = ::CompareStringEx(L"zh-CN", 0, wa.c_str(), static_cast<int>(wa.size()),
                                    wb.c_str(), static_cast<int>(wb.size()), nullptr, nullptr, 0);
    if (r == 0)
        return byteCompare(a, b); // the locale is missing: still a total order, if not pinyin
    return r == CSTR_LESS_THAN ? -1 : (r == CSTR_GREATER_THAN ? 1 : 0);
}

} // namespace qv
