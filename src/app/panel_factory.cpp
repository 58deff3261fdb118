#include "panel_factory.h"

#include "domain/board_layout.h"
// The panels keep QPointers to their dialogs, which need the complete types.
#include "ui/panels/all_staff_tax_panel.h"
#include "ui/panels/batch_payroll_dialog.h"
#include "ui/panels/payroll_difference_dialog.h"
#include "ui/panels/bonus_optimizer_panel.h"
#include "ui/panels/hire_leave_confirm_dialog.h"
#include "ui/panels/insights_panel.h"
#include "ui/panels/roster_panel.h"
#include "ui/panels/salary_entry_panel.h"
#include "ui/panels/tax_summary_panel.h"
#include "ui/shell/app_shell.h"

namespace qv {

std::function<QWidget*(const BoardNode&, AppShell&)> makePanelFactory() {
    return [](const BoardNode& node, AppShell& shell) -> QWidget* {
        AppStore& store = shell.store();
        if (node.type == "roster")
            return new RosterPanel(store, shell.notifications());
        if (node.type == "salary-input")
            return new SalaryEntryPanel(store, shell.notifications());
        if (node.type == "tax-summary")
            return new TaxSummaryPanel(store);
        if (node.type == "all-staff-tax")
            return new AllStaffTaxPanel(store, &shell);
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
