#pragma once

#include <optional>
#include <string>

#include "domain/money.h"

namespace qv {

// An amount in Chinese capital numerals as cheques and vouchers write it (人民币大写),
// without the leading "人民币": 1005.00 → "壹仟零伍元整", 12345.67 →
// "壹万贰仟叁佰肆拾伍元陆角柒分".
//
// Written by the central bank's rules for amounts in capitals: 整 after 元 and after 角 when
// there are no fen, never after 分; 壹 before a leading 拾 (壹拾万元整); one 零 for a run of
// zeros between digits, also where a 万 or 亿 group starts with zeros (壹万零伍元整,
// 壹亿零壹万元整); 零 after 元 when the 角 is 0 but the 分 is not (壹元零伍分). Where the rules
// allow either, the 零 before the 角 of an amount whose 元 digit is 0 is left out
// (壹拾元伍角整), and an amount under one yuan starts at its first digit (伍分, 伍角整).
// Zero is "零元整". None for a negative amount, which a voucher cannot carry, or one beyond
// 万亿 groups (from 10^16 yuan).
std::optional<std::string> amountInCapitals(Fen fen);

} // namespace qv
