#pragma once

#include <string>
#include <vector>

#include "domain/engine.h"

namespace qv {

// Why this month's withholding is what it is, against the month before (none for January).
std::string explainMonth(const MonthResult* previous, const MonthResult& month);
std::vector<std::string> explainSchedule(const Schedule& schedule);

} // namespace qv
