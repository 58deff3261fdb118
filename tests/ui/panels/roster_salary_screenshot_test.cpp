// Renders the roster and the salary entry cards with real data into PNG files so that a
// person can look at them: set QUORVANE_SCREENSHOT_DIR to a directory and run this test;
// without it the test is skipped.
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include "roster_salary_support.h"
#include "ui/panels/roster/roster_panel.h"
#include "ui/panels/roster/roster_table_model.h"
#include "ui/panels/roster/roster_table_view.h"
#include "ui/panels/salary_entry/batch_payroll_dialog.h"
#include "ui/panels/salary_entry/hire_leave_confirm_dialog.h"
#include "ui/panels/salary_entry/salary_csv_toolbar.h"
#include "ui/panels/salary_entry/salary_entry_panel.h"
#include "ui/widgets/chinese_date_input.h"

namespace qv {
namespace {

using namespace entrytest;

class EntryScreenshotTest : public EntryPanelTest {
protected:
    void SetUp() override {
        m_dir = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
        if (m_dir.isEmpty())
            GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR is not set";
        QDir().mkpath(m_dir);
    }
    void save(QWidget* what, const QString& name) {
        settle();
        QTest::qWait(50);
        const QString path = QDir(m_dir).filePath(name);
        ASSERT_TRUE(what->grab().save(path)) << path.toStdString();
    }
    static WorkspaceSnapshot realistic() {
        WorkspaceSnapshot s = entryWorkspace({
            {"张伟", "2019-03-01", "", false, 18500},
            {"王芳", "2025-01-01", "", true, 12800},
            {"李娜", "2025-04-15", "", false, 9600},
            {"刘洋", "2021-09-01", "2025-08-31", false, 22000},
            {"陈静", "2024-02-01", "", false, 7500},
            {"杨帆", "2025-07-01", "", false, 15000},
        });
        YearRecords& zhang = s.monthlyRecords.at(personId(0));
        for (int m = 0; m < 12; ++m) {
            MonthlyRecord& r = zhang[static_cast<std::size_t>(m)];
            r.social = {1480, 370, 92.5, 1295};
            r.specialAddl.childEducation = 2000;
            r.specialAddl.elderlySupport = 1500;
            r.other.enterpriseAnnuity = 300;
            if (m < 5)
                r.payrollTaxWithheld = m == 2 ? 260 : 235.79;
        }
        zhang[2].salary = 21000;
        s.bonusRecords[personId(0)] = 36000;
        return s;
    }

    QString m_dir;
};

TEST_F(EntryScreenshotTest, RosterAndSalaryEntryWithData) {
    open(realistic());
    store->selectEmployee(personId(0));
    auto* roster = new RosterPanel(*store, notifications);
    roster->setFixedSize(739, 700);
    show(roster, QSize(771, 732));
    // The pointer rests on a date cell: the live field sits where the painted one was.
    QTest::mouseMove(
        test::child<RosterTableView>(roster, "rosterTable")->viewport(),
        test::child<RosterTableView>(roster, "rosterTable")
            ->visualRect(test::child<RosterTableModel>(roster, "rosterModel")->index(2, 1))
            .center());
    save(window.get(), QStringLiteral("roster.png"));

    auto* dialog = new HireLeaveConfirmDialog(window.get(), *store);
    store->setLeaveDate(personId(1), "2025-09-30");
    ASSERT_TRUE(dialog->isOpen());
    save(window.get(), QStringLiteral("roster-leave-confirm.png"));
    store->cancelPendingAction();
}

TEST_F(EntryScreenshotTest, SalaryEntryStates) {
    open(realistic());
    store->selectEmployee(personId(0));
    // A confirmed date change leaves its banner in the card.
    store->setHireDate(personId(2), "2025-04-15");
    store->confirmPendingAction();
    store->selectEmployee(personId(0));
    auto* panel = new SalaryEntryPanel(*store, notifications);
    panel->setDialogHost(window.get());
    panel->setFixedSize(995, 842);
    show(panel, QSize(1027, 874));
    panel->chooseMonth(3);
    save(window.get(), QStringLiteral("salary-entry.png"));

    panel->setExpanded(false);
    save(window.get(), QStringLiteral("salary-entry-folded.png"));
    panel->setExpanded(true);

    panel->openBatchDialog();
    panel->batchDialog()->setMonths({1, 2, 3, 7});
    save(window.get(), QStringLiteral("salary-batch-dialog.png"));
    panel->batchDialog()->close();

    // A narrow window: fields wrap into fewer columns, the bonus goes under the income.
    panel->setFixedSize(468, 842);
    window->setFixedSize(500, 874);
    save(panel, QStringLiteral("salary-entry-narrow.png"));

    store->selectEmployee(std::nullopt);
    save(window.get(), QStringLiteral("salary-entry-no-selection.png"));

    // The same data exported as the user would, for a look in a spreadsheet program.
    const QString csv = QDir(m_dir).filePath(QStringLiteral("salary-export.csv"));
    test::child<SalaryCsvToolbar>(panel, "salaryCsvToolbar")
        ->setFileDialogs(
            {[csv](QWidget*, QString, QString, QStringList, QString)
                 -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(csv); },
             [](QWidget*, QString, QStringList, QString) -> QCoro::Task<std::optional<QString>> {
                 co_return std::nullopt;
             },
             {}});
    run(test::child<SalaryCsvToolbar>(panel, "salaryCsvToolbar")->exportAll());
    EXPECT_TRUE(QFileInfo::exists(csv));
}

} // namespace
} // namespace qv
