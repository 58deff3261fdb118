#pragma once

#include <memory>
#include <string>

#include "state/app_store.h"
#include "ui/widgets/modal_dialog.h"

class QLabel;
class QTableView;

namespace qv {

class MonthTableModel;

// One employee's payslip tax against the computed withholding, month by month, opened from
// the all-staff summary. It follows the store while open (edits show at once) and closes
// by itself when its employee is removed. A click on the backdrop or "关闭" closes it.
class PayrollDifferenceDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PayrollDifferenceDialog)
public:
    PayrollDifferenceDialog(AppStore& store, std::string employeeId, QWidget* host);
    ~PayrollDifferenceDialog() override;

    const std::string& employeeId() const { return m_employeeId; }
    MonthTableModel* model() const { return m_model; }

private:
    void refresh();

    AppStore& m_store;
    std::string m_employeeId;
    QTableView* m_table = nullptr;
    MonthTableModel* m_model = nullptr;
    QLabel* m_summary = nullptr;
    // What the shown table was built from; none before the first refresh.
    std::optional<EmployeeView> m_shown;
};

} // namespace qv
