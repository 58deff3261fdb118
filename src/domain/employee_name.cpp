/*
 * Turns a name as given into the one the roster keeps, and says whether it should have been
 * refused. checkEmployeeName first reduces broken UTF-8 to its ASCII, then drops unwanted code
 * points, trims, and cuts to the allowed length. It returns a usable name even with a fault, and
 * nameFaultMessage words that fault for the user.
 */
#include "domain/employee_name.h"

#include "domain/text_util.h"

namespace qv {

namespace {

// Decodes one code point of valid UTF-8 at s[i]; the length through len.
char32_t codePointAt(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    // Lead bytes are told apart by rising limits alone, which holds only for valid text: i must
    // stand on the first byte of a character.
    if (c < 0xE0) {
        len = 2;
        return (char32_t(c & 0x1F) << 6) | (b(1) & 0x3F);
    }
    if (c < 0xF0) {
        len = 3;
        return (char32_t(c & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    len = 4;
    return (char32_t(c & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
           (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

bool isControl(char32_t c) {
    // U+2028 and U+2029 break lines as surely as LF does.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool isDirectionControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Characters that show nothing: a name that holds one looks like another name and never
// matches it.
bool isInvisible(char32_t c) {
    return c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           c == 0x2060 || c == 0xFEFF;
}

} // namespace

CheckedName checkEmployeeName(std::string_view given) {
    CheckedName out;
    if (!isValidUtf8(given)) {
        // Whatever the bytes meant, they are no name; what is left is its ASCII.
        out.fault = NameFault::ControlCharacter;
        for (const char c : given)
            if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
                out.name.push_back(c);
        // given now views out.name, so out.name must stay untouched until the comparison near the
        // end has been made.
        given = out.name;
    }
    std::string kept;
    kept.reserve(given.size());
    for (std::size_t i = 0; i < given.size();) {
        std::size_t len = 1;
        const char32_t c = codePointAt(given, i, len);
        if (isControl(c)) {
            // value_or keeps the first fault found, so later ones do not replace it.
            out.fault = out.fault.value_or(NameFault::ControlCharacter);
        } else if (isDirectionControl(c)) {
            out.fault = out.fault.value_or(NameFault::DirectionControl);
        } else if (!isInvisible(c)) {
            kept.append(given.substr(i, len));
        }
        i += len;
    }
    std::string trimmed(trimUnicode(kept));
    std::size_t chars = 0;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        // Continuation bytes (10xxxxxx) are passed over, so the count is of characters.
        if ((static_cast<unsigned char>(trimmed[i]) & 0xC0) == 0x80)
            continue;
        if (++chars > kMaxEmployeeNameChars) {
            out.fault = out.fault.value_or(NameFault::TooLong);
            // i is the first byte of the character over the limit, so the cut splits none.
            // Trimming again removes a blank left at the new end; the front is already trimmed, so
            // only the length changes.
            trimmed.resize(std::string(trimUnicode(trimmed.substr(0, i))).size());
            break;
        }
    }
    out.changed = trimmed != std::string_view(given) || out.fault.has_value();
    out.name = std::move(trimmed);
    return out;
}

std::string nameFaultMessage(NameFault fault) {
    switch (fault) {
    case NameFault::ControlCharacter:
        return "姓名含有换行、制表符等控制字符";
    case NameFault::DirectionControl:
        return "姓名含有改变文字方向的控制字符";
    case NameFault::TooLong:
        return "姓名超过 " + std::to_string(kMaxEmployeeNameChars) + " 个字符";
    }
    return {};
}

} // namespace qv
