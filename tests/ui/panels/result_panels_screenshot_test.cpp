// Renders the four result panels (and the payroll-difference dialog) with a realistic
// workspace into PNG files, so that a person can look at them: set QUORVANE_SCREENSHOT_DIR
// to a directory and run this test; without it the test is skipped.
#include <QBoxLayout>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include "result_panel_support.h"
#include "ui/panels/all_staff/all_staff_model.h"
#include "ui/panels/all_staff/all_staff_tax_panel.h"
#include "ui/panels/all_staff/payroll_difference_dialog.h"
#include "ui/panels/bonus/bonus_optimizer_panel.h"
#include "ui/panels/insights/insights_panel.h"
#include "ui/panels/results/frozen_column_table_view.h"
#include "ui/panels/results/tax_summary_panel.h"
#include "ui/widgets/theme.h"

namespace qv {
namespace {

using test::staffId;

class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintWindowBackground(p, rect());
    }
};

class PanelScreenshots : public test::PanelTest {
protected:
    void SetUp() override {
        outDir = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
        if (outDir.isEmpty())
            GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
        QDir().mkpath(outDir);
    }

    // A small unit: a range of wages, a July hire, a June leave, payslips entered for
    // part of the staff (some matching, some off by a little), and a bonus.
    void fillWorkspace() {
        const std::vector<test::StaffMember> staff = {
            {"张伟", 18500, "2019-04-01", "", 1480},
            {"王芳", 12000, "2021-09-01", "", 960},
            {"李娜", 9800, "2022-03-15", "", 784},
            {"刘洋", 26000, "2018-07-01", "", 2080},
            {"陈静", 7600, "2023-02-01", "", 608},
            {"杨帆", 15200, "2025-07-01", "", 1216},
            {"赵磊", 11000, "2020-05-01", "2025-06-30", 880},
            {"黄敏", 5400, "2024-11-01", "", 432},
            {"周杰", 32000, "2017-01-01", "", 2560},
            {"吴倩", 13600, "2021-12-01", "", 1088},
            {"徐明", 8800, "2022-08-01", "", 704},
            {"孙丽", 21000, "2019-10-01", "", 1680},
            {"马超", 4800, "2025-03-01", "", 384},
            {"朱琳", 16800, "2020-01-01", "", 1344},
        };
        store.hydrateFromSnapshot(test::makeWorkspace(staff));
        store.setBonus(staffId(0), 36000.0);
        for (int i : {0, 1, 3, 8}) {
            const auto schedule = store.getEmployeeCalc(staffId(i));
            for (int m = 1; m <= 9; ++m) {
                double due = (*schedule)[static_cast<std::size_t>(m - 1)].thisMonthTax;
                // A few payslips are off: one withheld too much, one too little.
                if (i == 0 && m == 8)
                    due += 23.45;
                if (i == 3 && m == 5)
                    due -= 150.0;
                if (i == 1 && m == 9)
                    due = 0;
                store.updateMonthPayrollTaxWithheld(staffId(i), m, due);
            }
        }
        store.selectEmployee(staffId(0));
    }

    void shoot(QWidget* panel, QSize size, const QString& name) {
        Backdrop backdrop;
        auto* layout = new QVBoxLayout(&backdrop);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(panel);
        backdrop.resize(size);
        backdrop.show();
        settle();
        save(backdrop, name);
    }

    void save(QWidget& backdrop, const QString& name) {
        const QString path = QDir(outDir).filePath(name);
        ASSERT_TRUE(backdrop.grab().save(path)) << path.toStdString();
    }

    QString outDir;
};

TEST_F(PanelScreenshots, WritesTheFourPanels) {
    fillWorkspace();
    shoot(new TaxSummaryPanel(store), QSize(780, 640), QStringLiteral("tax-summary.png"));
    shoot(new BonusOptimizerPanel(store), QSize(620, 720), QStringLiteral("bonus-optimizer.png"));
    shoot(new InsightsPanel(store), QSize(560, 720), QStringLiteral("insights.png"));

    store.setLeaveDate(staffId(0), "2025-11-20");
    store.confirmPendingAction();
    shoot(new InsightsPanel(store), QSize(560, 720), QStringLiteral("insights-banner.png"));

    Backdrop backdrop;
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* allStaff = new AllStaffTaxPanel(store, &backdrop);
    layout->addWidget(allStaff);
    backdrop.resize(980, 600);
    backdrop.show();
    settle();
    save(backdrop, QStringLiteral("all-staff-tax.png"));
    FrozenColumnTableView* table = test::child<FrozenColumnTableView>(allStaff, "allStaffTable");
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    settle();
    save(backdrop, QStringLiteral("all-staff-tax-scrolled.png"));

    allStaff->openDifferenceDialog(staffId(3));
    settle();
    save(backdrop, QStringLiteral("payroll-difference-dialog.png"));
}

} // namespace
} // namespace qv
