#pragma once

#include <optional>
#include <string>
#include <vector>

#include "domain/engine.h"

namespace qv {

// What the previous month and this month would withhold had no reduction (减免税额 or
// treaty reduction) been entered in the year, in fen. A schedule row holds its own month's
// reductions only, so explainSchedule works these out over the year.
struct WithholdingWithoutReductions {
    Fen previous = 0;
    Fen month = 0;
};

// Why this month's withholding is what it is, against the month before (none for January).
// With the withholding without reductions, a change that the reductions cause is named as
// such; without it the change is read as one of income or deductions.
std::string explainMonth(const MonthResult* previous, const MonthResult& month,
                         std::optional<WithholdingWithoutReductions> withoutReductions = {});
std::vector<std::string> explainSchedule(const Schedule& schedule);

} // namespace qv
