// The salary entry card on a real store and database: typing into the month fields, the
// month row, the payroll section with its batch dialog, and the year overview.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include "domain/money.h"
#include "persistence/settings_store.h"
#include "roster_salary_support.h"
#include "ui/panels/insights/insights_panel.h"
#include "ui/panels/salary_entry/batch_payroll_dialog.h"
#include "ui/panels/salary_entry/hire_leave_confirm_dialog.h"
#include "ui/panels/salary_entry/salary_csv_toolbar.h"
#include "ui/panels/salary_entry/salary_entry_panel.h"
#include "ui/panels/salary_entry/salary_month_form.h"
#include "ui/panels/salary_entry/salary_overview_model.h"
#include "ui/widgets/amount_input.h"
#include "ui/widgets/chinese_date_input.h"
#include "ui/widgets/employee_combobox.h"
#include "ui/widgets/panel.h"

namespace qv {
namespace {

using namespace entrytest;
using Ov = SalaryOverviewModel::Column;

// Labels here may hold rich text, so the markup is stripped before comparing; the tests then check
// the words a user reads and not the tags around them.
QString plain(const QLabel* label) {
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

// Shared ground for the tests below. Each test calls build() first, since the helpers look widgets
// up under the panel it creates. They search afresh on each call instead of keeping pointers,
// because the month fields are renamed and the batch dialog comes and goes as a test proceeds.
class SalaryEntryPanelTest : public EntryPanelTest {
protected:
    void build(const std::vector<Person>& people, QSize size = QSize(1000, 900)) {
        // The workspace has to be open before the next line, because the panel is constructed on
        // the store. The dialog host is set before the panel is shown, so it is in place for the
        // first dialog a test opens.
        open(entryWorkspace(people));
        panel = new SalaryEntryPanel(*store, notifications);
        panel->setDialogHost(window.get());
        show(panel, size);
    }

    // The panel's parts, found by the names the panel gives them.
    Panel* frame() const { return test::child<Panel>(panel, "salaryEntryFrame"); }
    EmployeeCombobox* picker() const {
        return test::child<EmployeeCombobox>(panel, "salaryEntryPicker");
    }
    SalaryCsvToolbar* csvToolbar() const {
        return test::child<SalaryCsvToolbar>(panel, "salaryCsvToolbar");
    }
    QLabel* emptyText() const { return test::child<QLabel>(panel, "salaryEmptyText"); }
    QLabel* statusBanner() const { return test::child<QLabel>(panel, "salaryStatusBanner"); }
    QPushButton* copyButton() const { return test::child<QPushButton>(panel, "salaryCopyForward"); }
    QPushButton* foldButton() const { return test::child<QPushButton>(panel, "salaryFold"); }
    SalaryMonthForm* monthForm() const {
        return test::child<SalaryMonthForm>(panel, "salaryMonthForm");
    }
    QTableView* overviewTable() const { return test::child<QTableView>(panel, "salaryOverview"); }
    SalaryOverviewModel* overviewModel() const {
        return test::child<SalaryOverviewModel>(panel, "salaryOverviewModel");
    }
    ChineseDateInput* hireDateInput() const {
        return test::child<ChineseDateInput>(panel, "salaryHireDate");
    }
    ChineseDateInput* leaveDateInput() const {
        return test::child<ChineseDateInput>(panel, "salaryLeaveDate");
    }
    QScrollArea* detailScroll() const {
        return test::child<QScrollArea>(panel, "salaryDetailScroll");
    }
    QPushButton* monthButton(int month) const {
        return test::child<QPushButton>(panel, QStringLiteral("salaryMonth%1").arg(month));
    }

    // Compares the accessible name of each line edit under the panel for an exact match. Those
    // names carry the chosen month or the selected employee, such as "4月…" or "张三年终奖金额", so a
    // lookup must follow the month click or selection it depends on. A miss records a test failure
    // and returns null.
    QLineEdit* field(const QString& accessibleName) const {
        for (QLineEdit* e : panel->findChildren<QLineEdit*>())
            if (e->accessibleName() == accessibleName)
                return e;
        ADD_FAILURE() << "no field " << accessibleName.toStdString();
        return nullptr;
    }
    // Clicks into the field, selects what it shows and types the text.
    void typeInto(const QString& accessibleName, const QString& text) {
        QLineEdit* f = field(accessibleName);
        f->setFocus(Qt::MouseFocusReason);
        f->selectAll();
        // An empty text has no keys to press, so Backspace deletes the selection instead. This is
        // how a test clears a field.
        if (text.isEmpty())
            QTest::keyClick(f, Qt::Key_Backspace);
        else
            typeText(f, text);
        settle();
    }
    // Months count from 1 and model rows from 0, so month 2 is read from row 1. The result is the
    // displayed text, which may be "—" instead of a number.
    QString overview(int month, int column) const {
        return overviewModel()->index(month - 1, column).data().toString();
    }
    // Takes the month's tax from the store's own calculation, so most tests compare what the panel
    // shows with that figure and need no hard-coded amounts. The id must belong to a known
    // employee, because the result is dereferenced unchecked.
    double due(const std::string& id, int month) const {
        return (*store->getEmployeeCalc(id))[static_cast<std::size_t>(month - 1)].thisMonthTax;
    }
    void clickMonth(int month) {
        QTest::mouseClick(monthButton(month), Qt::LeftButton);
        settle();
    }
    // Presses the fill button inside the month form and hands back whatever dialog the panel then
    // holds. The panel drops its dialog on confirming, so take the pointer anew at each opening.
    BatchPayrollDialog* openBatch() {
        QTest::mouseClick(test::child<QPushButton>(monthForm(), "batchFillPayroll"),
                          Qt::LeftButton);
        settle();
        return panel->batchDialog();
    }

    SalaryEntryPanel* panel = nullptr;
};

// Typing into a field and taking it back with the field's own Ctrl+Z is no step: undo and
// redo offer what they offered before, the step waiting to be done again included.
TEST_F(SalaryEntryPanelTest, AFieldTypedAndUndoneInPlaceLeavesTheHistoryAsItWas) {
    build({{"张三"}});
    const std::string id = personId(0);
    store->selectEmployee(id);
    // The edit is made and undone at once only to leave a step waiting for redo. That waiting step
    // is what a careless in-place edit would destroy.
    store->updateMonthSalary(id, 3, 8000.0);
    ASSERT_TRUE(store->undo());
    const std::string undoBefore = store->undoLabel();
    ASSERT_EQ(store->redoLabel(), "修改 张三 3 月 本期收入");

    QLineEdit* f = field(QStringLiteral("1月本期免税收入"));
    ASSERT_NE(f, nullptr);
    f->setFocus(Qt::MouseFocusReason);
    // Three keystrokes go in without selecting first. The store follows at once: free income
    // becomes 123, and the new step clears the waiting redo, as the empty redo label below shows.
    QTest::keyClicks(f, QStringLiteral("123"));
    EXPECT_EQ(store->monthRecordsOf(id)[0].freeIncome, 123.0);
    EXPECT_EQ(store->undoLabel(), "修改 张三 1 月 本期免税收入");
    EXPECT_EQ(store->redoLabel(), "");

    // Ctrl+Z goes to the focused line edit, whose own undo takes back the whole "123" in one go.
    // The panel must then cancel its step in the store and bring back the redo that the typing had
    // displaced.
    QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f->text(), QString());
    // Leaving the field reports its value again: still nothing changed.
    QTest::keyClick(f, Qt::Key_Tab);
    settle();
    EXPECT_EQ(store->monthRecordsOf(id)[0].freeIncome, 0.0);
    EXPECT_EQ(store->undoLabel(), undoBefore);
    EXPECT_EQ(store->redoLabel(), "修改 张三 3 月 本期收入");
    // Matching labels alone would not prove that the step still works, so it is really redone:
    // March, at index 2, gets its 8000 back.
    ASSERT_TRUE(store->redo());
    EXPECT_EQ(store->monthRecordsOf(id)[2].salary, 8000.0);

    // A field visited and left as it was records nothing either.
    const std::string undoNow = store->undoLabel();
    f->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(f, Qt::Key_Tab);
    settle();
    EXPECT_EQ(store->undoLabel(), undoNow);
    EXPECT_EQ(store->history().redoCount(), 0u);
}

// Walks the panel through its forms in order: an empty roster, a roster with nobody selected, and
// an employee being edited. Subtitle, hint text and visible inputs must change together at each
// step.
TEST_F(SalaryEntryPanelTest, ThreeFormsFollowTheRosterAndTheSelection) {
    build({});
    EXPECT_EQ(panel->form(), SalaryEntryPanel::Form::NoEmployees);
    EXPECT_EQ(frame()->subtitle(), QStringLiteral("对齐正常工资薪金申报项"));
    EXPECT_EQ(emptyText()->text(),
              QStringLiteral("请先在「员工花名册」中添加员工，或直接「导入 CSV」批量建档。"));
    EXPECT_TRUE(csvToolbar()->isVisible());
    EXPECT_FALSE(hireDateInput()->isVisible());

    store->addEmployee("张三");
    // The selection is cleared explicitly, so the middle form is reached whether or not adding an
    // employee also selects him.
    store->selectEmployee(std::nullopt);
    settle();
    EXPECT_EQ(panel->form(), SalaryEntryPanel::Form::NoSelection);
    EXPECT_EQ(emptyText()->text(), QStringLiteral("请从上方搜索或选择要编辑的员工。"));

    store->selectEmployee(store->employees().keyAt(0));
    settle();
    EXPECT_EQ(panel->form(), SalaryEntryPanel::Form::Editing);
    EXPECT_EQ(frame()->subtitle(), QStringLiteral("字段归类对齐「正常工资薪金所得」申报表"));
    EXPECT_TRUE(hireDateInput()->isVisible());
    // Only a name was given when the employee was added, so this date is the default hire date,
    // shown in the header without anyone entering it.
    EXPECT_EQ(hireDateInput()->value(), QStringLiteral("2025-01-01"));
    EXPECT_FALSE(emptyText()->isVisible());
    // Every month field is there under its accessible name, and reports to the store.
    for (const AmountField& f : allAmountFieldsInListOrder())
        EXPECT_NE(field(QStringLiteral("1月") +
                        QString::fromUtf8(f.label.data(), static_cast<int>(f.label.size()))),
                  nullptr);
    EXPECT_NE(field(QStringLiteral("1月工资单个税扣缴")), nullptr);
    // The bonus field is named after the employee and not the month, because there is one bonus
    // per person and it does not change with the month row.
    EXPECT_NE(field(QStringLiteral("张三年终奖金额")), nullptr);
}

// Every row of the field table has its own input: what is typed there reaches that field of
// the record and no other, and the form shows each field's amount when the month comes back.
TEST_F(SalaryEntryPanelTest, EveryFieldOfTheTableIsTypedIntoItsOwnFieldOfTheRecord) {
    build({{"张三"}});
    const std::string id = personId(0);
    const auto& fields = allAmountFieldsInListOrder();
    // The label is turned into a QString by pointer and length, so nothing here relies on a
    // terminating zero.
    const auto nameOf = [](const AmountField& f) {
        return QStringLiteral("4月") +
               QString::fromUtf8(f.label.data(), static_cast<int>(f.label.size()));
    };
    // Each field gets a different amount (100.25, 110.25, 120.25 and so on), so two swapped fields
    // cannot pass unnoticed. A quarter is exact in binary and survives two-decimal formatting,
    // which is why the doubles can be compared with plain equality.
    const auto amountOf = [](std::size_t i) { return 100.25 + 10.0 * static_cast<double>(i); };
    clickMonth(4);
    for (std::size_t i = 0; i < fields.size(); ++i)
        typeInto(nameOf(fields[i]), QString::number(amountOf(i), 'f', 2));
    // The April record is read only after every field has been typed. A field that overwrote an
    // earlier one would therefore show up, which a check after each entry could miss.
    const MonthlyRecord typed = store->monthRecordsOf(id)[3];
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i].get(typed), amountOf(i)) << fields[i].key;

    // Going to May and back makes the form load April from the record again; without this the
    // inputs could still be showing the text just typed.
    clickMonth(5);
    clickMonth(4);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The input's parsed value is compared instead of its text, so the check does not depend
        // on how the amount is formatted.
        const auto* input = qobject_cast<AmountInput*>(field(nameOf(fields[i])));
        ASSERT_NE(input, nullptr) << fields[i].key;
        EXPECT_EQ(input->value(), std::optional<double>(amountOf(i))) << fields[i].key;
    }
}

TEST_F(SalaryEntryPanelTest, TypingIncomeUpdatesOverviewAndDueWithholdingAndIsSaved) {
    build({{"张三"}});
    const std::string id = personId(0);
    clickMonth(2);
    typeInto(QStringLiteral("2月本期收入"), QStringLiteral("20000"));
    // Reported while typing: the store already holds it before the field is left.
    EXPECT_EQ(store->monthRecordsOf(id)[1].salary, 20000);
    EXPECT_EQ(overview(2, Ov::Income), QStringLiteral("20000.00"));
    // Kept as the figure before deductions. Once pension and child education are entered below,
    // the due amount must drop under it.
    const double due2 = due(id, 2);
    EXPECT_GT(due2, 0);
    EXPECT_EQ(overview(2, Ov::ThisMonthTax), QString::fromStdString(formatAmount(due2)));
    EXPECT_EQ(plain(test::child<QLabel>(monthForm(), "monthTaxDue")),
              QString::fromStdString(formatAmount(due2)));
    // A dash means that no payroll figure has been entered, which is different from an entered 0.
    // Without that figure there is no difference to show either.
    EXPECT_EQ(overview(2, Ov::Payroll), QStringLiteral("—"));
    EXPECT_EQ(overview(2, Ov::Difference), QStringLiteral("—"));

    typeInto(QStringLiteral("2月基本养老保险费"), QStringLiteral("800.5"));
    typeInto(QStringLiteral("2月子女教育"), QStringLiteral("2000"));
    // The subtotals are separate groups: index 0 holds the social contributions with the 800.50
    // pension, and index 1 the additional deductions with the 2000.00 for child education.
    EXPECT_EQ(monthForm()->subtotalLabel(0)->text(), QStringLiteral("小计 800.50"));
    EXPECT_EQ(monthForm()->subtotalLabel(1)->text(), QStringLiteral("小计 2000.00"));
    EXPECT_EQ(plain(test::child<QLabel>(monthForm(), "monthTotals")),
              QStringLiteral("2 月：收入 20000.00 · 免税 0.00 · 专项 800.50 · 累计扣除 2000.00 · "
                             "其他扣除 0.00 · 减免 0.00"));
    EXPECT_LT(due(id, 2), due2);

    // Choosing another month through the overview shows that month in the fields.
    QTableView* table = overviewTable();
    // Item views take mouse events on their viewport, so the click is sent there, in the viewport
    // coordinates that visualRect() returns. Row 4 is May.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(overviewModel()->index(4, Ov::Income)).center());
    settle();
    EXPECT_EQ(panel->chosenMonth(), 5);
    EXPECT_TRUE(field(QStringLiteral("5月本期收入"))->text().isEmpty());
    // A valid background on the row is the overview's mark for the chosen month.
    EXPECT_EQ(overviewModel()->index(4, 0).data(Qt::BackgroundRole).isValid(), true);

    // Reading the workspace back from the database shows that the typed amounts were saved and not
    // merely held in the store.
    const WorkspaceSnapshot saved = reloadFromDatabase();
    const MonthlyRecord& feb = saved.monthlyRecords.at(id)[1];
    EXPECT_EQ(feb.salary, 20000);
    EXPECT_EQ(feb.social.pension, 800.5);
    EXPECT_EQ(feb.specialAddl.childEducation, 2000);
}

TEST_F(SalaryEntryPanelTest, MonthRowCopiesForwardExceptInDecember) {
    build({{"张三"}});
    const std::string id = personId(0);
    store->updateMonthSalary(id, 3, 12000.0);
    store->updateMonthSocial(id, 3, "pension", 960.0);
    // July lies inside the range that March is copied to. Its 55 is planted here to show that
    // copying replaces salary and deductions but leaves an entered payroll figure alone.
    store->updateMonthPayrollTaxWithheld(id, 7, 55.0);
    settle();

    clickMonth(3);
    EXPECT_TRUE(copyButton()->isEnabled());
    EXPECT_EQ(copyButton()->toolTip(),
              QStringLiteral("将 3 月工资与扣除明细复制到 4–12 月（不覆盖各月工资单扣缴）"));
    QTest::mouseClick(copyButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(lastNotification(),
              QStringLiteral("已将 3 月工资与扣除复制到 4–12 月（未覆盖工资单扣缴）"));
    for (int m = 4; m <= 12; ++m) {
        const MonthlyRecord& r = store->monthRecordsOf(id)[static_cast<std::size_t>(m - 1)];
        EXPECT_EQ(r.salary, 12000) << m;
        EXPECT_EQ(r.social.pension, 960) << m;
    }
    EXPECT_EQ(store->monthRecordsOf(id)[6].payrollTaxWithheld, std::optional<double>(55.0));
    EXPECT_EQ(overview(12, Ov::Income), QStringLiteral("12000.00"));

    // December has no later month to copy to, so the button is disabled and its tooltip gives the
    // reason.
    clickMonth(12);
    EXPECT_FALSE(copyButton()->isEnabled());
    EXPECT_EQ(copyButton()->toolTip(), QStringLiteral("已是 12 月"));
    // The chosen month is told apart by its button style property: one button turns primary and
    // the month chosen before falls back to secondary.
    EXPECT_EQ(monthButton(12)->property("qvButton").toString(), QStringLiteral("primary"));
    EXPECT_EQ(monthButton(3)->property("qvButton").toString(), QStringLiteral("secondary"));

    // Folding hides the details and shows the note; the choice of month stays.
    QTest::mouseClick(foldButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(test::child<QWidget>(monthForm(), "monthDetails")->isVisible());
    EXPECT_EQ(foldButton()->text(), QStringLiteral("展开明细"));
    EXPECT_EQ(
        plain(test::child<QLabel>(monthForm(), "monthFoldedNote")),
        QStringLiteral("明细已折叠 · 当前 12 月 · 收入 12000.00 · 点击下方月份可切换；点「展开"
                       "明细」继续编辑"));
}

TEST_F(SalaryEntryPanelTest, BatchFillSkipsIdleMonthsAndRemembersTheChoice) {
    build({{"张三"}});
    const std::string id = personId(0);
    // Withholding is cumulative, which is why April owes nothing. By March 90000 − 15000 = 75000
    // gives 4980; by April 93000 − 20000 = 73000 gives only 4780, less than was already due. These
    // months have income but a due amount of 0, unlike the idle months 7–12.
    for (int m = 1; m <= 6; ++m)
        store->updateMonthSalary(id, m, m <= 3 ? 30000.0 : 3000.0); // 4–6 owe nothing
    settle();

    // Months 7–12 have no income: nothing is written.
    BatchPayrollDialog* dialog = openBatch();
    ASSERT_NE(dialog, nullptr);
    // Nothing has been remembered yet, so the first opening ticks all twelve months.
    EXPECT_EQ(dialog->months().size(), 12u);
    QTest::mouseClick(test::child<QPushButton>(dialog, "batchNone"), Qt::LeftButton);
    EXPECT_FALSE(test::child<QPushButton>(dialog, "batchConfirm")->isEnabled());
    EXPECT_EQ(test::child<QLabel>(dialog, "batchCount")->text(), QStringLiteral("已选 0 个月"));
    // With every tick cleared, one click on a month button ticks it; the count label then lists
    // exactly these six.
    for (int m = 7; m <= 12; ++m)
        QTest::mouseClick(dialog->monthButton(m), Qt::LeftButton);
    EXPECT_EQ(test::child<QLabel>(dialog, "batchCount")->text(),
              QStringLiteral("已选 6 个月：7月、8月、9月、10月、11月、12月"));
    QTest::mouseClick(test::child<QPushButton>(dialog, "batchConfirm"), Qt::LeftButton);
    settle();
    EXPECT_EQ(panel->batchDialog(), nullptr);
    EXPECT_EQ(lastNotification(),
              QStringLiteral("所选月份均无收入且应预扣为 0，已跳过（不写入 0，避免误记"
                             "为已录入）"));
    for (int m = 1; m <= 12; ++m)
        EXPECT_FALSE(store->monthRecordsOf(id)[static_cast<std::size_t>(m - 1)].payrollTaxWithheld)
            << m;
    // The choice is remembered as a JSON array even though this run wrote no payroll figure at
    // all.
    EXPECT_EQ(settings->read(settingskeys::kBatchPayrollMonths),
              std::optional<std::string>("[7,8,9,10,11,12]"));

    // The next opening ticks exactly those; "全选" writes the six months with salary,
    // also those that owe nothing, and counts six idle months.
    dialog = openBatch();
    EXPECT_EQ(dialog->months(), (std::vector<int>{7, 8, 9, 10, 11, 12}));
    QTest::mouseClick(test::child<QPushButton>(dialog, "batchAll"), Qt::LeftButton);
    QTest::mouseClick(test::child<QPushButton>(dialog, "batchConfirm"), Qt::LeftButton);
    settle();
    EXPECT_EQ(lastNotification(),
              QStringLiteral("已写入 6 个月工资单扣缴（张三）；跳过 6 个闲置月"));
    for (int m = 1; m <= 6; ++m)
        EXPECT_EQ(store->monthRecordsOf(id)[static_cast<std::size_t>(m - 1)].payrollTaxWithheld,
                  std::optional<double>(due(id, m)))
            << m;
    // May owes nothing but has a salary, so a real 0 is written. July has neither and stays unset,
    // which keeps "entered as 0" apart from "not entered".
    EXPECT_EQ(store->monthRecordsOf(id)[4].payrollTaxWithheld, std::optional<double>(0.0));
    EXPECT_FALSE(store->monthRecordsOf(id)[6].payrollTaxWithheld);

    // Ticks of a cancelled visit are forgotten; a stored text that is not JSON opens with
    // all twelve.
    dialog = openBatch();
    QTest::mouseClick(test::child<QPushButton>(dialog, "batchNone"), Qt::LeftButton);
    QTest::mouseClick(test::child<QPushButton>(dialog, "batchCancel"), Qt::LeftButton);
    settle();
    settings->write(settingskeys::kBatchPayrollMonths, "not json");
    dialog = openBatch();
    EXPECT_EQ(dialog->months().size(), 12u);
    QTest::mouseClick(test::child<QPushButton>(dialog, "batchCancel"), Qt::LeftButton);
    settle();

    const WorkspaceSnapshot saved = reloadFromDatabase();
    EXPECT_EQ(saved.monthlyRecords.at(id)[0].payrollTaxWithheld, std::optional<double>(due(id, 1)));
}

TEST_F(SalaryEntryPanelTest, PayrollFieldShowsTheDifferenceLineOnlyWhenFilled) {
    build({{"张三", "2025-01-01", "", false, 30000}});
    const std::string id = personId(0);
    // With a salary of 30000, January is taxed on 30000 − 5000 = 25000, at 3% that is 750. The
    // test needs an amount above zero, or a payroll figure of 0 would leave no difference to
    // display.
    const double dueJan = due(id, 1);
    ASSERT_GT(dueJan, 0);
    QLabel* line = test::child<QLabel>(monthForm(), "monthPayrollDifference");
    EXPECT_FALSE(line->isVisible());

    typeInto(QStringLiteral("1月工资单个税扣缴"), QStringLiteral("0"));
    // Moving the focus away ends the edit. The typed 0 must survive that as an entered figure and
    // not be turned into an empty field.
    field(QStringLiteral("1月本期收入"))->setFocus(); // leave the field
    settle();
    EXPECT_EQ(field(QStringLiteral("1月工资单个税扣缴"))->text(), QStringLiteral("0"));
    EXPECT_EQ(store->monthRecordsOf(id)[0].payrollTaxWithheld, std::optional<double>(0.0));
    EXPECT_TRUE(line->isVisible());
    // The difference is withheld minus due, so 0 withheld shows the full due amount with a minus
    // sign, and the same amount without the sign as the shortfall.
    const QString amount = QString::fromStdString(formatAmount(dueJan));
    EXPECT_EQ(plain(line),
              QStringLiteral("差异（扣缴 − 应预扣）：-%1 · 少扣 %1 元，建议在未来工资单扣回")
                  .arg(amount));
    EXPECT_EQ(overview(1, Ov::Payroll), QStringLiteral("0.00"));
    EXPECT_EQ(overview(1, Ov::Difference), QStringLiteral("-") + amount);

    // "自动填写本月工资单扣缴数" writes the due amount: no difference left.
    QTest::mouseClick(test::child<QPushButton>(monthForm(), "fillThisMonthPayroll"),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(plain(line), QStringLiteral("差异（扣缴 − 应预扣）：0.00 · 与本期应预扣一致"));

    // Clearing the field removes the line and shows "—" in the overview.
    typeInto(QStringLiteral("1月工资单个税扣缴"), QString());
    settle();
    // An emptied field resets the optional value instead of storing 0, and the difference line
    // depends on that value being present.
    EXPECT_FALSE(store->monthRecordsOf(id)[0].payrollTaxWithheld.has_value());
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(overview(1, Ov::Payroll), QStringLiteral("—"));

    // Bonus: "未填" at 0, the amount with 元 once entered.
    EXPECT_TRUE(plain(test::child<QLabel>(monthForm(), "bonusState"))
                    .endsWith(QStringLiteral("当前：未填")));
    typeInto(QStringLiteral("张三年终奖金额"), QStringLiteral("20000"));
    EXPECT_EQ(plain(test::child<QLabel>(monthForm(), "bonusState")),
              QStringLiteral("可在「年终奖优化」对比计税。当前：20000.00 元"));
    EXPECT_EQ(store->bonusOf(id), 20000);
}

// Guards the moment when the selection changes under a field that still has the focus. The same
// input widget then serves another employee, so a late report of its old text would land in the
// wrong record.
TEST_F(SalaryEntryPanelTest, TextBeingTypedStaysWithItsEmployeeWhenTheSelectionMoves) {
    build({{"张三"}, {"李四"}});
    typeInto(QStringLiteral("1月本期收入"), QStringLiteral("123"));
    // The selection moves while the field still has the focus (as a picker elsewhere
    // or a shortcut could do): the text typed belongs to 张三, not to 李四.
    store->selectEmployee(personId(1));
    settle();
    EXPECT_EQ(store->monthRecordsOf(personId(0))[0].salary, 123);
    EXPECT_EQ(store->monthRecordsOf(personId(1))[0].salary, 0);
    EXPECT_TRUE(field(QStringLiteral("1月本期收入"))->text().isEmpty());
    EXPECT_NE(field(QStringLiteral("李四年终奖金额")), nullptr);
    // Wherever the focus goes next, 李四 does not receive 张三's figure.
    field(QStringLiteral("1月本期免税收入"))->setFocus();
    // Moving the focus on makes the fields report their values once more as they are left. 李四's
    // salary has to stay 0 through that.
    window->setFocus();
    settle();
    EXPECT_EQ(store->monthRecordsOf(personId(1))[0].salary, 0);
}

TEST_F(SalaryEntryPanelTest, HeaderDatesProposeThroughTheConfirmation) {
    build({{"张三", "2025-01-01", "", false, 9000}});
    // The panel only proposes a date change to the store. This dialog, built on the same store,
    // opens for the pending proposal and settles it.
    auto* confirm = new HireLeaveConfirmDialog(window.get(), *store);
    ChineseDateInput* hire = hireDateInput();
    const int may = test::child<QComboBox>(hire, "dateMonth")->findText(QStringLiteral("5月"));
    test::child<QComboBox>(hire, "dateMonth")->setCurrentIndex(may);
    // Setting the index from code does not emit activated(), which Qt reserves for a user's
    // choice, so the signal is emitted by hand to stand in for a pick.
    Q_EMIT test::child<QComboBox>(hire, "dateMonth")->activated(may);
    settle();
    ASSERT_TRUE(confirm->isOpen());
    EXPECT_EQ(store->pendingConfirm()->targetMonth, 5);
    // Until the question is answered the header keeps showing the old date, although the proposal
    // for May is already pending.
    EXPECT_EQ(hire->value(), QStringLiteral("2025-01-01"));
    QTest::mouseClick(test::child<QPushButton>(confirm, "qvDialogConfirm"), Qt::LeftButton);
    settle();
    EXPECT_EQ(hire->value(), QStringLiteral("2025-05-01"));
    EXPECT_TRUE(statusBanner()->isVisible());
    EXPECT_EQ(statusBanner()->text(), QString::fromStdString(*store->statusBanner()));
    // Confirming a hire in May empties the months before it: April drops to 0.00 while May keeps
    // its 9000.00.
    EXPECT_EQ(overview(4, Ov::Income), QStringLiteral("0.00"));
    EXPECT_EQ(overview(5, Ov::Income), QStringLiteral("9000.00"));
}

TEST_F(SalaryEntryPanelTest, HeaderLeaveDateIsYearThenMonthAndItsNoteStaysWithItsEmployee) {
    build({{"张三", "2025-01-01", "", false, 9000}, {"李四", "2025-01-01", "", false, 9000}});
    // A second panel on the same store shows the same note. Having both in one window lets the
    // test check that they show and hide it together.
    auto* insights = new InsightsPanel(*store);
    window->layout()->addWidget(insights);
    auto* confirm = new HireLeaveConfirmDialog(window.get(), *store);
    settle();
    // Picks an entry as a user would: select it, then emit the signal that code alone does not
    // cause. If the entry is missing, the fatal assertion leaves only this lambda.
    auto choose = [](QComboBox* selector, const QString& entry) {
        const int i = selector->findText(entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        selector->setCurrentIndex(i);
        Q_EMIT selector->activated(i);
        settle();
    };
    // Both banners must agree on visibility, and when shown they must carry the store's text. When
    // hidden, only the visibility matters.
    auto noteShown = [&](bool shown) {
        EXPECT_EQ(statusBanner()->isVisible(), shown);
        EXPECT_EQ(test::child<QLabel>(insights, "insightsBanner")->isVisible(), shown);
        if (shown) {
            const QString text = QString::fromStdString(store->statusBanner().value_or(""));
            EXPECT_EQ(statusBanner()->text(), text);
            EXPECT_EQ(test::child<QLabel>(insights, "insightsBanner")->text(), text);
        }
    };

    // A year picked under 李四 stays with him: 张三's empty field starts afresh.
    ChineseDateInput* leave = leaveDateInput();
    store->selectEmployee(personId(1));
    settle();
    choose(leave->yearSelector(), QStringLiteral("2026年"));
    store->selectEmployee(personId(0));
    settle();
    EXPECT_EQ(leave->yearSelector()->currentText(), QStringLiteral("年"));
    // A month cannot be picked before a year, so the reset year also disables the month list.
    EXPECT_FALSE(test::child<QComboBox>(leave, "dateMonth")->isEnabled());

    // 张三 leaves in September: the year alone asks nothing, the month does.
    choose(leave->yearSelector(), QStringLiteral("2025年"));
    EXPECT_FALSE(confirm->isOpen());
    choose(test::child<QComboBox>(leave, "dateMonth"), QStringLiteral("9月"));
    ASSERT_TRUE(confirm->isOpen());
    // The message names October to December only, since September is the leave month and keeps its
    // pay. The overview confirms it below: 9000.00 in September, 0.00 in October.
    EXPECT_TRUE(confirm->message().contains(QStringLiteral("10–12 月工资、扣除及工资单扣缴")));
    QTest::mouseClick(test::child<QPushButton>(confirm, "qvDialogConfirm"), Qt::LeftButton);
    settle();
    EXPECT_EQ(store->employee(personId(0))->leaveDate, OptText("2025-09-01"));
    EXPECT_EQ(overview(9, Ov::Income), QStringLiteral("9000.00"));
    EXPECT_EQ(overview(10, Ov::Income), QStringLiteral("0.00"));
    noteShown(true);

    // The note speaks of "该员工": under 李四 it would read as his.
    store->selectEmployee(personId(1));
    settle();
    noteShown(false);
    // A change of 李四's that is cancelled does not make the note his either.
    store->setHireDate(personId(1), "2025-03-01");
    settle();
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    settle();
    noteShown(false);
    store->selectEmployee(personId(0));
    settle();
    noteShown(true);

    // His own confirmed change takes the note over.
    store->selectEmployee(personId(1));
    store->setHireDate(personId(1), "2025-03-01");
    settle();
    QTest::mouseClick(test::child<QPushButton>(confirm, "qvDialogConfirm"), Qt::LeftButton);
    settle();
    noteShown(true);
    // There is a single note at a time. Once 李四's change is confirmed it belongs to him, so going
    // back to 张三 no longer shows one.
    store->selectEmployee(personId(0));
    settle();
    noteShown(false);
}

TEST_F(SalaryEntryPanelTest, ContentEndsWithTheYearOverviewAndEmptyStatesStackAtTheTop) {
    build({{"张三"}}, QSize(1000, 900));
    // The fields lie in several columns at this width; the scrolled content must end with
    // the overview, not with room kept for the fields stacked in one column.
    QWidget* content = detailScroll()->widget();
    // The table's lower edge is translated into the coordinates of the scrolled content, so it can
    // be compared with the content's height wherever the table is nested. At most 24 pixels may
    // remain beneath it.
    const int overviewBottom =
        overviewTable()->mapTo(content, QPoint(0, overviewTable()->height())).y();
    // Checked first because content that fits could be stretched to the viewport, and the gap
    // under the overview would then say nothing about the layout.
    EXPECT_GT(content->height(), detailScroll()->viewport()->height())
        << "the form should be taller than the card here";
    EXPECT_LE(content->height() - overviewBottom, 24);

    // No selection: the few items stand one under the other at the top of the card.
    store->selectEmployee(std::nullopt);
    settle();
    ASSERT_EQ(panel->form(), SalaryEntryPanel::Form::NoSelection);
    // QRect::bottom() is top + height − 1, so each difference below is one pixel more than the
    // visible gap. Geometry is relative to the parent widget, so the comparison relies on these
    // items sharing one.
    const auto bottomOf = [](const auto* w) { return w->geometry().bottom(); };
    EXPECT_LE(csvToolbar()->geometry().top() - bottomOf(picker()), 16);
    EXPECT_LE(emptyText()->geometry().top() - bottomOf(csvToolbar()), 16);
    // The height limit catches a label that was stretched to fill the card instead of staying at
    // the size of its text.
    EXPECT_LE(emptyText()->height(), 60);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A month after the leave month offers the mark of back pay; ticking it taxes the month
// and is saved; amounts beyond the standards are named for the chosen month.
TEST_F(SalaryEntryPanelTest, AMonthAfterLeavingCanBeMarkedAsBackPay) {
    build({{"张三", "2024-01-01", "2025-06-30", false, 10000}});
    const std::string id = personId(0);
    store->selectEmployee(id);
    settle();
    auto* box = test::child<QCheckBox>(panel, "salaryPaidAfterLeaving");
    // June is the leave month itself and is taxed as usual, so the box stays hidden; July is the
    // first month that offers it.
    clickMonth(6);
    EXPECT_FALSE(box->isVisible());
    clickMonth(7);
    ASSERT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(plain(test::child<QLabel>(panel, "salaryPaidAfterLeavingHint")),
              QStringLiteral("6 月离职后的月份不计税；如本月支付了离职后补发的工资，请勾选。"));
    typeInto(QStringLiteral("7月本期收入"), QStringLiteral("30000"));
    EXPECT_EQ(due(id, 7), 0);

    // A check box reacts only on its indicator and label, so the click aims near the left edge.
    // The centre of a wide widget could fall on empty space.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    settle();
    // Once marked, July joins the cumulative sum: six months of 10000 plus 30000 make 90000. The
    // monthly 5000 is deducted for January to June only, hence 30000. Tax on 60000 is 60000 × 10%
    // − 2520 = 3480; the 900 due by June is 3% of 30000.
    EXPECT_TRUE(box->isChecked());
    // 90000 − 30000 = 60000 → 3480, less the 900 withheld by June
    EXPECT_EQ(due(id, 7), 2580);
    EXPECT_EQ(plain(test::child<QLabel>(panel, "salaryPaidAfterLeavingHint")),
              QStringLiteral("本月为离职后补发：收入与扣除并入累计预扣，不另计减除费用，本期应预扣 "
                             "2580.00 元。"));
    EXPECT_TRUE(reloadFromDatabase().monthlyRecords.at(id)[6].paidAfterLeaving);

    auto* warning = test::child<QLabel>(panel, "salaryStandardsWarning");
    EXPECT_FALSE(warning->isVisible());
    // 4000 is above the monthly limit of 3000 for this deduction, which is enough to bring up the
    // warning. It only informs: the amount in the record stays as entered.
    store->updateMonthSpecialAddl(id, 7, "elderlySupport", 4000.0);
    settle();
    ASSERT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), QStringLiteral("超出扣除标准（仅提示，金额照常计算）：\n7月赡养老人 "
                                              "4000.00 元超过标准：每月最多 3000 元"));
    EXPECT_EQ(store->monthRecordsOf(id)[6].specialAddl.elderlySupport, 4000); // never changed
}

} // namespace
} // namespace qv
