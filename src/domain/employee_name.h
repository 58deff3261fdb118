#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A name as the roster keeps it, in characters.
inline constexpr std::size_t kMaxEmployeeNameChars = 50;

// Why a name cannot be taken as it was given.
enum class NameFault {
    ControlCharacter, // NUL, line breaks, tabs and the other C0/C1 controls; broken UTF-8
    DirectionControl, // the embeddings, overrides and isolates that reorder text on screen
    TooLong,          // more than kMaxEmployeeNameChars characters once cleaned
};

struct CheckedName {
    // The name with zero-width characters and direction marks removed and whitespace
    // (the full-width space too) trimmed; where there is a fault, also with the characters
    // at fault removed and cut to the length allowed: what a restore keeps.
    std::string name;
    // Set when the name as given is to be refused where someone can correct it.
    std::optional<NameFault> fault;
    // name differs from what was given.
    bool changed = false;
};

// The one rule for every way a name comes in: typed or pasted, a salary file, a backup.
// Invisible characters are dropped silently; characters that break files and lines or
// disguise a name are refused, or removed where nobody can be asked.
CheckedName checkEmployeeName(std::string_view given);

// The refusal for the user, e.g. "姓名超过 50 个字符".
std::string nameFaultMessage(NameFault fault);

} // namespace qv
