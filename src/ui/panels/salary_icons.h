#pragma once

#include <QColor>
#include <QIcon>

namespace qv {

// Two pictures the shared icon set lacks, drawn the same way (2-unit round strokes on a
// 24-unit grid): two overlapping sheets for "复制到后续月份" and a ruled sheet for
// "下载模板".
enum class SalaryIcon { Copy, Spreadsheet };

QIcon makeSalaryIcon(SalaryIcon icon, const QColor& colour);

} // namespace qv
