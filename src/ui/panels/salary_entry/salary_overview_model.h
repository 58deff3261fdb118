#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "domain/engine.h"
#include "domain/monthly_record.h"

namespace qv {

// "全年速览": twelve rows, one per month, of what was entered and what it gives: income,
// the four group totals as entered (also for months outside the employment), the
// withholding of the month, the payslip tax and their difference. The chosen month's row
// is highlighted.
class SalaryOverviewModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalaryOverviewModel)
public:
    enum Column {
        Month,
        Income,
        FreeIncome,
        Social,
        SpecialAddl,
        Other,
        ThisMonthTax,
        Payroll,
        Difference,
        ColumnCount
    };
    // The number behind a cell (month number, amount, or nothing for an empty payslip).
    static constexpr int RawValueRole = Qt::UserRole + 1;

    explicit SalaryOverviewModel(QObject* parent = nullptr);

    // records: twelve months (anything else counts as empty); schedule may be empty.
    void setYear(const YearRecords& records, const Schedule& schedule);
    void setChosenMonth(int month);
    int chosenMonth() const { return m_chosen; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        double salary = 0;
        RecordTotals totals;
        double due = 0;
        std::optional<double> payroll;
        std::optional<double> difference;
    };
    Row m_rows[kMonthsPerYear];
    int m_chosen = 1;
};

// Paints the model's row colour (the chosen month) under the cell: the style sheet's item
// rules leave a model background unpainted.
class SalaryOverviewDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalaryOverviewDelegate)
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace qv
