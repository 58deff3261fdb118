#include "domain/employee_name.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(EmployeeName, InvisibleCharactersGoControlsAndDirectionOverridesAreRefused) {
    const std::string fifty(50, 'a');
    struct Case {
        std::string given;
        std::string name; // what is kept (also where refused: what a restore keeps)
        std::optional<NameFault> fault;
    };
    const Case cases[] = {
        {"张三", "张三", std::nullopt},
        {"\u3000张三\u3000 ", "张三", std::nullopt},      // full-width spaces trimmed
        {"张\u200B三\u200D\uFEFF", "张三", std::nullopt}, // zero-width removed
        {"张\u200E三\u00AD", "张三", std::nullopt},       // marks and soft hyphen too
        {"张 三", "张 三", std::nullopt},                 // a space inside stays
        {std::string("王\0五", 7), "王五", NameFault::ControlCharacter},
        {"王\n五", "王五", NameFault::ControlCharacter},
        {"王\r\n五", "王五", NameFault::ControlCharacter},
        {"王\t五", "王五", NameFault::ControlCharacter},
        {"王\u2028五", "王五", NameFault::ControlCharacter},
        {"王\u0085五", "王五", NameFault::ControlCharacter},       // C1 NEL
        {"\u202E五王", "五王", NameFault::DirectionControl},       // right-to-left override
        {"王\u2066五\u2069", "王五", NameFault::DirectionControl}, // isolates
        {"王\xFF五", "", NameFault::ControlCharacter},             // not UTF-8 at all
        {fifty, fifty, std::nullopt},
        {fifty + "b", fifty, NameFault::TooLong},
        {std::string(60, 'a') + "\u200B", std::string(50, 'a'), NameFault::TooLong},
        {std::string(20, ' ') + "张" + std::string(49, 'x') + " ", "张" + std::string(49, 'x'),
         std::nullopt}, // counted after trimming
        {"\u200B", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const CheckedName checked = checkEmployeeName(c.given);
        EXPECT_EQ(checked.name, c.name);
        EXPECT_EQ(checked.fault, c.fault);
        EXPECT_EQ(checked.changed, checked.name != c.given);
    }
    EXPECT_EQ(nameFaultMessage(NameFault::TooLong), "姓名超过 50 个字符");
}

} // namespace
} // namespace qv
