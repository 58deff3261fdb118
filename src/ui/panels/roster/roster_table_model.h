#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <string>

#include "state/app_store.h"

namespace qv {

// The roster as a table: one row per employee in the store's order (order of creation).
// The model keeps the employee map it shows (a shared, immutable map) and follows the
// store through sync(), telling the view exactly which rows changed: a keystroke in a
// date field or a tick of the first-time box repaints one row, not two thousand.
class RosterTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RosterTableModel)
public:
    // EmployeeNumber shows the 工号 and opens the employee's details when pressed.
    enum Column {
        Name,
        EmployeeNumber,
        HireDate,
        LeaveDate,
        FirstTime,
        Rule60k,
        Delete,
        ColumnCount
    };
    enum Role {
        // Name, ISO date text, or the first-time or 60000 flag; what a sort would compare.
        RawValueRole = Qt::UserRole + 1,
        EmployeeIdRole,
        // Date columns: the year the selectors centre on, and whether empty is allowed.
        HintYearRole,
        AllowEmptyRole,
        // First-time column: whether the check box is offered (hired within the year).
        FirstTimeOfferedRole,
        // The row of the store's selected employee.
        SelectedRole,
    };

    explicit RosterTableModel(AppStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The check boxes: CheckStateRole on the FirstTime column calls setIsFirstTime, on the
    // Rule60k column setRule60k.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    const Employee* employeeAt(int row) const;
    std::optional<int> rowOf(const std::string& employeeId) const;
    std::optional<int> selectedRow() const;
    const std::optional<std::string>& selectedId() const { return m_selectedId; }
    int taxYear() const { return m_taxYear; }

    // Brings the rows in line with the store; cheap when nothing the roster shows changed.
    void sync();

private:
    void syncRows(const EmployeeMap& next);

    AppStore& m_store;
    EmployeeMap m_employees;
    std::optional<std::string> m_selectedId;
    int m_taxYear = 0;
};

} // namespace qv
