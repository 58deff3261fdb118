#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "state/app_store.h"
#include "ui/widgets/confirm_dialog.h"

namespace qv {

// The texts of the hire/leave confirmation for one pending change. {name} is the
// employee's name, or "该员工" when the employee is gone by now. clearedMonths are the
// months confirming would empty (AppStore::monthsClearedBy): the message names exactly
// those, whatever year the date lies in, so that what the clerk agrees to is what happens.
struct HireLeaveConfirmTexts {
    QString title;
    QString message;
    QString detail;
};
HireLeaveConfirmTexts hireLeaveConfirmTexts(const PendingConfirm& pending,
                                            const std::optional<QString>& employeeName,
                                            const std::vector<int>& clearedMonths,
                                            const std::vector<int>& keptMonths = {});

// Ascending months as the clerk reads them: runs joined by an en dash, gaps by "、"
// ({10, 11, 12} → "10–12", {1, 3, 4} → "1、3–4").
QString monthRangesText(const std::vector<int>& months);

// Asks before a hire or leave date takes effect, because a new date empties the months
// outside the employment. The shell creates one per window; it opens by itself whenever
// the store holds a pending date change and closes when that change is gone (confirmed,
// cancelled, or dropped by opening another workspace). Only its two buttons answer it.
class HireLeaveConfirmDialog final : public ConfirmDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HireLeaveConfirmDialog)
public:
    HireLeaveConfirmDialog(QWidget* hostWindow, AppStore& store);

private:
    void follow();

    AppStore& m_store;
};

} // namespace qv
