#pragma once

#include <QString>

#include <optional>

#include "domain/cancellation.h"
#include "reports/report_data.h"

namespace qv {

// The results as an Excel workbook: the sheet "全员汇总" with the all-staff table and its
// totals, and the sheet "各月明细" with every employee's twelve months, one row per month.
// Amounts are numbers with two decimals shown, rates percentages; the header row (and the
// name column) stay in place while scrolling.
//
// Written beside the target and moved over it at the end (writeFileAside), for its owner
// only as it holds salaries; a failed write leaves no half file. Returns the reason on
// failure, none on success. `cancel` is checked before each employee; cancelled, it throws
// Cancelled and leaves nothing at path or beside it.
std::optional<QString> writeResultsWorkbook(const QString& path, const ReportData& data,
                                            const CancelToken& cancel = {});

} // namespace qv
