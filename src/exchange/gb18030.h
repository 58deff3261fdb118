#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// GB18030 as ICU's converter reads it, written out for the systems where the program has no
// ICU. Windows has GB18030 only as code page 54936, which not every system carries (wine has
// none) and whose table is not ICU's in every place; its code page 936 (GBK) is everywhere
// and agrees with ICU on all but a few two-byte codes, listed here. The four-byte codes
// follow from their position. So text that the Linux program reads is read byte for byte the
// same, and text it refuses is refused.
namespace qv::gb18030 {

/// The bytes end inside a character: more must follow.
inline constexpr int kIncomplete = -1;

/// The length (1, 2 or 4) of the character `bytes` begin with; 0 when they begin with bytes
/// that are no character (0x80 or 0xFF, a lead byte without its second byte, a four-byte code
/// outside the assigned ranges), kIncomplete when they end inside one. Never 0 for empty
/// input: that is kIncomplete.
int sequenceLength(std::string_view bytes);

/// The code point of a four-byte character (sequenceLength() == 4).
char32_t fourByteCodePoint(std::string_view bytes);

/// Where ICU's GB18030 gives a two-byte code another character than Windows' code page 936,
/// the character ICU gives; nothing where they agree.
std::optional<char16_t> twoByteDifferenceFrom936(unsigned char lead, unsigned char trail);

} // namespace qv::gb18030
