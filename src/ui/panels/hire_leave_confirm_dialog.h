#pragma once

#include <QString>

#include <optional>

#include "state/app_store.h"
#include "ui/widgets/confirm_dialog.h"

namespace qv {

// The texts of the hire/leave confirmation for one pending change. {name} is the
// employee's name, or "该员工" when the employee is gone by now.
struct HireLeaveConfirmTexts {
    QString title;
    QString message;
    QString detail;
};
HireLeaveConfirmTexts hireLeaveConfirmTexts(const PendingConfirm& pending,
                                            const std::optional<QString>& employeeName);

// Asks before a hire or leave date takes effect, because a new date empties the months
// outside the employment. The shell creates one per window; it opens by itself whenever
// the store holds a pending date change and closes when that change is gone (confirmed,
// cancelled, or dropped by opening another workspace). Only its two buttons answer it.
class HireLeaveConfirmDialog : public ConfirmDialog {
    Q_OBJECT
public:
    HireLeaveConfirmDialog(QWidget* hostWindow, AppStore& store);

private:
    void follow();

    AppStore& m_store;
};

} // namespace qv
