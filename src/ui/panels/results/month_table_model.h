#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <optional>
#include <vector>

#include "domain/engine.h"
#include "domain/monthly_record.h"
#include "domain/schedule_cache.h"

namespace qv {

// One employee's twelve months as table rows: the schedule's figures next to the tax
// withheld on the payslip and the difference between the two. The withholding summary and
// the payroll-difference dialog show different selections of these columns.
class MonthTableModel final : public QAbstractTableModel {
    Q_DISABLE_COPY_MOVE(MonthTableModel)

public:
    enum class Field {
        Month,        // "{month}月"
        Salary,       // the schedule's salary (0 outside employment)
        CumTaxable,   // cumulative taxable income
        Rate,         // whole percent
        ThisMonthTax, // this month's withholding
        Withheld,     // payslip tax, "—" when not entered
        Difference,   // payslip − due, in the difference styling
        CumTax,       // cumulative withholding
    };
    struct Column {
        Field field;
        QString header;
        bool emphasised = false;
    };
    enum Role {
        // The raw number behind a cell (double), or an invalid QVariant for none.
        RawValueRole = Qt::UserRole + 1,
    };

    explicit MonthTableModel(std::vector<Column> columns, QObject* parent = nullptr);

    // A schedule with fewer than twelve months reads as 0 for the missing ones; records
    // that are not a full year read as "not entered".
    void setMonths(SharedSchedule schedule, std::shared_ptr<const YearRecords> records);

    const MonthResult* result(int month) const; // 1–12, null when the schedule lacks it
    std::optional<double> withheld(int month) const;
    std::optional<double> difference(int month) const;
    // The twelve differences in month order.
    std::vector<std::optional<double>> differences() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant rawValue(Field field, int month) const;
    QString displayText(Field field, int month) const;

    std::vector<Column> m_columns;
    SharedSchedule m_schedule;
    std::shared_ptr<const YearRecords> m_records;
};

} // namespace qv
