#include "ui/panels/salary_entry/salary_overview_model.h"

#include <QFont>
#include <QPainter>

#include "domain/money.h"
#include "domain/payroll_difference.h"
#include "ui/panels/result_format.h"
#include "ui/widgets/theme.h"

namespace qv {

SalaryOverviewModel::SalaryOverviewModel(QObject* parent) : QAbstractTableModel(parent) {}

void SalaryOverviewModel::setYear(const YearRecords& records, const Schedule& schedule) {
    const bool full = records.size() == static_cast<std::size_t>(kMonthsPerYear);
    for (int m = 0; m < kMonthsPerYear; ++m) {
        const MonthlyRecord r = full ? records[static_cast<std::size_t>(m)] : emptyMonthlyRecord();
        Row& row = m_rows[m];
        row.salary = r.salary;
        row.totals = recordTotals(r);
        row.due = static_cast<std::size_t>(m) < schedule.size()
                      ? schedule[static_cast<std::size_t>(m)].thisMonthTax
                      : 0.0;
        row.payroll = r.payrollTaxWithheld;
        row.difference = payrollDifference(row.payroll, row.due);
    }
    Q_EMIT dataChanged(index(0, 0), index(kMonthsPerYear - 1, ColumnCount - 1));
}

void SalaryOverviewModel::setChosenMonth(int month) {
    if (month == m_chosen || month < 1 || month > kMonthsPerYear)
        return;
    const int old = m_chosen;
    m_chosen = month;
    Q_EMIT dataChanged(index(old - 1, 0), index(old - 1, ColumnCount - 1));
    Q_EMIT dataChanged(index(month - 1, 0), index(month - 1, ColumnCount - 1));
}

int SalaryOverviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kMonthsPerYear;
}

int SalaryOverviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SalaryOverviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= kMonthsPerYear)
        return {};
    const Row& row = m_rows[index.row()];
    const int column = index.column();

    auto raw = [&]() -> QVariant {
        switch (column) {
        case Month:
            return index.row() + 1;
        case Income:
            return row.salary;
        case FreeIncome:
            return row.totals.freeIncome;
        case Social:
            return row.totals.socialDeduct;
        case SpecialAddl:
            return row.totals.specialAddl;
        case Other:
            return row.totals.otherDeduct;
        case ThisMonthTax:
            return row.due;
        case Payroll:
            return row.payroll ? QVariant(*row.payroll) : QVariant();
        case Difference:
            return row.difference ? QVariant(*row.difference) : QVariant();
        default:
            return {};
        }
    };

    switch (role) {
    case RawValueRole:
        return raw();
    case Qt::DisplayRole:
        switch (column) {
        case Month:
            return monthLabel(index.row() + 1);
        case Payroll:
            return QString::fromStdString(formatOptionalAmount(row.payroll));
        case Difference:
            return differenceCellText(row.difference);
        default:
            return QString::fromStdString(formatAmount(raw().toDouble()));
        }
    case Qt::TextAlignmentRole:
        return column == Month ? int(Qt::AlignLeft | Qt::AlignVCenter)
                               : int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole: {
        if (column == Month)
            return interfaceFont(13);
        QFont f = numericFont(13);
        if (column == ThisMonthTax)
            f.setWeight(QFont::DemiBold);
        return f;
    }
    case Qt::ForegroundRole:
        if (column == Difference)
            return differenceColor(row.difference);
        if (column == ThisMonthTax)
            return themeColor(ThemeColor::Text);
        return {};
    case Qt::ToolTipRole:
        if (column == Difference && row.difference)
            return differenceToolTip(row.difference);
        return {};
    case Qt::BackgroundRole:
        if (index.row() + 1 == m_chosen)
            return themeColor(ThemeColor::PrimarySoft);
        return {};
    default:
        return {};
    }
}

QVariant SalaryOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        static const char16_t* const headers[ColumnCount] = {u"月",       u"收入",       u"免税",
                                                             u"专项",     u"累计扣除",   u"其他",
                                                             u"本期预扣", u"工资单扣缴", u"差异"};
        if (section >= 0 && section < ColumnCount)
            return QString::fromUtf16(headers[section]);
    }
    if (role == Qt::TextAlignmentRole)
        return section == Month ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                : int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void SalaryOverviewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QColor>())
        painter->fillRect(option.rect, background.value<QColor>());
    QStyledItemDelegate::paint(painter, option, index);
}

} // namespace qv
