#include <gtest/gtest.h>

#include "domain/amount_capitals.h"

using namespace qv;

TEST(AmountCapitals, WritesZerosAndEndingsAsVouchersDo) {
    struct Case {
        Fen fen;
        const char* capitals;
    };
    const Case cases[] = {
        {100500, "壹仟零伍元整"},
        {10000000, "壹拾万元整"},
        {1234567, "壹万贰仟叁佰肆拾伍元陆角柒分"},
        {5, "伍分"},
        {1050, "壹拾元伍角整"},
        {50, "伍角整"},
        {0, "零元整"},
        {100, "壹元整"},
        {1000, "壹拾元整"},
        {1600, "壹拾陆元整"},
        {105, "壹元零伍分"},
        {140950, "壹仟肆佰零玖元伍角整"},
        {600714, "陆仟零柒元壹角肆分"},
        {168032, "壹仟陆佰捌拾元叁角贰分"},
        {1640902, "壹万陆仟肆佰零玖元零贰分"},
        {32504, "叁佰贰拾伍元零肆分"},
        // Where a run of zeros ends at the 万 or 元 digit the rules let the 零 go.
        {10700053, "壹拾万柒仟元伍角叁分"},
        // Zeros at the head of a 万 or 亿 group, and whole groups of zeros.
        {1000500, "壹万零伍元整"},
        {100500000, "壹佰万伍仟元整"},
        {100050000, "壹佰万零伍佰元整"},
        {105000000, "壹佰零伍万元整"},
        {10000000000, "壹亿元整"},
        {10001000000, "壹亿零壹万元整"},
        {10000000100, "壹亿零壹元整"},
        {100000000100, "壹拾亿零壹元整"},
        {1000000000000, "壹佰亿元整"},
        {1200000034500, "壹佰贰拾亿零叁佰肆拾伍元整"},
        {1000000000000000, "壹拾万亿元整"},
        {999999999999999999, "玖仟玖佰玖拾玖万亿玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元"
                             "玖角玖分"},
        {100100100010, "壹拾亿零壹佰万壹仟元壹角整"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(amountInCapitals(c.fen), std::optional<std::string>(c.capitals)) << c.fen;
}

TEST(AmountCapitals, RefusesWhatNoVoucherCarries) {
    EXPECT_EQ(amountInCapitals(-1), std::nullopt);
    EXPECT_EQ(amountInCapitals(-100500), std::nullopt);
    EXPECT_EQ(amountInCapitals(1000000000000000000), std::nullopt); // 10^16 yuan
}
