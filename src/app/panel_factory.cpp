#include "panel_factory.h"

#include "domain/board_layout.h"
// The panels keep QPointers to their dialogs, which need the complete types.
#include "ui/panels/all_staff/all_staff_tax_panel.h"
#include "ui/panels/all_staff/payroll_difference_dialog.h"
#include "ui/panels/bonus/bonus_optimizer_panel.h"
#include "ui/panels/insights/insights_panel.h"
#include "ui/panels/report_actions.h"
#include "ui/panels/results/tax_summary_panel.h"
#include "ui/panels/roster/roster_panel.h"
#include "ui/panels/salary_entry/batch_payroll_dialog.h"
#include "ui/panels/salary_entry/hire_leave_confirm_dialog.h"
#include "ui/panels/salary_entry/salary_entry_panel.h"
#include "ui/shell/app_shell.h"

namespace qv {

namespace {

// The report buttons of a result panel tell the user through the window's notifications.
QWidget* withReportNotifications(QWidget* panel, AppShell& shell) {
    for (ReportActions* actions : panel->findChildren<ReportActions*>())
        actions->setNotifications(shell.notifications());
    return panel;
}

} // namespace

std::function<QWidget*(const BoardNode&, AppShell&)> makePanelFactory() {
    return [](const BoardNode& node, AppShell& shell) -> QWidget* {
        AppStore& store = shell.store();
        if (node.type == "roster")
            return new RosterPanel(store, shell.notifications());
        if (node.type == "salary-input")
            return new SalaryEntryPanel(store, shell.notifications());
        if (node.type == "tax-summary")
            return withReportNotifications(new TaxSummaryPanel(store), shell);
        if (node.type == "all-staff-tax")
            return withReportNotifications(new AllStaffTaxPanel(store, &shell), shell);
        if (node.type == "bonus-optimizer")
            return new BonusOptimizerPanel(store);
        if (node.type == "insights")
            return new InsightsPanel(store);
        // A card of a type this version does not know shows its placeholder.
        return nullptr;
    };
}

std::function<void(AppShell&)> makeOverlayInstaller() {
    return [](AppShell& shell) {
        // Parented to the shell, which owns it from here on.
        new HireLeaveConfirmDialog(&shell, shell.store());
    };
}

} // namespace qv
