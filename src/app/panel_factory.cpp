#include "panel_factory.h"

#include <array>

#include "domain/board_layout.h"
#include "domain/card_types.h"
// The panels keep QPointers to their dialogs, which need the complete types.
#include "ui/panels/all_staff/all_staff_tax_panel.h"
#include "ui/panels/all_staff/payroll_difference_dialog.h"
#include "ui/panels/bonus/bonus_optimizer_panel.h"
#include "ui/panels/insights/insights_panel.h"
#include "ui/panels/non_wage/non_wage_panel.h"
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

struct PanelRow {
    CardKind kind;
    QWidget* (*make)(AppShell& shell);
};

// The panel of each card kind, in the order of kCardTypes.
constexpr std::array<PanelRow, kCardTypeCount> kPanels{{
    {CardKind::Roster,
     [](AppShell& shell) -> QWidget* {
         return new RosterPanel(shell.store(), shell.notifications());
     }},
    {CardKind::SalaryEntry,
     [](AppShell& shell) -> QWidget* {
         return new SalaryEntryPanel(shell.store(), shell.notifications());
     }},
    {CardKind::TaxSummary,
     [](AppShell& shell) -> QWidget* {
         return withReportNotifications(new TaxSummaryPanel(shell.store()), shell);
     }},
    {CardKind::BonusOptimizer,
     [](AppShell& shell) -> QWidget* { return new BonusOptimizerPanel(shell.store()); }},
    {CardKind::Insights,
     [](AppShell& shell) -> QWidget* { return new InsightsPanel(shell.store()); }},
    {CardKind::AllStaffTax,
     [](AppShell& shell) -> QWidget* {
         return withReportNotifications(new AllStaffTaxPanel(shell.store(), &shell), shell);
     }},
    {CardKind::NonWage,
     [](AppShell& shell) -> QWidget* {
         return new NonWagePanel(shell.store(), shell.notifications());
     }},
}};

constexpr bool panelsFollowTheCardTable() {
    for (std::size_t i = 0; i < kPanels.size(); ++i) {
        if (kPanels[i].kind != kCardTypes[i].kind || kPanels[i].make == nullptr)
            return false;
    }
    return true;
}
static_assert(panelsFollowTheCardTable(), "one panel per row of kCardTypes, in its order");

} // namespace

std::function<QWidget*(const BoardNode&, AppShell&)> makePanelFactory() {
    return [](const BoardNode& node, AppShell& shell) -> QWidget* {
        // A card of a type this version does not know shows its placeholder.
        const auto kind = cardKindOf(node.type);
        return kind ? kPanels[cardIndex(*kind)].make(shell) : nullptr;
    };
}

std::function<void(AppShell&)> makeOverlayInstaller() {
    return [](AppShell& shell) {
        // Parented to the shell, which owns it from here on.
        new HireLeaveConfirmDialog(&shell, shell.store());
    };
}

} // namespace qv
