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

TextTone differenceTextTone(std::optional<double> diff) {
    switch (differenceTone(diff)) {
    case DifferenceTone::OverWithheld:
        return TextTone::OverWithheld;
    case DifferenceTone::UnderWithheld:
        return TextTone::Warning;
    case DifferenceTone::Neutral:
        break;
    }
    return TextTone::Text;
}

} // namespace qv
