#include "ui/panels/result_format.h"

#include "domain/payroll_difference.h"
#include "ui/widgets/theme.h"

namespace qv {

QString monthLabel(int month) {
    return QString::number(month) + u'月';
}

QColor differenceColor(std::optional<double> diff) {
    switch (differenceTone(diff)) {
    case DifferenceTone::OverWithheld:
        return themeColor(ThemeColor::OverWithheld);
    case DifferenceTone::UnderWithheld:
        return themeColor(ThemeColor::Warning);
    case DifferenceTone::Neutral:
        break;
    }
    return themeColor(ThemeColor::Text);
}

QString differenceCellText(std::optional<double> diff) {
    return toQString(formatDifference(diff));
}

QString differenceToolTip(std::optional<double> diff) {
    const auto text = payrollDifferenceText(diff);
    return text ? toQString(*text) : QString();
}

QString colorStyleSheet(const QColor& color, int pixelSize) {
    return QStringLiteral("color: %1; font-size: %2px;").arg(color.name()).arg(pixelSize);
}

} // namespace qv
