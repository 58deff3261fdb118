#pragma once

#include "domain/monthly_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The stored text of a monthly record and its reading, without building a JSON tree: a
// roster of 2,000 has 24,000 of them per save and per load, and the tree was most of the
// cost. Both functions are exact shortcuts of the domain's own functions; the tests hold
// them to that.

// What normalizeMonthlyRecord(monthlyRecordToJson(r)) returns: non-finite amounts as 0,
// payrollTaxWithheld none when not finite and at least 0 otherwise.
MonthlyRecord storedMonthlyRecord(const MonthlyRecord& r);

// Exactly dumpJson(monthlyRecordToJson(r)).
std::string monthlyRecordText(const MonthlyRecord& r);
void appendMonthlyRecordText(std::string& out, const MonthlyRecord& r);

// The record in `text` when the text has precisely the layout monthlyRecordText writes
// (same keys, same order, no white space, plain JSON numbers); then the result equals
// normalizeMonthlyRecord of the parsed text. Anything else gives none, and the caller
// takes the general road.
std::optional<MonthlyRecord> readCanonicalMonthlyRecord(std::string_view text);

// The same reading at `p` inside a larger text: on success `p` stands after the record.
bool readCanonicalMonthlyRecordAt(const char*& p, const char* end, MonthlyRecord& out);

// One JSON number at `p` in strict JSON grammar, as a JSON reader would give it. False
// (and `p` unmoved) for anything else, including values a JSON reader refuses or rounds
// to zero.
bool readJsonNumberAt(const char*& p, const char* end, double& out);

// normalizeMonthlyRecord of the parsed text; none when the text is not JSON at all.
std::optional<MonthlyRecord> readMonthlyRecordText(std::string_view text);

} // namespace qv
