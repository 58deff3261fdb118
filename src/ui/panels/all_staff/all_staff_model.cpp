#include "ui/panels/all_staff/all_staff_model.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "domain/parallel_ranges.h"
#include "exchange/name_order.h"
#include "ui/panels/link_cell_delegate.h"
#include "ui/panels/result_format.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {
constexpr int kMonths = kMonthsPerYear;
// Rows are a few microseconds each: threads pay off only for thousands of them.
constexpr std::size_t kRowsPerThread = 2500;
} // namespace

AllStaffModel::AllStaffModel(const AppStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_colTotals(kMonths, 0.0) {}

int AllStaffModel::rowOf(const std::string& employeeId) const {
    const auto it = m_rowById.find(employeeId);
    return it == m_rowById.end() ? -1 : it->second;
}

bool AllStaffModel::sameOrder(const EmployeeMap& employees) const {
    // The order depends on the set of employees and their names only; dates and flags
    // change rows, not their places.
    if (employees.size() != m_entries.size())
        return false;
    for (const Entry& entry : m_entries) {
        const auto* now = employees.find(entry.employee->id);
        if (now == nullptr || (*now)->name != entry.employee->name)
            return false;
    }
    return true;
}

std::vector<std::size_t> AllStaffModel::displayOrder(const EmployeeMap& employees) const {
    // A roster just installed comes with its order, made where it was read.
    if (const std::vector<std::size_t>* given = m_store.nameOrderFor(employees))
        return *given;
    std::vector<std::string_view> names;
    names.reserve(employees.size());
    for (std::size_t i = 0; i < employees.size(); ++i)
        names.push_back(employees.valueAt(i)->name);
    // Stable: people who share a name keep their roster order.
    return orderByName(names);
}

bool AllStaffModel::gather(Entry& entry, const std::shared_ptr<const Employee>& employee) const {
    const auto* records = m_store.monthlyRecords().find(employee->id);
    std::shared_ptr<const YearRecords> months = records ? *records : nullptr;
    SharedSchedule schedule = m_store.getEmployeeCalc(employee->id);
    const double bonus = m_store.bonusOf(employee->id);
    const bool same = entry.employee == employee && entry.records == months &&
                      entry.schedule == schedule && entry.bonus == bonus &&
                      !entry.row.employeeId.empty();
    if (same)
        return false;
    entry.bonus = bonus;
    entry.employee = employee;
    entry.records = std::move(months);
    entry.schedule = std::move(schedule);
    return true;
}

void AllStaffModel::computeRow(Entry& entry) {
    const std::shared_ptr<const YearRecords>& months = entry.records;
    entry.row = allStaffRow(*entry.employee, entry.schedule.get(), months.get());
    // From the schedule the row was built from: twelve rows of sums, no second computation.
    entry.settlement = estimateAnnualSettlement(*entry.schedule,
                                                months ? std::span<const MonthlyRecord>(*months)
                                                       : std::span<const MonthlyRecord>(),
                                                entry.bonus);
}

bool AllStaffModel::update(Entry& entry, const std::shared_ptr<const Employee>& employee) const {
    if (!gather(entry, employee))
        return false;
    computeRow(entry);
    return true;
}

void AllStaffModel::refresh() {
    const EmployeeMap& employees = m_store.employees();
    const MonthlyRecordsMap& records = m_store.monthlyRecords();
    const int year = m_store.taxYear();
    const bool rosterSame = m_primed && employees.isSameAs(m_employees);
    if (rosterSame && records.isSameAs(m_records) && m_store.dataEpoch() == m_dataEpoch &&
        year == m_year) {
        m_lastRecomputed = 0;
        return;
    }
    // A row depends on its employee, its months, its bonus and the year (its schedule is
    // computed from them). When those maps are the previous ones with some values replaced,
    // only those employees' rows can differ; finding them costs a look at each shared chunk,
    // not a walk over every employee.
    const BonusMap& bonuses = m_store.bonusRecords();
    const bool onlyValuesReplaced =
        m_primed && year == m_year && employees.hasSameKeysAs(m_employees) &&
        records.hasSameKeysAs(m_records) && bonuses.hasSameKeysAs(m_bonuses);
    const bool sameYear = m_primed && year == m_year;
    const EmployeeMap before = std::exchange(m_employees, employees);
    const MonthlyRecordsMap recordsBefore = std::exchange(m_records, records);
    const BonusMap bonusesBefore = std::exchange(m_bonuses, bonuses);
    m_primed = true;
    m_dataEpoch = m_store.dataEpoch();
    m_year = year;

    if (onlyValuesReplaced) {
        std::vector<int> candidates;
        employees.forEachChangedSince(
            before, [&](std::size_t i) { candidates.push_back(rowOf(employees.keyAt(i))); });
        records.forEachChangedSince(
            recordsBefore, [&](std::size_t i) { candidates.push_back(rowOf(records.keyAt(i))); });
        bonuses.forEachChangedSince(
            bonusesBefore, [&](std::size_t i) { candidates.push_back(rowOf(bonuses.keyAt(i))); });
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        candidates.erase(std::remove(candidates.begin(), candidates.end(), -1), candidates.end());
        // A rename moves the row: that is the reordering path below.
        const bool reordered = std::any_of(candidates.begin(), candidates.end(), [&](int row) {
            const Entry& entry = m_entries[static_cast<std::size_t>(row)];
            return (*employees.find(entry.employee->id))->name != entry.employee->name;
        });
        if (!reordered) {
            refreshRows(candidates, employees);
            return;
        }
    }

    if (!rosterSame && !sameOrder(employees)) {
        // Employees came, went or were renamed: lay the rows out anew, reusing every row
        // whose inputs did not change. In another year no row can be reused (its schedule
        // is another), so the old rows are not kept for it.
        std::unordered_map<std::string, Entry> previous;
        if (sameYear) {
            previous.reserve(m_entries.size());
            for (Entry& e : m_entries)
                previous.emplace(e.employee->id, std::move(e));
        }
        beginResetModel();
        m_entries.clear();
        m_rowById.clear();
        m_entries.reserve(employees.size());
        m_rowById.reserve(employees.size());
        std::vector<std::size_t> stale;
        for (std::size_t i : displayOrder(employees)) {
            const auto& employee = employees.valueAt(i);
            Entry entry;
            if (auto it = previous.find(employee->id); it != previous.end())
                entry = std::move(it->second);
            if (gather(entry, employee))
                stale.push_back(m_entries.size());
            m_rowById.emplace(employee->id, static_cast<int>(m_entries.size()));
            m_entries.push_back(std::move(entry));
        }
        // The rows are pure sums of what was gathered: a new year's twenty thousand rows are
        // shared among a few threads while the window waits for them anyway.
        runInRanges(stale.size(), kRowsPerThread, [this, &stale](std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; ++k)
                computeRow(m_entries[stale[k]]);
        });
        recomputeTotals();
        endResetModel();
        m_lastRecomputed = static_cast<int>(stale.size());
        return;
    }

    std::vector<int> all(m_entries.size());
    std::iota(all.begin(), all.end(), 0);
    refreshRows(all, employees);
}

void AllStaffModel::refreshRows(const std::vector<int>& rows, const EmployeeMap& employees) {
    std::vector<int> changed;
    for (const int i : rows) {
        Entry& entry = m_entries[static_cast<std::size_t>(i)];
        const AllStaffRow old = entry.row;
        const Fen oldSettlement = entry.settlement.balance;
        if (update(entry, *employees.find(entry.employee->id))) {
            m_totals.add(old, oldSettlement, -1);
            m_totals.add(entry.row, entry.settlement.balance, +1);
            changed.push_back(i);
        }
    }
    m_lastRecomputed = static_cast<int>(changed.size());
    if (changed.empty())
        return;
    publishTotals();
    // One notice per run of neighbouring rows: an import that touched rows far apart must
    // not make the views repaint everything in between.
    for (std::size_t i = 0; i < changed.size();) {
        std::size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1)
            ++j;
        Q_EMIT dataChanged(index(changed[i], 0), index(changed[j], ColumnCount - 1));
        i = j + 1;
    }
    Q_EMIT dataChanged(index(totalRow(), 0), index(totalRow(), ColumnCount - 1));
}

void AllStaffModel::Totals::add(const AllStaffRow& row, Fen settlementBalance, int sign) {
    if (row.employeeId.empty())
        return; // an entry never filled counts for nothing
    settlement += sign * settlementBalance;
    for (int m = 0; m < kMonths; ++m)
        columns[static_cast<std::size_t>(m)] +=
            sign * toFen(row.monthly[static_cast<std::size_t>(m)]);
    if (row.diffSum && std::isfinite(*row.diffSum)) {
        difference += sign * toFen(*row.diffSum);
        withDifference += sign;
    }
}

void AllStaffModel::recomputeTotals() {
    // In fen, so that the totals add up exactly to what the rows show.
    m_totals = Totals{};
    for (const Entry& entry : m_entries)
        m_totals.add(entry.row, entry.settlement.balance, +1);
    publishTotals();
}

void AllStaffModel::publishTotals() {
    Fen grand = 0;
    for (int m = 0; m < kMonths; ++m) {
        m_colTotals[static_cast<std::size_t>(m)] =
            fromFen(m_totals.columns[static_cast<std::size_t>(m)]);
        grand += m_totals.columns[static_cast<std::size_t>(m)];
    }
    m_grandTotal = fromFen(grand);
    m_settlementTotal = m_totals.settlement;
    m_totalDifference = m_totals.withDifference > 0
                            ? std::optional<double>(fromFen(m_totals.difference))
                            : std::nullopt;
}

int AllStaffModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || m_entries.empty())
        return 0;
    return employeeCount() + 1;
}

int AllStaffModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {

QVariant alignmentFor(int column) {
    return QVariant::fromValue(
        (column == AllStaffModel::NameColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
}

QVariant optionalNumber(std::optional<double> v) {
    return v ? QVariant(*v) : QVariant();
}

QString settlementCell(Fen balance) {
    return toQString(settlementCellText(balance));
}

// A refund in the colour of too much withheld, a payment the employee must make in the
// warning colour, a payment the employee is spared in the plain text colour.
QColor settlementColor(Fen balance, bool exempt) {
    if (balance > 0)
        return themeColor(ThemeColor::OverWithheld);
    if (balance < 0 && !exempt)
        return themeColor(ThemeColor::Warning);
    return themeColor(ThemeColor::Text);
}

QString settlementToolTip(const AnnualSettlementEstimate& e) {
    QString tip = toQString(settlementBalanceText(e)) + u'\n' + toQString(settlementBasisText(e));
    if (const std::string note = settlementExemptionText(e); !note.empty())
        tip += u'\n' + toQString(note);
    return tip;
}

} // namespace

QVariant AllStaffModel::employeeData(const Entry& entry, int column, int role) const {
    const AllStaffRow& row = entry.row;
    const bool month = column >= FirstMonthColumn && column < FirstMonthColumn + kMonths;
    switch (role) {
    case Qt::DisplayRole:
        if (column == NameColumn)
            return toQString(row.name);
        if (month)
            return toQString(
                formatAmount(row.monthly[static_cast<std::size_t>(column - FirstMonthColumn)]));
        if (column == YearTotalColumn)
            return toQString(formatAmount(row.yearTotal));
        if (column == DiffSumColumn)
            return differenceCellText(row.diffSum);
        if (column == SettlementColumn)
            return settlementCell(entry.settlement.balance);
        return {};
    case RawValueRole:
        if (column == NameColumn)
            return toQString(row.name);
        if (month)
            return row.monthly[static_cast<std::size_t>(column - FirstMonthColumn)];
        if (column == YearTotalColumn)
            return row.yearTotal;
        if (column == DiffSumColumn)
            return optionalNumber(row.diffSum);
        if (column == SettlementColumn)
            return fromFen(entry.settlement.balance);
        return {};
    case EmployeeIdRole:
        return toQString(row.employeeId);
    case TotalRowRole:
        return false;
    case kLinkCellRole:
        return column == DiffSumColumn;
    case Qt::ToolTipRole:
        if (column == DiffSumColumn) {
            if (!row.diffSum)
                return QStringLiteral("未录入工资单扣缴；点击可查看明细");
            return differenceToolTip(row.diffSum) + QStringLiteral("（点击查看各月）");
        }
        if (column == NameColumn)
            return toQString(row.name);
        if (column == SettlementColumn)
            return settlementToolTip(entry.settlement);
        return {};
    case Qt::ForegroundRole:
        if (column == DiffSumColumn)
            return differenceColor(row.diffSum);
        if (column == SettlementColumn)
            return settlementColor(entry.settlement.balance, entry.settlement.exemptFromPayment);
        if (column == YearTotalColumn || column == NameColumn)
            return themeColor(ThemeColor::Text);
        return {};
    case Qt::FontRole: {
        if (column == NameColumn)
            return {};
        QFont f = numericFont(13);
        if (column == YearTotalColumn)
            f.setWeight(QFont::DemiBold);
        return f;
    }
    case Qt::TextAlignmentRole:
        return alignmentFor(column);
    default:
        return {};
    }
}

QVariant AllStaffModel::totalData(int column, int role) const {
    const bool month = column >= FirstMonthColumn && column < FirstMonthColumn + kMonths;
    switch (role) {
    case Qt::DisplayRole:
        if (column == NameColumn)
            return QStringLiteral("合计");
        if (month)
            return toQString(
                formatAmount(m_colTotals[static_cast<std::size_t>(column - FirstMonthColumn)]));
        if (column == YearTotalColumn)
            return toQString(formatAmount(m_grandTotal));
        if (column == DiffSumColumn)
            return differenceCellText(m_totalDifference);
        if (column == SettlementColumn)
            return settlementCell(m_settlementTotal);
        return {};
    case RawValueRole:
        if (month)
            return m_colTotals[static_cast<std::size_t>(column - FirstMonthColumn)];
        if (column == YearTotalColumn)
            return m_grandTotal;
        if (column == DiffSumColumn)
            return optionalNumber(m_totalDifference);
        if (column == SettlementColumn)
            return fromFen(m_settlementTotal);
        return {};
    case TotalRowRole:
        return true;
    case kLinkCellRole:
        return false;
    case Qt::ToolTipRole:
        if (column == DiffSumColumn) {
            const QString tip = differenceToolTip(m_totalDifference);
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        return {};
    case Qt::ForegroundRole:
        if (column == DiffSumColumn)
            return differenceColor(m_totalDifference);
        if (column == SettlementColumn)
            return settlementColor(m_settlementTotal, false);
        if (column == YearTotalColumn)
            return themeColor(ThemeColor::Primary);
        return themeColor(ThemeColor::Text);
    case Qt::BackgroundRole:
        return themeColor(ThemeColor::TotalRowFill);
    case Qt::FontRole: {
        QFont f = column == NameColumn ? interfaceFont(13) : numericFont(13);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    case Qt::TextAlignmentRole:
        return alignmentFor(column);
    default:
        return {};
    }
}

QVariant AllStaffModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() < 0 || index.column() >= ColumnCount ||
        index.row() < 0 || index.row() >= rowCount())
        return {};
    if (index.row() == totalRow())
        return totalData(index.column(), role);
    return employeeData(m_entries[static_cast<std::size_t>(index.row())], index.column(), role);
}

QVariant AllStaffModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole)
        return alignmentFor(section);
    if (role != Qt::DisplayRole)
        return {};
    if (section == NameColumn)
        return QStringLiteral("姓名");
    if (section == YearTotalColumn)
        return QStringLiteral("全年合计");
    if (section == DiffSumColumn)
        return QStringLiteral("扣缴差异合计");
    if (section == SettlementColumn)
        return QStringLiteral("预计汇算退补");
    return monthLabel(section - FirstMonthColumn + 1);
}

Qt::ItemFlags AllStaffModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace qv
