#include "ui/panels/salary_entry/hire_leave_confirm_dialog.h"

#include <QStringList>

namespace qv {

QString monthRangesText(const std::vector<int>& months) {
    QStringList runs;
    for (std::size_t i = 0; i < months.size();) {
        std::size_t j = i;
        while (j + 1 < months.size() && months[j + 1] == months[j] + 1)
            ++j;
        runs << (j == i ? QString::number(months[i])
                        : QStringLiteral("%1–%2").arg(months[i]).arg(months[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral("、"));
}

HireLeaveConfirmTexts hireLeaveConfirmTexts(const PendingConfirm& pending,
                                            const std::optional<QString>& employeeName,
                                            const std::vector<int>& clearedMonths,
                                            const std::vector<int>& keptMonths) {
    const QString name = employeeName.value_or(QStringLiteral("该员工"));
    const int m = pending.targetMonth;
    const bool leave = pending.type == DateKind::Leave;
    HireLeaveConfirmTexts t;
    QString question;
    if (leave) {
        t.title = QStringLiteral("确认离职处理");
        question = m >= 12
                       ? QStringLiteral("你确认 %1 于 12 月离职吗？").arg(name)
                       : QStringLiteral("你确认 %1 从 %2 月起不再发放工资吗？").arg(name).arg(m);
    } else {
        t.title = QStringLiteral("确认入职处理");
        question = m <= 1 ? QStringLiteral("你确认 %1 于 1 月入职吗？").arg(name)
                          : QStringLiteral("你确认 %1 于 %2 月入职吗？").arg(name).arg(m);
    }
    // What follows is worked out from the full date, as the store will apply it: a date in
    // another year clears other months than its month alone suggests. The payslip tax goes
    // with the month, so the clerk hears that the entered withholding is lost too.
    QString outcome;
    if (clearedMonths.empty()) {
        outcome =
            leave ? QStringLiteral("确认后仅更新离职日期（无后续月份需清零；年终奖仍可正常录入）。")
                  : QStringLiteral("确认后将写入入职日期（无更早月份需清零）。");
    } else {
        outcome = QStringLiteral("确认后 %1 月工资、扣除及工资单扣缴将自动清零")
                      .arg(monthRangesText(clearedMonths)) +
                  (leave ? QStringLiteral("（年终奖仍可正常录入）。") : QStringLiteral("。"));
    }
    // Months marked as paid after leaving keep their amounts, and the clerk is told which.
    if (!keptMonths.empty())
        outcome += QStringLiteral("已标记离职后补发的 %1 月保留，仍计入累计预扣。")
                       .arg(monthRangesText(keptMonths));
    t.message = question + outcome;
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
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & StoreChange::Pending)
            follow();
    });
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
    const HireLeaveConfirmTexts texts = hireLeaveConfirmTexts(
        *pending, name, m_store.monthsClearedBy(*pending), m_store.monthsKeptBy(*pending));
    setTitle(texts.title);
    setMessage(texts.message);
    setDetail(texts.detail);
    // A second proposal while the dialog is open only changes its words.
    if (!isOpen())
        open();
}

} // namespace qv
