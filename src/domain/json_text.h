#pragma once

#include <string>

#include "domain/monthly_record.h" // Json

namespace qv {

// Compact JSON text (no white space, key order kept, non-ASCII left as is). Numbers take
// the shortest form that reads back to the same double and whole numbers carry no
// decimal point, so stored texts stay stable and small.
std::string dumpJson(const Json& value);

} // namespace qv
