#pragma once

#include <QString>

#include <array>
#include <vector>

#include "ui/widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace qv {

// "批量填入工资单扣缴数": the months whose computed withholding is to be written into the
// payslip field. It only collects the choice; the salary entry panel writes, remembers the
// months and closes it. A click on the backdrop or "取消" closes it and keeps nothing.
class BatchPayrollDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatchPayrollDialog)
public:
    // months: those ticked on opening (normally the remembered ones).
    BatchPayrollDialog(QWidget* host, const std::vector<int>& months);

    // Ticked months, ascending.
    std::vector<int> months() const;
    void setMonths(const std::vector<int>& months);

    QPushButton* monthButton(int month) const {
        return m_months[static_cast<std::size_t>(month - 1)];
    }

Q_SIGNALS:
    // "确认填入" with at least one month ticked.
    void confirmedMonths(const std::vector<int>& months);

private:
    void refresh();

    std::array<QPushButton*, 12> m_months{};
    QPushButton* m_all = nullptr;
    QPushButton* m_none = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QLabel* m_count = nullptr;
};

} // namespace qv
