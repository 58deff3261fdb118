#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "state/app_store.h"

class QLabel;

namespace qv {

class AllStaffModel;
class FrozenColumnTableView;
class LinkCellDelegate;
class NonWageTotalsModel;
class Panel;
class PayrollDifferenceDialog;

// "全员预扣汇总" (board node type all-staff-tax): every employee's monthly withholding with
// totals, the name column frozen while the months scroll sideways, and per employee the
// payroll difference total, which opens the month-by-month difference dialog. Under the
// totals, when the year has payments to payees, the month's withholding on each of those
// items and of everything together. It only reads the store.
class AllStaffTaxPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AllStaffTaxPanel)
public:
    // dialogHost: the window the difference dialog covers (the main window). Without one
    // the dialog covers the window the panel is seen in.
    explicit AllStaffTaxPanel(AppStore& store, QWidget* dialogHost = nullptr,
                              QWidget* parent = nullptr);
    ~AllStaffTaxPanel() override;

    // The open difference dialog, or null.
    PayrollDifferenceDialog* differenceDialog() const;
    // Opens the dialog for the employee (an id not in the roster does nothing).
    void openDifferenceDialog(const std::string& employeeId);

private:
    void refresh();
    // The other items' withholding by month under the table, with every item's total.
    void refreshNonWage();
    void openFromIndex(const QModelIndex& index);
    void selectFromIndex(const QModelIndex& index);
    // The selected employee's row is the highlighted one, wherever the choice was made.
    void showSelectedRow();

    AppStore& m_store;
    QPointer<QWidget> m_dialogHost;
    Panel* m_frame = nullptr;
    QLabel* m_empty = nullptr;
    FrozenColumnTableView* m_table = nullptr;
    AllStaffModel* m_model = nullptr;
    LinkCellDelegate* m_delegate = nullptr;
    QLabel* m_footnote = nullptr;
    QLabel* m_nonWageCaption = nullptr;
    FrozenColumnTableView* m_nonWageTable = nullptr;
    NonWageTotalsModel* m_nonWageModel = nullptr;
    QPointer<PayrollDifferenceDialog> m_dialog;
    int m_year = 0;
};

} // namespace qv
