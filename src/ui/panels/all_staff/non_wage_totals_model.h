#pragma once

#include <QAbstractTableModel>

#include <array>
#include <vector>

#include "domain/payees.h"

namespace qv {

// The rows under the all-staff table's "合计": the month's withholding on labour
// remuneration, author's remuneration and royalties (only those the year has payments of),
// then the month's withholding of every item together, wages included. Its columns are the
// all-staff table's, so that each month's figures stand under that month's wage total.
class NonWageTotalsModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NonWageTotalsModel)
public:
    enum Role : int {
        // The amount behind a cell in fen (qlonglong); none for an empty cell.
        RawValueRole = Qt::UserRole + 1,
    };

    explicit NonWageTotalsModel(QObject* parent = nullptr);

    // wageMonths: the wage withholding of each month (the all-staff "合计"), yuan.
    void setTotals(const NonWageTotals& totals, const std::vector<double>& wageMonths);
    // No payment in the year: nothing to show.
    bool isEmpty() const { return m_rows.empty(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The all-staff table's months and year total, for when that table is not shown.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        std::optional<NonWageCategory> category; // none: every item together
        std::array<NonWageMonthTotal, 12> months{};
        std::array<Fen, 12> withheld{};
        Fen year = 0;
    };
    std::vector<Row> m_rows;
};

} // namespace qv
