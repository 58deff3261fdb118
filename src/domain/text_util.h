#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Length in bytes of a whitespace code point at the start of s (ASCII blanks, NBSP, the
// ideographic space and the other Unicode spaces people paste from documents), else 0.
std::size_t whitespaceLengthAt(std::string_view s);
// Trims Unicode whitespace at both ends.
std::string_view trimUnicode(std::string_view s);
// Leading integer as a lenient reader would take it: blanks, an optional sign, digits.
std::optional<long long> leadingInteger(std::string_view s);

} // namespace qv

namespace qv {
// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view s);
// Appends one code point in UTF-8; the caller has already replaced what is no character.
void appendUtf8(std::string& out, char32_t cp);
} // namespace qv
