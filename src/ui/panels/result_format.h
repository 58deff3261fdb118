#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <string>

#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"

namespace qv {

// Small pieces the result panels (withholding summaries, bonus, insights) share, so that a
// difference looks and reads the same in every table, line and dialog.

// "{month}月"
QString monthLabel(int month);

// The colour of a payroll difference: dark indigo when too much was withheld, the warning
// colour when too little, the normal text colour for zero and for none.
QColor differenceColor(std::optional<double> diff);

// A difference cell's text: "+" before a positive amount, "—" for none.
QString differenceCellText(std::optional<double> diff);

// The hover text of a difference cell: payrollDifferenceText, or empty for none.
QString differenceToolTip(std::optional<double> diff);

// The same colour for a line of text: the tone the theme gives it.
TextTone differenceTextTone(std::optional<double> diff);

} // namespace qv
