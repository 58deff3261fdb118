#include "ui/panels/results/month_table_model.h"

#include "domain/bonus.h"
#include "domain/payroll_difference.h"
#include "ui/panels/result_format.h"
#include "ui/widgets/theme.h"

namespace qv {

MonthTableModel::MonthTableModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

void MonthTableModel::setMonths(SharedSchedule schedule,
                                std::shared_ptr<const YearRecords> records) {
    m_schedule = std::move(schedule);
    m_records = std::move(records);
    // Twelve rows always: only the contents change.
    Q_EMIT dataChanged(index(0, 0), index(kMonthsPerYear - 1, columnCount() - 1));
}

const MonthResult* MonthTableModel::result(int month) const {
    if (!m_schedule || month < 1 || static_cast<std::size_t>(month) > m_schedule->size())
        return nullptr;
    return &(*m_schedule)[static_cast<std::size_t>(month - 1)];
}

std::optional<double> MonthTableModel::withheld(int month) const {
    if (!m_records || m_records->size() != static_cast<std::size_t>(kMonthsPerYear) || month < 1 ||
        month > kMonthsPerYear)
        return std::nullopt;
    return (*m_records)[static_cast<std::size_t>(month - 1)].payrollTaxWithheld;
}

std::optional<double> MonthTableModel::difference(int month) const {
    const MonthResult* r = result(month);
    return payrollDifference(withheld(month), r ? r->thisMonthTax : 0.0);
}

std::vector<std::optional<double>> MonthTableModel::differences() const {
    std::vector<std::optional<double>> diffs;
    diffs.reserve(kMonthsPerYear);
    for (int m = 1; m <= kMonthsPerYear; ++m)
        diffs.push_back(difference(m));
    return diffs;
}

int MonthTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kMonthsPerYear;
}

int MonthTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant MonthTableModel::rawValue(Field field, int month) const {
    const MonthResult* r = result(month);
    const auto number = [](std::optional<double> v) { return v ? QVariant(*v) : QVariant(); };
    switch (field) {
    case Field::Month:
        return month;
    case Field::Salary:
        return r ? r->salary : 0.0;
    case Field::CumTaxable:
        return r ? r->cumTaxable : 0.0;
    case Field::Rate:
        return r ? r->rate : 0.0;
    case Field::ThisMonthTax:
        return r ? r->thisMonthTax : 0.0;
    case Field::Withheld:
        return number(withheld(month));
    case Field::Difference:
        return number(difference(month));
    case Field::CumTax:
        return r ? r->cumTax : 0.0;
    }
    return {};
}

QString MonthTableModel::displayText(Field field, int month) const {
    switch (field) {
    case Field::Month:
        return monthLabel(month);
    case Field::Rate:
        return toQString(formatRatePercent(rawValue(field, month).toDouble()));
    case Field::Withheld:
        return toQString(formatOptionalAmount(withheld(month)));
    case Field::Difference:
        return differenceCellText(difference(month));
    case Field::Salary:
    case Field::CumTaxable:
    case Field::ThisMonthTax:
    case Field::CumTax:
        return toQString(formatAmount(rawValue(field, month).toDouble()));
    }
    return {};
}

QVariant MonthTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= kMonthsPerYear || index.column() >= columnCount())
        return {};
    const Column& column = m_columns[static_cast<std::size_t>(index.column())];
    const int month = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return displayText(column.field, month);
    case RawValueRole:
        return rawValue(column.field, month);
    case Qt::TextAlignmentRole:
        if (column.field == Field::Month)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole: {
        if (column.field == Field::Month)
            return {};
        QFont f = numericFont(13);
        if (column.emphasised)
            f.setWeight(QFont::DemiBold);
        return f;
    }
    case Qt::ForegroundRole:
        if (column.field == Field::Difference)
            return differenceColor(difference(month));
        if (column.emphasised)
            return themeColor(ThemeColor::Text);
        return {};
    case Qt::ToolTipRole:
        if (column.field == Field::Difference) {
            const QString tip = differenceToolTip(difference(month));
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        return {};
    default:
        return {};
    }
}

QVariant MonthTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column& column = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return column.header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((column.field == Field::Month ? Qt::AlignLeft : Qt::AlignRight) |
                                   Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags MonthTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace qv
