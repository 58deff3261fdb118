#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/money.h"
#include "domain/payroll_difference.h"
#include "domain/settlement.h"
#include "state/app_store.h"

namespace qv {

// Every employee's monthly withholding side by side: one row per employee in pinyin order,
// then the highlighted "合计" row. Columns: name, the twelve months, the year total, the
// payroll difference total (a link cell that opens the month-by-month dialog) and the
// estimated balance of the annual settlement (positive: a refund).
//
// refresh() brings the rows up to date with the store. A row is recomputed only when its
// employee, its months, its bonus or its schedule object changed (the store's schedule cache
// hands out the same object until an input changes), so one salary edit in a roster of
// thousands recomputes one row and the totals, and tells the views about that row alone.
class AllStaffModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AllStaffModel)
public:
    enum Column : int {
        NameColumn = 0,
        FirstMonthColumn = 1, // January; December is FirstMonthColumn + 11
        YearTotalColumn = 13,
        DiffSumColumn = 14,
        SettlementColumn = 15,
        ColumnCount = 16,
    };
    enum Role : int {
        // The number behind a cell (double), an invalid QVariant for none; sort on this.
        RawValueRole = Qt::UserRole + 1,
        EmployeeIdRole,
        TotalRowRole, // true on the "合计" row
    };

    explicit AllStaffModel(const AppStore& store, QObject* parent = nullptr);

    void refresh();

    int employeeCount() const { return static_cast<int>(m_entries.size()); }
    // Row i (0-based, display order) of the employees.
    const AllStaffRow& employeeRow(int i) const {
        return m_entries[static_cast<std::size_t>(i)].row;
    }
    // Display row of the employee, or -1.
    int rowOf(const std::string& employeeId) const;
    const std::vector<double>& colTotals() const { return m_colTotals; }
    double grandTotal() const { return m_grandTotal; }
    // Sum of all employees' difference totals; none when nobody has an entered month.
    std::optional<double> totalDifference() const { return m_totalDifference; }
    // Sum of all employees' settlement balances, in fen.
    Fen settlementTotal() const { return m_settlementTotal; }
    // How many employee rows the last refresh computed anew (all of them after a reset).
    int lastRecomputedRows() const { return m_lastRecomputed; }
    int totalRow() const { return m_entries.empty() ? -1 : employeeCount(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Entry {
        std::shared_ptr<const Employee> employee;
        std::shared_ptr<const YearRecords> records; // null: no months stored
        SharedSchedule schedule;
        double bonus = 0;
        AllStaffRow row;
        AnnualSettlementEstimate settlement;
    };

    bool sameOrder(const EmployeeMap& employees) const;
    std::vector<std::size_t> displayOrder(const EmployeeMap& employees) const;
    // Fills the entry from the store; true when the row had to be computed anew.
    bool update(Entry& entry, const std::shared_ptr<const Employee>& employee) const;
    // update() in two steps: the inputs from the store (interface thread only), true when
    // they changed; then the row from them alone, which any thread may do.
    bool gather(Entry& entry, const std::shared_ptr<const Employee>& employee) const;
    static void computeRow(Entry& entry);
    void refreshRows(const std::vector<int>& rows, const EmployeeMap& employees);
    void recomputeTotals();
    void publishTotals();
    QVariant employeeData(const Entry& entry, int column, int role) const;
    QVariant totalData(int column, int role) const;

    const AppStore& m_store;
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, int> m_rowById;
    // The totals in fen, kept up to date row by row: an edit takes out the row's old figures
    // and adds its new ones instead of adding up the whole roster again.
    struct Totals {
        std::vector<Fen> columns = std::vector<Fen>(kMonthsPerYear, 0);
        Fen difference = 0;
        int withDifference = 0; // employees with an entered payroll month
        Fen settlement = 0;
        void add(const AllStaffRow& row, Fen settlementBalance, int sign);
    };
    Totals m_totals;
    std::vector<double> m_colTotals;
    double m_grandTotal = 0;
    std::optional<double> m_totalDifference;
    Fen m_settlementTotal = 0;
    int m_lastRecomputed = 0;

    // What the rows were last built from, to skip refreshes that change nothing here.
    bool m_primed = false;
    EmployeeMap m_employees;
    MonthlyRecordsMap m_records;
    BonusMap m_bonuses;
    std::int64_t m_dataEpoch = 0;
    int m_year = 0;
};

} // namespace qv
