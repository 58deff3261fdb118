#include "ui/panels/all_staff/non_wage_totals_model.h"

#include <QFont>

#include "domain/money.h"
#include "ui/panels/all_staff/all_staff_model.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"

namespace qv {

namespace {

constexpr int kMonths = 12;

// Short enough for the frozen name column; the whole name is in the hover text.
QString rowLabel(const std::optional<NonWageCategory>& category) {
    if (!category)
        return QStringLiteral("全部所得合计");
    switch (*category) {
    case NonWageCategory::Labour:
        return QStringLiteral("劳务报酬");
    case NonWageCategory::Authorship:
        return QStringLiteral("稿酬");
    case NonWageCategory::Royalty:
        return QStringLiteral("特许权使用费");
    }
    return {};
}

QString fullLabel(const std::optional<NonWageCategory>& category) {
    if (!category)
        return QStringLiteral("工资薪金与劳务报酬、稿酬、特许权使用费所得的预扣合计");
    const std::string_view label = nonWageCategoryLabel(*category);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())) +
           QStringLiteral("预扣合计");
}

} // namespace

NonWageTotalsModel::NonWageTotalsModel(QObject* parent) : QAbstractTableModel(parent) {}

void NonWageTotalsModel::setTotals(const NonWageTotals& totals,
                                   const std::vector<double>& wageMonths) {
    std::vector<Row> rows;
    Row all;
    for (std::size_t m = 0; m < kMonths; ++m)
        all.withheld[m] = m < wageMonths.size() ? toFen(wageMonths[m]) : 0;
    bool any = false;
    for (int c = 0; c < kNonWageCategoryCount; ++c) {
        Row row;
        row.category = static_cast<NonWageCategory>(c);
        int count = 0;
        for (std::size_t m = 0; m < kMonths; ++m) {
            const NonWageMonthTotal& t = totals[static_cast<std::size_t>(c)][m];
            row.months[m] = t;
            row.withheld[m] = t.withheld;
            row.year += t.withheld;
            all.withheld[m] += t.withheld;
            count += t.count;
        }
        if (count > 0) {
            any = true;
            rows.push_back(row);
        }
    }
    if (any) {
        for (const Fen f : all.withheld)
            all.year += f;
        rows.push_back(all);
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int NonWageTotalsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int NonWageTotalsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : AllStaffModel::ColumnCount;
}

QVariant NonWageTotalsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0 ||
        index.column() >= AllStaffModel::ColumnCount)
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    const int month = column - AllStaffModel::FirstMonthColumn; // 0-based when a month
    const bool isMonth = month >= 0 && month < kMonths;
    const bool isYear = column == AllStaffModel::YearTotalColumn;
    const bool isAll = !row.category;
    // A month without a payment of the item stays blank, so the months paid stand out.
    const bool blank = isMonth && !isAll && row.months[static_cast<std::size_t>(month)].count == 0;
    switch (role) {
    case Qt::DisplayRole:
        if (column == AllStaffModel::NameColumn)
            return rowLabel(row.category);
        if (isMonth && !blank)
            return toQString(formatAmount(fromFen(row.withheld[static_cast<std::size_t>(month)])));
        if (isYear)
            return toQString(formatAmount(fromFen(row.year)));
        return {};
    case RawValueRole:
        if (isMonth && !blank)
            return static_cast<qlonglong>(row.withheld[static_cast<std::size_t>(month)]);
        if (isYear)
            return static_cast<qlonglong>(row.year);
        return {};
    case Qt::ToolTipRole:
        if (column == AllStaffModel::NameColumn)
            return fullLabel(row.category);
        if (isMonth && !blank && !isAll) {
            const NonWageMonthTotal& t = row.months[static_cast<std::size_t>(month)];
            return QStringLiteral("%1 月 %2 笔，收入 %3 元，预扣 %4 元")
                .arg(month + 1)
                .arg(t.count)
                .arg(toQString(formatGroupedFen(t.income)),
                     toQString(formatGroupedFen(t.withheld)));
        }
        return {};
    case Qt::ForegroundRole:
        if (isYear && isAll)
            return themeColor(ThemeColor::Primary);
        return themeColor(isAll ? ThemeColor::Text : ThemeColor::TextSecondary);
    case Qt::BackgroundRole:
        if (isAll)
            return themeColor(ThemeColor::TotalRowFill);
        return {};
    case Qt::FontRole: {
        QFont f = column == AllStaffModel::NameColumn ? interfaceFont(13) : numericFont(13);
        if (isAll)
            f.setWeight(QFont::DemiBold);
        return f;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column == AllStaffModel::NameColumn
                                       ? (Qt::AlignLeft | Qt::AlignVCenter)
                                       : (Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

} // namespace qv

namespace qv {

QVariant NonWageTotalsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= AllStaffModel::ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == AllStaffModel::NameColumn
                                       ? (Qt::AlignLeft | Qt::AlignVCenter)
                                       : (Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    if (section == AllStaffModel::NameColumn)
        return QStringLiteral("所得项目");
    const int month = section - AllStaffModel::FirstMonthColumn + 1;
    if (month >= 1 && month <= kMonths)
        return QStringLiteral("%1月").arg(month);
    if (section == AllStaffModel::YearTotalColumn)
        return QStringLiteral("全年合计");
    return QString();
}

} // namespace qv
