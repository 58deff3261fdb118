// The roster card driven like a user: typing and Enter in the add field, clicks on rows,
// the first-time box and the delete button, date choices that go through the confirmation
// dialog, all on a real store over a real database.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "roster_salary_support.h"
#include "ui/panels/roster/employee_details_dialog.h"
#include "ui/panels/roster/roster_panel.h"
#include "ui/panels/roster/roster_table_model.h"
#include "ui/panels/roster/roster_table_view.h"
#include "ui/panels/salary_entry/hire_leave_confirm_dialog.h"
#include "ui/widgets/chinese_date_input.h"

namespace qv {
namespace {

using namespace entrytest;
using Col = RosterTableModel::Column;

// Each test fills a workspace, shows the panel in the test window and acts through mouse, keyboard
// or the store. Results are then read at up to three levels: what the model shows, what the store
// holds, and what reloadFromDatabase brings back. The last one catches a change that reached
// memory but was not written. The fixture keeps the panel and the dialog on the same store, so a
// date proposed in one opens the other.
class RosterPanelTest : public EntryPanelTest {
protected:
    // Must run before the helpers below are used, because they look up children of the panel. The
    // order inside matters too: open comes first, since the panel and the dialog both dereference
    // the store. The year defaults to 2025, and the dates expected in the tests rely on that.
    void build(const std::vector<Person>& people, int year = 2025) {
        open(entryWorkspace(people, year));
        panel = new RosterPanel(*store, notifications);
        dialog = new HireLeaveConfirmDialog(window.get(), *store);
        show(panel, QSize(760, 720));
    }

    RosterTableView* table() const { return test::child<RosterTableView>(panel, "rosterTable"); }
    // Builds a fresh index on each call, so a test can keep naming cells by row after rows were
    // added, removed or restored, where an index kept from before could be stale.
    QModelIndex cell(int row, int column) const {
        return test::child<RosterTableModel>(panel, "rosterModel")->index(row, column);
    }
    // visualRect answers in viewport coordinates, which is why clicks and moves are sent to the
    // table's viewport and not to the table itself. A row scrolled out of view gives a point
    // outside the viewport, so the row has to be visible for a click to land.
    QPoint centreOf(int row, int column) const {
        return table()->visualRect(cell(row, column)).center();
    }
    // Without a point the click goes to the middle of the cell. QPoint counts as null when both
    // coordinates are 0, so the viewport's top left corner cannot be asked for explicitly. The
    // settle call lets the effects of the click finish before the caller checks them.
    void clickCell(int row, int column, QPoint at = {}) {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                          at.isNull() ? centreOf(row, column) : at);
        settle();
    }
    // Dereferences the employee without a check, so the row must exist; the tests check rowCount
    // first.
    std::string nameAt(int row) const {
        return test::child<RosterTableModel>(panel, "rosterModel")->employeeAt(row)->name;
    }
    // Chooses an entry of a date field's selector the way a click in its list does.
    static void choose(QComboBox* selector, const QString& entry) {
        // findText gives -1 for an entry that is not in the list. The assertion then leaves this
        // helper but not the calling test, which goes on to its own checks with the choice not
        // made.
        const int i = selector->findText(entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        // Setting the index from code does not emit activated, which Qt reserves for a choice made
        // by the user. It is emitted by hand afterwards, when the selector already holds the new
        // entry, so that slots on either signal see the same state as after a real click.
        selector->setCurrentIndex(i);
        Q_EMIT selector->activated(i);
        settle();
    }

    // Both are set by build. A test that opens its own workspace has to create the panel itself
    // and leaves the dialog null unless it creates that as well.
    RosterPanel* panel = nullptr;
    HireLeaveConfirmDialog* dialog = nullptr;
};

// Covers three additions in a row: two with an empty field and one with a padded name. The empty
// ones take the placeholder name, and having it twice is accepted, so names do not identify an
// employee.
TEST_F(RosterPanelTest, EnterAndAddCreateEmployeesHiredOnFirstJanuaryAndSelectThem) {
    build({});
    EXPECT_TRUE(test::child<QLabel>(table(), "rosterEmpty")->isVisible());
    EXPECT_EQ(test::child<QLabel>(table(), "rosterEmpty")->text(),
              QStringLiteral("暂无员工。请在上方输入姓名后点击「添加」，\n"
                             "在员工花名册中新建员工（不会自动创建示例员工）。"));

    QLineEdit* field = test::child<QLineEdit>(panel, "rosterNewName");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return);
    // A name typed with the input method, padded with spaces, then "添加".
    commitText(field, QStringLiteral("  王小明 "));
    QTest::mouseClick(test::child<QPushButton>(panel, "rosterAdd"), Qt::LeftButton);
    settle();

    // An ASSERT and not an EXPECT, because nameAt below would dereference a missing employee if a
    // row had not been added.
    ASSERT_EQ(test::child<RosterTableModel>(panel, "rosterModel")->rowCount(), 3);
    EXPECT_EQ(nameAt(0), "新员工");
    EXPECT_EQ(nameAt(1), "新员工");
    EXPECT_EQ(nameAt(2), "王小明");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(test::child<QLabel>(table(), "rosterEmpty")->isVisible());
    // The selection follows the latest addition, here the third row at index 2.
    EXPECT_EQ(test::child<RosterTableModel>(panel, "rosterModel")->selectedRow(), 2);
    // The hire date comes from the workspace year: 2025 gives 2025-01-01. The edit role carries
    // the ISO form that is also stored.
    EXPECT_EQ(cell(2, Col::HireDate).data(Qt::EditRole).toString(), QStringLiteral("2025-01-01"));
    EXPECT_EQ(cell(2, Col::HireDate).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("王小明入职日期"));
    EXPECT_EQ(cell(2, Col::Delete).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("删除 王小明"));

    const WorkspaceSnapshot saved = reloadFromDatabase();
    ASSERT_EQ(saved.employees.size(), 3u);
    EXPECT_EQ(saved.employees[0].name, "新员工");
    EXPECT_EQ(saved.employees[1].name, "新员工");
    EXPECT_EQ(saved.employees[2].name, "王小明");
    EXPECT_EQ(saved.employees[2].hireDate, OptText("2025-01-01"));
}

// Typed and pasted names go through the roster's rule for names: invisible characters are
// dropped, a name that would break files or disguise itself is refused with the reason and
// left in the field, and so is a long paste instead of being cut without a word.
TEST_F(RosterPanelTest, PastedNamesAreCleanedOrRefusedWithTheReason) {
    // The cases share one panel and run in order. The running count of added names therefore tells
    // both that a good paste adds one row and that a refused one leaves the number as it was.
    build({});
    QLineEdit* field = test::child<QLineEdit>(panel, "rosterNewName");
    struct Case {
        QString pasted;
        QString refusal; // empty: added
        std::string added = {};
    };
    const Case cases[] = {
        {QStringLiteral("\u200B张\u200D三\u3000"), {}, "张三"},
        {QStringLiteral("王\t五"), QStringLiteral("未添加：姓名含有换行、制表符等控制字符")},
        {QStringLiteral("\u202E四李"), QStringLiteral("未添加：姓名含有改变文字方向的控制字符")},
        {QString(10000, QLatin1Char('x')), QStringLiteral("未添加：姓名超过 50 个字符")},
    };
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.left(8).toStdString());
        field->clear();
        field->setFocus();
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // The field has to hold the paste unchanged, including its control characters and the full
        // 10000 letters. This shows that the cleaning and the refusal happen on adding, and that
        // the field itself does not quietly shorten or alter the text.
        ASSERT_EQ(field->text(), c.pasted);
        QTest::mouseClick(test::child<QPushButton>(panel, "rosterAdd"), Qt::LeftButton);
        settle();
        if (c.refusal.isEmpty()) {
            // The count is raised inside the assertion, so the new name is in row added - 1. For
            // the first case added becomes 1 and the name is read from row 0.
            ASSERT_EQ(test::child<RosterTableModel>(panel, "rosterModel")->rowCount(), ++added);
            EXPECT_EQ(nameAt(added - 1), c.added);
            EXPECT_TRUE(field->text().isEmpty());
        } else {
            EXPECT_EQ(test::child<RosterTableModel>(panel, "rosterModel")->rowCount(), added);
            EXPECT_EQ(lastNotification(), c.refusal);
            // The refused text stays so that the user can correct it; the next round clears the
            // field before pasting.
            EXPECT_EQ(field->text(), c.pasted);
        }
    }
}

TEST_F(RosterPanelTest, FirstTimeColumnOffersTheBoxOnlyForHiresWithinTheYear) {
    struct Case {
        Person person;
        bool offered;
    };
    // Two things decide: the hire date has to fall within 2025, and the employee must not have
    // left before that year. The fourth case has a hire date in 2025 but a leave date of
    // 2024-10-31, so the box is not offered.
    const std::vector<Case> cases = {
        {{"年初入职", "2025-01-01"}, true},  {{"年中入职", "2025-06-15"}, true},
        {{"往年入职", "2023-06-01"}, false}, {{"去年已离职", "2025-03-01", "2024-10-31"}, false},
        {{"明年入职", "2026-02-01"}, false},
    };
    // The people are added in the order of the cases, so row i of the table belongs to cases[i] in
    // the loop below.
    std::vector<Person> people;
    for (const Case& c : cases)
        people.push_back(c.person);
    build(people);

    const QString offeredTip =
        QStringLiteral("仅当年度入职可用。勾选：5000 从 1 月起算；不勾选：从入职月起算");
    const QString dashTip = QStringLiteral("往年已入职：本税年自动从 1 月起算减除，无需勾选");
    for (int row = 0; row < static_cast<int>(cases.size()); ++row) {
        SCOPED_TRACE(cases[static_cast<std::size_t>(row)].person.name);
        const QModelIndex index = cell(row, Col::FirstTime);
        const bool offered = cases[static_cast<std::size_t>(row)].offered;
        EXPECT_EQ(index.data(RosterTableModel::FirstTimeOfferedRole).toBool(), offered);
        // There is one tooltip for rows without the box, and it is shown for the hire of the
        // following year as well as for those of earlier years.
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), offered ? offeredTip : dashTip);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(),
                  offered ? QString() : QStringLiteral("—"));
    }
    EXPECT_EQ(test::child<RosterTableModel>(panel, "rosterModel")
                  ->headerData(Col::FirstTime, Qt::Horizontal, Qt::ToolTipRole),
              QStringLiteral("仅当年度入职员工需要"));

    // Ticking the box of the mid-year hire stores the flag and leaves the selection alone.
    store->selectEmployee(personId(0));
    settle();
    // Row 0 was selected beforehand so that a click on the box in row 1 that also selected its row
    // would show up as a changed selection.
    clickCell(1, Col::FirstTime);
    EXPECT_TRUE(store->employee(personId(1))->isFirstTime);
    EXPECT_EQ(store->selectedEmployeeId(), personId(0));
    EXPECT_EQ(cell(1, Col::FirstTime).data(Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Checked);
    // A click on the dash is a click on the row.
    clickCell(2, Col::FirstTime);
    EXPECT_FALSE(store->employee(personId(2))->isFirstTime);
    EXPECT_EQ(store->selectedEmployeeId(), personId(2));

    EXPECT_TRUE(reloadFromDatabase().employees[1].isFirstTime);
}

// Follows the selection through clicks and deletions until the roster is empty. Clicks on
// interactive parts of a row must not move the selection, while clicks on its other parts must.
TEST_F(RosterPanelTest, RowClicksSelectAndTheTrashCanRemovesAtOnce) {
    build({{"张三"}, {"李四"}, {"王五"}});
    EXPECT_EQ(store->selectedEmployeeId(), personId(0));

    clickCell(1, Col::Name);
    EXPECT_EQ(store->selectedEmployeeId(), personId(1));
    EXPECT_TRUE(cell(1, Col::Name).data(RosterTableModel::SelectedRole).toBool());
    // The blank part of a date cell selects too; its selectors do not.
    const QRect hire = table()->visualRect(cell(2, Col::HireDate));
    // Three pixels in from the top right corner is outside the date selectors, so the click
    // reaches the row itself.
    clickCell(2, Col::HireDate, QPoint(hire.right() - 3, hire.top() + 3));
    EXPECT_EQ(store->selectedEmployeeId(), personId(2));
    // Twenty pixels from the left at mid-height lands on a selector. Row 2 stays selected although
    // the click was in row 1.
    clickCell(1, Col::HireDate,
              QPoint(table()->visualRect(cell(1, Col::HireDate)).left() + 20,
                     table()->visualRect(cell(1, Col::HireDate)).center().y()));
    EXPECT_EQ(store->selectedEmployeeId(), personId(2));

    // Removing the selected employee selects the first row.
    clickCell(2, Col::Delete);
    // Waits for the row to go instead of relying on the settle in clickCell, because the checks
    // after it are about the state once the removal is complete.
    ASSERT_TRUE(waitUntil(
        [&] { return test::child<RosterTableModel>(panel, "rosterModel")->rowCount() == 2; }));
    EXPECT_EQ(store->selectedEmployeeId(), personId(0));
    EXPECT_EQ(test::child<RosterTableModel>(panel, "rosterModel")->selectedRow(), 0);

    // The remaining rows move up after a deletion, so clicking row 0 repeatedly empties the table.
    clickCell(0, Col::Delete);
    ASSERT_TRUE(waitUntil(
        [&] { return test::child<RosterTableModel>(panel, "rosterModel")->rowCount() == 1; }));
    clickCell(0, Col::Delete);
    ASSERT_TRUE(waitUntil(
        [&] { return test::child<RosterTableModel>(panel, "rosterModel")->rowCount() == 0; }));
    // With nobody left there is no selected employee at all, which the store expresses as an empty
    // optional and not as an empty id.
    EXPECT_FALSE(store->selectedEmployeeId().has_value());
    EXPECT_TRUE(test::child<QLabel>(table(), "rosterEmpty")->isVisible());
    EXPECT_TRUE(reloadFromDatabase().employees.empty());
}

TEST_F(RosterPanelTest, ADeletionSaysWhoAndAnUndoneOneIsBackInItsPlaceAfterARestart) {
    build({{"张三"}, {"冯新"}, {"王五"}});
    auto* model = test::child<RosterTableModel>(panel, "rosterModel");
    clickCell(1, Col::Delete);
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 2; }));
    EXPECT_EQ(lastNotification(), QStringLiteral("已删除 冯新（可撤销）"));
    EXPECT_EQ(reloadFromDatabase().employees.size(), 2u); // the deletion is written

    // undo returns the label of the step it took back, or nothing, so the assertion fails if the
    // deletion left no step to undo.
    ASSERT_TRUE(store->undo());
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->employeeAt(1)->name, "冯新");
    // What the next start reads: the same order, not the restored one last.
    std::vector<std::string> names;
    for (const Employee& e : reloadFromDatabase().employees)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"张三", "冯新", "王五"}));
    // A new employee still comes last.
    store->addEmployee("赵六");
    // The list is reused, and without clearing it the names of the second reload would follow
    // those of the first.
    names.clear();
    for (const Employee& e : reloadFromDatabase().employees)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"张三", "冯新", "王五", "赵六"}));
}

// Walks a leave date through cancel and confirm with the same choices, so the two outcomes can be
// compared. October's entered tax is the marker: it must survive the cancel and be gone after the
// confirm.
TEST_F(RosterPanelTest, FirstLeaveDateTakesYearThenMonthAndTheDialogNamesTheClearedMonths) {
    build({{"张三", "2025-01-01", "", false, 8000}});
    // A payslip tax entered for October: the dialog must say it goes too.
    store->updateMonthPayrollTaxWithheld(personId(0), 10, 240.0);
    ChineseDateInput* leave = panel->dateEditor(0, Col::LeaveDate);
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->accessibleName(), QStringLiteral("张三离职日期"));
    EXPECT_EQ(leave->yearSelector()->currentText(), QStringLiteral("年"));
    EXPECT_FALSE(test::child<QComboBox>(leave, "dateMonth")->isEnabled());
    EXPECT_FALSE(test::child<QComboBox>(leave, "dateDay")->isEnabled());

    // The year alone proposes nothing; it opens the month.
    choose(leave->yearSelector(), QStringLiteral("2025年"));
    EXPECT_FALSE(store->pendingConfirm().has_value());
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(leave->yearSelector()->currentText(), QStringLiteral("2025年"));
    EXPECT_TRUE(test::child<QComboBox>(leave, "dateMonth")->isEnabled());

    choose(test::child<QComboBox>(leave, "dateMonth"), QStringLiteral("9月"));
    ASSERT_TRUE(store->pendingConfirm().has_value());
    // The day is not asked for before proposing: year 2025 and month 9 give the first of the
    // month, 2025-09-01.
    EXPECT_EQ(store->pendingConfirm()->proposedDate, "2025-09-01");
    ASSERT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->title(), QStringLiteral("确认离职处理"));
    // The month of leaving keeps its pay. A leave in September therefore clears from month 10, and
    // the text says 10–12.
    EXPECT_EQ(dialog->message(),
              QStringLiteral("你确认 张三 从 9 月起不再发放工资吗？确认后 10–12 月工资、扣除及"
                             "工资单扣缴将自动清零（年终奖仍可正常录入）。"));

    // "取消" leaves the field as it was: empty, the year not kept either.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_FALSE(store->pendingConfirm().has_value());
    // The editor is asked for again because the dialog has closed in between and the pointer from
    // before need not be the field now in the cell.
    leave = panel->dateEditor(0, Col::LeaveDate);
    EXPECT_TRUE(leave->value().isEmpty());
    EXPECT_EQ(leave->yearSelector()->currentText(), QStringLiteral("年"));
    EXPECT_FALSE(test::child<QComboBox>(leave, "dateMonth")->isEnabled());
    // Records are indexed from 0, so October is at index 9.
    EXPECT_EQ(store->monthRecordsOf(personId(0))[9].payrollTaxWithheld, 240.0);

    // Confirmed, the same two choices clear exactly the months the dialog named.
    choose(leave->yearSelector(), QStringLiteral("2025年"));
    choose(test::child<QComboBox>(leave, "dateMonth"), QStringLiteral("9月"));
    ASSERT_TRUE(dialog->isOpen());
    QTest::mouseClick(test::child<QPushButton>(dialog, "qvDialogConfirm"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(panel->dateEditor(0, Col::LeaveDate)->value(), QStringLiteral("2025-09-01"));
    const WorkspaceSnapshot saved = reloadFromDatabase();
    EXPECT_EQ(saved.employees[0].leaveDate, OptText("2025-09-01"));
    const YearRecords& months = saved.monthlyRecords.at(personId(0));
    // Month m is at index m - 1. Months 1 to 9 keep 8000 and months 10 to 12 become 0, which
    // matches the range in the dialog's message.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(months[static_cast<std::size_t>(m - 1)].salary, m <= 9 ? 8000 : 0)
            << "month " << m;
    // A cleared payslip tax goes back to having no value. That differs from 0, which would be an
    // entered amount of zero.
    EXPECT_FALSE(months[9].payrollTaxWithheld.has_value());

    // "清空" removes the leave date without a dialog.
    QTest::mouseClick(test::child<QPushButton>(panel->dateEditor(0, Col::LeaveDate), "dateClear"),
                      Qt::LeftButton);
    settle();
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_FALSE(store->employee(personId(0))->leaveDate.has_value());
}

// Changes dates through the store with a year other than 2025, where the month number alone would
// give a wrong range. Message and stored salaries are both checked, so the dialog cannot announce
// one thing and clear another.
TEST_F(RosterPanelTest, DialogNamesWhatTheFullDateClearsNotWhatItsMonthSuggests) {
    build({{"张三", "2025-01-01", "", false, 8000}, {"李四", "2020-01-01", "", false, 8000}});
    struct Case {
        int person;
        bool hire;
        std::string date;
        QString outcome;
        // The two bounds form an inclusive range. 13 and 0 describe an empty one, since no month
        // from 1 to 12 is both at least 13 and at most 0; 1 and 12 keep the whole year.
        int firstKept; // first month that keeps its salary, 13 for none
        int lastKept;
    };
    const std::vector<Case> cases = {
        // A hire in a later year: every month goes, although the month is January.
        {0, true, "2026-01-01", QStringLiteral("确认后 1–12 月工资、扣除及工资单扣缴将自动清零。"),
         13, 0},
        // A leave in a later year keeps every month, although its month is March.
        {1, false, "2026-03-15",
         QStringLiteral("确认后仅更新离职日期（无后续月份需清零；年终奖仍可正常录入）。"), 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const std::string id = personId(c.person);
        if (c.hire)
            store->setHireDate(id, c.date);
        else
            store->setLeaveDate(id, c.date);
        // Setting the date only brings up the question here; the salaries are checked after the
        // confirm button was clicked.
        settle();
        ASSERT_TRUE(dialog->isOpen());
        // Only the end of the message is compared, because the opening sentence names the month of
        // the date and the point of this test is the outcome stated after it.
        EXPECT_TRUE(dialog->message().endsWith(c.outcome)) << dialog->message().toStdString();
        QTest::mouseClick(test::child<QPushButton>(dialog, "qvDialogConfirm"), Qt::LeftButton);
        settle();
        for (int m = 1; m <= 12; ++m) {
            const bool kept = m >= c.firstKept && m <= c.lastKept;
            EXPECT_EQ(store->monthRecordsOf(id)[static_cast<std::size_t>(m - 1)].salary,
                      kept ? 8000 : 0)
                << "month " << m;
        }
    }
}

TEST_F(RosterPanelTest, HireMonthChoiceAsksBeforeClearingEarlierMonths) {
    build({{"张三", "2025-01-01", "", false, 8000}});
    ChineseDateInput* hire = panel->dateEditor(0, Col::HireDate);
    // The field already holds a full date, so changing one part is enough for a proposal:
    // 2025-01-01 with month 3 becomes 2025-03-01.
    choose(test::child<QComboBox>(hire, "dateMonth"), QStringLiteral("3月"));
    ASSERT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->title(), QStringLiteral("确认入职处理"));
    EXPECT_EQ(dialog->message(),
              QStringLiteral("你确认 张三 于 3 月入职吗？确认后 1–2 月工资、扣除及工资单扣缴将自动"
                             "清零。"));
    // Until confirmed, the field keeps the stored date.
    EXPECT_EQ(panel->dateEditor(0, Col::HireDate)->value(), QStringLiteral("2025-01-01"));
    QTest::mouseClick(test::child<QPushButton>(dialog, "qvDialogConfirm"), Qt::LeftButton);
    settle();
    EXPECT_EQ(store->employee(personId(0))->hireDate, OptText("2025-03-01"));
    // Index 1 is February, the last month before the hire, and is cleared. Index 2 is March, the
    // month of hire itself, and keeps its 8000.
    EXPECT_EQ(store->monthRecordsOf(personId(0))[1].salary, 0);
    EXPECT_EQ(store->monthRecordsOf(personId(0))[2].salary, 8000);
}

// Needs no panel or store, since the texts are computed from the values passed in. The months to
// clear are given as a list, and the message takes its range from that list, not from the month or
// the date.
TEST(HireLeaveConfirmTextsTest, MessagesNameTheMonthsThatAreClearedAndTheDetailLine) {
    struct Case {
        DateKind kind;
        int month;
        std::string date;
        // Without a name the message falls back to 该员工, as the first hire case shows.
        std::optional<QString> name;
        std::vector<int> cleared;
        QString title;
        QString message;
        QString detail;
    };
    // For a leave, the month picks the wording of the opening: December says the person leaves in
    // month 12, while months 9 and 3 say pay stops from that month. The detail line writes the
    // date without leading zeros, so 2025-09-10 becomes 2025年9月10日, and shows a dash for text that
    // is not a date.
    const std::vector<Case> cases = {
        {DateKind::Leave,
         12,
         "2025-12-31",
         QStringLiteral("张三"),
         {},
         QStringLiteral("确认离职处理"),
         QStringLiteral(
             "你确认 张三 于 12 月离职吗？确认后仅更新离职日期（无后续月份需清零；年终奖仍可"
             "正常录入）。"),
         QStringLiteral("拟定日期：2025年12月31日")},
        {DateKind::Leave,
         9,
         "2025-09-10",
         QStringLiteral("李四"),
         {10, 11, 12},
         QStringLiteral("确认离职处理"),
         QStringLiteral("你确认 李四 从 9 月起不再发放工资吗？确认后 10–12 月工资、扣除及工资单"
                        "扣缴将自动清零（年终奖仍可正常录入）。"),
         QStringLiteral("拟定日期：2025年9月10日")},
        // A leave date in a later year clears nothing, whatever its month says.
        {DateKind::Leave,
         3,
         "2026-03-15",
         QStringLiteral("李四"),
         {},
         QStringLiteral("确认离职处理"),
         QStringLiteral(
             "你确认 李四 从 3 月起不再发放工资吗？确认后仅更新离职日期（无后续月份需清零；"
             "年终奖仍可正常录入）。"),
         QStringLiteral("拟定日期：2026年3月15日")},
        // One in an earlier year clears the whole year, although its month is December.
        {DateKind::Leave,
         12,
         "2024-12-31",
         QStringLiteral("赵六"),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         QStringLiteral("确认离职处理"),
         QStringLiteral("你确认 赵六 于 12 月离职吗？确认后 1–12 月工资、扣除及工资单扣缴将自动"
                        "清零（年终奖仍可正常录入）。"),
         QStringLiteral("拟定日期：2024年12月31日")},
        {DateKind::Hire,
         1,
         "2025-01-01",
         std::nullopt,
         {},
         QStringLiteral("确认入职处理"),
         QStringLiteral("你确认 该员工 于 1 月入职吗？确认后将写入入职日期（无更早月份需清零）。"),
         QStringLiteral("拟定日期：2025年1月1日")},
        {DateKind::Hire,
         7,
         "not a date",
         QStringLiteral("王五"),
         {1, 2, 3, 4, 5, 6},
         QStringLiteral("确认入职处理"),
         QStringLiteral(
             "你确认 王五 于 7 月入职吗？确认后 1–6 月工资、扣除及工资单扣缴将自动清零。"),
         QStringLiteral("拟定日期：—")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const HireLeaveConfirmTexts t = hireLeaveConfirmTexts(
            PendingConfirm{"emp", c.kind, c.month, c.date}, c.name, c.cleared);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.message, c.message);
        EXPECT_EQ(t.detail, c.detail);
    }
}

TEST(HireLeaveConfirmTextsTest, MonthRangesJoinRunsWithADashAndGapsWithACommaOfEnumeration) {
    // No months give a null or empty text, so a caller has to word that case itself; the messages
    // above do so with a sentence saying nothing needs clearing.
    EXPECT_EQ(monthRangesText({}), QString());
    EXPECT_EQ(monthRangesText({5}), QStringLiteral("5"));
    EXPECT_EQ(monthRangesText({10, 11, 12}), QStringLiteral("10–12"));
    // Only neighbouring months join into a run: 1 stands alone because 2 is missing, 3 and 4 join,
    // and 12 stands alone again.
    EXPECT_EQ(monthRangesText({1, 3, 4, 12}), QStringLiteral("1、3–4、12"));
}

// Creating selectors for two date cells in 2000 rows would mean 4000 fields, so they have to be
// made for the cell in use and given up again. The sweep would let them pile up if they were not
// released.
TEST_F(RosterPanelTest, TwoThousandEmployeesKeepAtMostTwoLiveDateFields) {
    std::vector<Person> people;
    for (int i = 0; i < 2000; ++i)
        people.push_back({"员工" + std::to_string(i)});
    build(people);
    EXPECT_EQ(test::child<RosterTableModel>(panel, "rosterModel")->rowCount(), 2000);

    // The pointer sweeps across many date cells; only the one under it has a live field.
    for (int row = 0; row < 12; ++row) {
        // The name column is visited last in each row so that the pointer also leaves the date
        // cells, not just passes from one to the next.
        for (int column : {int(Col::HireDate), int(Col::LeaveDate), int(Col::Name)}) {
            QTest::mouseMove(table()->viewport(), centreOf(row, column));
            settle();
        }
    }
    QTest::mouseMove(table()->viewport(), centreOf(3, Col::HireDate));
    settle();
    EXPECT_LE(table()->liveEditorCount(), 2);
    // Counts the fields that exist under the table, hidden ones included, so one that was dropped
    // from the table's own count but not destroyed would be noticed.
    EXPECT_LE(table()->findChildren<ChineseDateInput*>().size(), 2);
    EXPECT_NE(table()->indexWidget(cell(3, Col::HireDate)), nullptr);

    // A far row chosen elsewhere scrolls into view.
    store->selectEmployee(personId(1500));
    settle();
    const QRect visible = table()->viewport()->rect();
    // Intersecting is enough, as the row may be cut off at the edge. The rectangle of a row that
    // is scrolled away lies outside the viewport.
    EXPECT_TRUE(visible.intersects(table()->visualRect(cell(1500, Col::Name))));
}

TEST_F(RosterPanelTest, The60000BoxIsSavedRecomputesTheScheduleAndIsOneUndoStep) {
    build({{"张三", "2020-01-01", {}, false, 8000}, {"李四", "2020-01-01", {}, false, 8000}});
    const QString condition =
        QStringLiteral("上一纳税年度各月均在本单位预扣预缴工资薪金个税，且全年工资薪金收入"
                       "不超过 6 万元：勾选后本年自 1 月起按 6 万元累计减除费用预扣");
    EXPECT_EQ(test::child<RosterTableModel>(panel, "rosterModel")
                  ->headerData(Col::Rule60k, Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("6万元减除"));
    EXPECT_EQ(test::child<RosterTableModel>(panel, "rosterModel")
                  ->headerData(Col::Rule60k, Qt::Horizontal, Qt::ToolTipRole),
              condition);
    EXPECT_EQ(cell(0, Col::Rule60k).data(Qt::ToolTipRole).toString(), condition);
    EXPECT_EQ(cell(0, Col::Rule60k).data(Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Unchecked);
    const std::string id = personId(0);
    // (8000 − 5000) × 3% = 90 in January
    EXPECT_EQ((*store->getEmployeeCalc(id))[0].thisMonthTax, 90);

    // Row 0 alone is clicked; the second employee has the same figures and shows that the flag is
    // stored per person.
    clickCell(0, Col::Rule60k);
    EXPECT_TRUE(store->employee(id)->rule60k);
    EXPECT_FALSE(store->employee(personId(1))->rule60k);
    EXPECT_EQ(cell(0, Col::Rule60k).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    // Within 60000 until August: (64000 − 60000) × 3% = 120
    const SharedSchedule flagged = store->getEmployeeCalc(id);
    // July is at index 6: 7 × 8000 = 56000 is still under 60000, so no tax has built up. August at
    // index 7 brings the total to 64000 and is the first month with tax.
    EXPECT_EQ((*flagged)[6].cumTax, 0);
    EXPECT_EQ((*flagged)[7].thisMonthTax, 120);
    EXPECT_EQ(store->undoLabel(), "修改 张三 6万元减除");
    EXPECT_TRUE(reloadFromDatabase().employees[0].rule60k);

    // Undo has to put back the flag, the box, the computed tax and the database row together; the
    // checks below go through them in turn.
    EXPECT_EQ(store->undo(), "修改 张三 6万元减除");
    EXPECT_FALSE(store->employee(id)->rule60k);
    EXPECT_EQ(cell(0, Col::Rule60k).data(Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Unchecked);
    EXPECT_EQ((*store->getEmployeeCalc(id))[0].thisMonthTax, 90);
    EXPECT_FALSE(reloadFromDatabase().employees[0].rule60k);
}

// Someone hired after 1 January of the year cannot take 6万元减除: the box is disabled with the
// reason as its tooltip, a click does nothing, and a flag stored earlier is not applied.
TEST_F(RosterPanelTest, The60000BoxIsDisabledForAHireOfTheYear) {
    // The flag has to be in the snapshot before the store opens, since a click could not set it
    // for this hire. That is why build is not used here, and the dialog pointer stays null.
    WorkspaceSnapshot s = entryWorkspace({{"张三", "2025-07-01", {}, false, 20000}});
    s.employees[0].rule60k = true; // stored by an earlier version
    open(s);
    panel = new RosterPanel(*store, notifications);
    show(panel, QSize(760, 720));
    const std::string id = personId(0);
    EXPECT_FALSE(cell(0, Col::Rule60k).flags() & Qt::ItemIsUserCheckable);
    // The box shows what is applied and not what is stored: the flag in the record is true, yet
    // the cell reads unchecked.
    EXPECT_EQ(cell(0, Col::Rule60k).data(Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Unchecked);
    EXPECT_EQ(cell(0, Col::Rule60k).data(Qt::ToolTipRole).toString(),
              QStringLiteral("入职日期 2025-07-01 晚于 2025 年 1 月 1 日，不适用6万元减除：该项仅"
                             "适用于上一纳税年度各月均在本单位预扣预缴、本年 1 月起仍在本单位的员"
                             "工（2020年第19号）"));
    // 6 × 20000 − 30000 = 90000 → 6480 due, not the 3480 the 60000 would give
    EXPECT_EQ((*store->getEmployeeCalc(id))[11].cumTax, 6480);
    clickCell(0, Col::Rule60k);
    EXPECT_TRUE(store->employee(id)->rule60k); // the stored flag is left as it was
    EXPECT_EQ((*store->getEmployeeCalc(id))[11].cumTax, 6480);
}

// The 工号 cell opens the employee's details; what is saved there is one undoable step in
// the database, a refusal stays in the dialog, and the roster shows the number only masked.
TEST_F(RosterPanelTest, TheStaffNumberCellOpensTheDetailsWhichKeepTheIdentity) {
    build({Person("张三"), Person("李四")});
    EXPECT_EQ(test::child<RosterTableModel>(panel, "rosterModel")
                  ->headerData(Col::EmployeeNumber, Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("工号"));
    // Opens the dialog and selects the row as well, which the check of the selected id below
    // relies on.
    clickCell(1, Col::EmployeeNumber);
    // The dialog open over the window (a closed one is deleted later).
    auto openDetails = [this]() -> EmployeeDetailsDialog* {
        // Several dialogs of that name can exist under the window at once, so the search looks at
        // each and returns the one that is open, or null.
        for (auto* d : window->findChildren<EmployeeDetailsDialog*>(
                 QStringLiteral("employeeDetailsDialog"))) {
            if (d->isOpen())
                return d;
        }
        return nullptr;
    };
    EmployeeDetailsDialog* details = openDetails();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(details->isOpen());
    EXPECT_EQ(store->selectedEmployeeId(), personId(1));
    auto* number = details->findChild<QLineEdit*>(QStringLiteral("employeeNumberField"));
    auto* document = details->findChild<QLineEdit*>(QStringLiteral("documentNumberField"));
    auto* hint = details->findChild<QLabel*>(QStringLiteral("documentNumberHint"));
    auto* gender = details->findChild<QComboBox*>(QStringLiteral("genderCombo"));
    auto* birth = details->findChild<QLineEdit*>(QStringLiteral("birthDateField"));
    auto* error = details->findChild<QLabel*>(QStringLiteral("employeeDetailsError"));
    auto* save = details->findChild<QPushButton*>(QStringLiteral("employeeDetailsSaveButton"));
    // Checks the lookups together before the first use, so that a renamed field ends the test here
    // instead of dereferencing null further on.
    ASSERT_TRUE(number && document && hint && gender && birth && error && save);
    EXPECT_EQ(details->findChild<QComboBox*>(QStringLiteral("documentTypeCombo"))->currentText(),
              QStringLiteral("居民身份证"));
    EXPECT_EQ(details->findChild<QComboBox*>(QStringLiteral("employmentTypeCombo"))->currentText(),
              QStringLiteral("雇员"));
    EXPECT_EQ(details->findChild<QLineEdit*>(QStringLiteral("nationalityField"))->text(),
              QStringLiteral("中国"));

    // A slip in the number: the line under it says so at once, 保存 refuses and keeps it.
    number->setText(QStringLiteral("A002"));
    // Differs from the valid number below in the last character alone. The weighted sum of the
    // first 17 digits is 167, and 167 mod 11 = 2 calls for X as the check character, so the final
    // 1 is wrong.
    document->setText(QStringLiteral("110105194912310021"));
    EXPECT_EQ(hint->text(), QStringLiteral("证件号码校验位不符（第 18 位），请逐位核对号码"));
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    EXPECT_TRUE(details->isOpen());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("证件号码校验位不符（第 18 位），请逐位核对号码"));
    // A refused save stores nothing, not even the staff number A002, which had no mistake in it.
    EXPECT_TRUE(isDefaultIdentity(store->employee(personId(1))->identity));

    // Lower-case x is the check character X; gender and birth date come from the number.
    document->setText(QStringLiteral("11010519491231002x"));
    // Both fields are locked while the number determines them, so they cannot contradict it.
    EXPECT_FALSE(gender->isEnabled());
    EXPECT_FALSE(birth->isEnabled());
    // Digits 7 to 14 are 19491231, the birth date. The 17th digit is 2, and an even one means
    // female.
    EXPECT_EQ(gender->currentText(), QStringLiteral("女"));
    EXPECT_EQ(birth->text(), QStringLiteral("1949-12-31"));
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    EXPECT_FALSE(details->isOpen());
    const EmployeeIdentity& kept = store->employee(personId(1))->identity;
    EXPECT_EQ(kept.employeeNumber, "A002");
    // Typed with a lower-case x but stored in upper case, so the same number in either spelling
    // compares equal once saved.
    EXPECT_EQ(kept.documentNumber, "11010519491231002X");
    EXPECT_EQ(kept.birthDate, "1949-12-31");
    EXPECT_EQ(store->undoLabel(), "修改 李四 身份信息");
    EXPECT_EQ(cell(1, Col::EmployeeNumber).data(Qt::DisplayRole).toString(),
              QStringLiteral("A002"));
    const QString tip = cell(1, Col::EmployeeNumber).data(Qt::ToolTipRole).toString();
    // The mask keeps the first four and last four characters and replaces the ten between them, so
    // the length of 18 stays visible.
    EXPECT_TRUE(tip.contains(QStringLiteral("1101**********002X"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("11010519491231002X")));
    EXPECT_EQ(reloadFromDatabase().employees[1].identity, kept);

    // The other employee cannot take the same number: the refusal names who has it.
    clickCell(0, Col::EmployeeNumber);
    details = openDetails();
    ASSERT_NE(details, nullptr);
    // The fields are looked up again because the pointers taken earlier belong to the first
    // dialog, which has been closed.
    details->findChild<QLineEdit*>(QStringLiteral("documentNumberField"))
        ->setText(QStringLiteral("11010519491231002X"));
    QTest::mouseClick(details->findChild<QPushButton*>(QStringLiteral("employeeDetailsSaveButton")),
                      Qt::LeftButton);
    settle();
    EXPECT_TRUE(details->isOpen());
    // The refusal names the other holder but shows the number in the same masked form as the
    // tooltip.
    EXPECT_EQ(details->findChild<QLabel*>(QStringLiteral("employeeDetailsError"))->text(),
              QStringLiteral(
                  "证件号码 1101**********002X 已是李四的证件号码，同一单位的两名员工不能共用"));
    EXPECT_TRUE(isDefaultIdentity(store->employee(personId(0))->identity));
}

} // namespace
} // namespace qv
