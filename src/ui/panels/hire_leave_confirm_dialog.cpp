#include "ui/panels/hire_leave_confirm_dialog.h"

namespace qv {

HireLeaveConfirmTexts hireLeaveConfirmTexts(const PendingConfirm& pending,
                                            const std::optional<QString>& employeeName) {
    const QString name = employeeName.value_or(QStringLiteral("该员工"));
    const int m = pending.targetMonth;
    HireLeaveConfirmTexts t;
    // The wording follows only the month of the proposed date, whatever its year: the
    // months really cleared are worked out on confirmation and told in the status banner.
    if (pending.type == DateKind::Leave) {
        t.title = QStringLiteral("确认离职处理");
        if (m >= 12)
            t.message =
                QStringLiteral("你确认 %1 于 12 月离职吗？确认后仅更新离职日期（无后续月份需"
                               "清零；年终奖仍可正常录入）。")
                    .arg(name);
        else
            t.message =
                QStringLiteral("你确认 %1 从 %2 月起不再发放工资吗？确认后 %3–12 月工资与扣除"
                               "将自动清零（年终奖仍可正常录入）。")
                    .arg(name)
                    .arg(m)
                    .arg(m + 1);
    } else {
        t.title = QStringLiteral("确认入职处理");
        if (m <= 1)
            t.message = QStringLiteral("你确认 %1 于 1 月入职吗？确认后将写入入职日期（无更早月份需"
                                       "清零）。")
                            .arg(name);
        else
            t.message =
                QStringLiteral("你确认 %1 于 %2 月入职吗？确认后 1–%3 月工资与扣除将自动清零。")
                    .arg(name)
                    .arg(m)
                    .arg(m - 1);
    }
    // formatChineseDate already answers "—" for a text that does not read as a date.
    t.detail = QStringLiteral("拟定日期：") +
               QString::fromStdString(formatChineseDate(OptText(pending.proposedDate)));
    return t;
}

HireLeaveConfirmDialog::HireLeaveConfirmDialog(QWidget* hostWindow, AppStore& store)
    : ConfirmDialog(hostWindow), m_store(store) {
    setDialogWidth(DialogWidth::Medium);
    connect(this, &ConfirmDialog::confirmed, this, [this] { m_store.confirmPendingAction(); });
    connect(this, &ConfirmDialog::cancelled, this, [this] { m_store.cancelPendingAction(); });
    connect(&m_store, &AppStore::pendingConfirmChanged, this, &HireLeaveConfirmDialog::follow);
    follow();
}

void HireLeaveConfirmDialog::follow() {
    const std::optional<PendingConfirm>& pending = m_store.pendingConfirm();
    if (!pending) {
        if (isOpen())
            close();
        return;
    }
    std::optional<QString> name;
    if (const Employee* e = m_store.employee(pending->employeeId))
        name = QString::fromStdString(e->name);
    const HireLeaveConfirmTexts texts = hireLeaveConfirmTexts(*pending, name);
    setTitle(texts.title);
    setMessage(texts.message);
    setDetail(texts.detail);
    // A second proposal while the dialog is open only changes its words.
    if (!isOpen())
        open();
}

} // namespace qv
