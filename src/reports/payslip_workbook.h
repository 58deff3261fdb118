#pragma once

#include <QString>

#include <optional>

#include "domain/cancellation.h"
#include "reports/payslip_book.h"

namespace qv {

// The month's payslips as the spreadsheet clerks print and cut: on the sheet "工资条" each
// employee's row has the header row above it and a blank row below, so every cut-out strip
// reads on its own; amounts are numbers (two decimals shown), 工号 text. The sheet "汇总"
// carries the unit's totals and the total paid out in capitals.
//
// Written owner-only beside the target and moved over it at the end. Returns the reason on
// failure, none on success. `cancel` is checked before each employee; cancelled, it throws
// Cancelled and leaves nothing at path or beside it.
std::optional<QString> writePayslipWorkbook(const QString& path, const PayslipBook& book,
                                            const CancelToken& cancel = {});

} // namespace qv
