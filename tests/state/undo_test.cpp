// Undo and redo, checked against what the database holds after the ordinary save ran.

#include "storage_test_support.h"

#include "exchange/salary_csv.h"
#include "persistence/dirty_tracker.h"
#include "persistence/save_pipeline.h"
#include "state/app_store.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qv {
namespace {

using test::await;
using test::employeeId;
using test::makeSnapshot;

class UndoTest : public ::testing::Test {
protected:
    UndoTest() : store(storage.settings) {
        storage.save(makeSnapshot("ws1", 2025, {"张三", "李四", "王五"}));
        store.setRepo(storage.repo);
        store.hydrateFromSnapshot(*storage.load("ws1"));
    }

    // The workspace as stored, in an order that does not depend on how rows were written.
    WorkspaceSnapshot stored() {
        await(store.flushPersist());
        WorkspaceSnapshot snapshot = *storage.load("ws1");
        std::sort(snapshot.employees.begin(), snapshot.employees.end(),
                  [](const Employee& x, const Employee& y) { return x.id < y.id; });
        snapshot.boardLayout = {};
        return snapshot;
    }

    test::TestStorage storage;
    AppStore store;
    const std::string a = employeeId("ws1", 0);
    const std::string b = employeeId("ws1", 1);
};

TEST_F(UndoTest, EveryKindOfStepIsTakenBackAndDoneAgainInTheDatabase) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"an amount field", [this] { store.updateMonthSalary(a, 3, 23456.78); },
         "修改 张三 3 月 本期收入"},
        {"a deduction field", [this] { store.updateMonthSocial(b, 5, "pension", 1234.0); },
         "修改 李四 5 月 基本养老保险费"},
        {"the payslip tax", [this] { store.updateMonthPayrollTaxWithheld(a, 2, 99.5); },
         "修改 张三 2 月 工资单个税扣缴"},
        {"the first-time box", [this] { store.setIsFirstTime(b, true); },
         "标记 李四 首次取得工资薪金"},
        {"the bonus", [this] { store.setBonus(a, 48000.0); }, "修改 张三 年终奖"},
        {"the 60000 box", [this] { store.setRule60k(a, true); }, "修改 张三 6万元减除"},
        {"the identity",
         [this] {
             EmployeeIdentity identity;
             identity.employeeNumber = "A001";
             identity.documentNumber = "11010519491231002X";
             EXPECT_EQ(store.setEmployeeIdentity(b, identity), "");
         },
         "修改 李四 身份信息"},
        {"a confirmed hire date clearing months",
         [this] { // clears February with the payslip tax set above
             store.setHireDate(a, "2025-04-01");
             store.confirmPendingAction();
         },
         "修改 张三 入职日期"},
        {"a new employee", [this] { store.addEmployee("赵六"); }, "新增员工 赵六"},
        {"copy to the following months", [this] { store.copyMonthToFollowing(b, 5); },
         "复制 李四 5 月到 6–12 月"},
        {"a removed employee", [this] { store.removeEmployee(b); }, "删除员工 李四"},
        {"the payslip filled from the tax due",
         [this] {
             store.fillPayrollTaxWithheldFromDue(a, std::vector<int>{4, 5, 6});
         },
         "填入 张三 工资单个税扣缴（3 个月）"},
        {"an import",
         [this] {
             const ParsedSalaryCsv parsed = parseSalaryCsv(buildSalaryTemplate({"张三", "新人"}));
             store.applySalaryImport(groupImportRowsByName(parsed.rows));
         },
         "导入 工资表（更新 1 人，新建 1 人）"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const WorkspaceSnapshot before = stored();
        tc.act();
        const WorkspaceSnapshot after = stored();
        ASSERT_NE(after, before);
        ASSERT_TRUE(store.canUndo());
        EXPECT_EQ(store.undoLabel(), tc.label);

        EXPECT_EQ(store.undo(), tc.label);
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(store.redoLabel(), tc.label);

        EXPECT_EQ(store.redo(), tc.label);
        EXPECT_EQ(stored(), after);
        EXPECT_FALSE(store.canRedo());
    }
}

TEST_F(UndoTest, UndoingAHireDateBringsTheClearedMonthsBackWithTheirPayslipTax) {
    store.updateMonthPayrollTaxWithheld(a, 2, 150.0);
    const MonthlyRecord february = store.monthRecordsOf(a)[1];
    store.setHireDate(a, "2025-05-01");
    store.confirmPendingAction();
    ASSERT_EQ(store.monthRecordsOf(a)[1], emptyMonthlyRecord());

    store.undo();
    EXPECT_EQ(store.monthRecordsOf(a)[1], february);
    EXPECT_EQ(stored().monthlyRecords.at(a)[1].payrollTaxWithheld, 150.0);
    EXPECT_EQ(store.employee(a)->hireDate, OptText("2025-01-01"));
}

TEST_F(UndoTest, TheHistoryFollowsTheClerksSteps) {
    QSignalSpy changes(&store, &AppStore::changed);
    EXPECT_FALSE(store.undo());
    EXPECT_FALSE(store.redo());

    const double before = store.monthRecordsOf(a)[0].salary;
    // A field typed keystroke by keystroke is one step, as is leaving it unchanged.
    for (const double typed : {8.0, 80.0, 800.0, 8000.0, 8000.0})
        store.updateMonthSalary(a, 1, typed);
    store.updateMonthSalary(a, 2, 2.0);
    store.updateBoardViewport(BoardViewport{4, 4, 1}); // not a step
    store.selectEmployee(b);                           // not a step
    store.updateMonthSalary("emp_nobody", 1, 3.0);     // changes nothing: not a step
    store.setBonus(a, store.bonusOf(a));               // the bonus it has: not a step
    EXPECT_EQ(store.history().undoCount(), 2u);
    EXPECT_GE(test::changesTouching(changes, StoreChange::History), 2);

    store.undo();
    store.undo();
    EXPECT_EQ(store.monthRecordsOf(a)[0].salary, before);
    EXPECT_TRUE(store.canRedo());
    store.redo();
    EXPECT_EQ(store.monthRecordsOf(a)[0].salary, 8000.0);
    store.updateMonthSalary(a, 1, 5.0); // a new step drops what could be done again
    EXPECT_FALSE(store.canRedo());
    EXPECT_EQ(store.history().undoCount(), 2u); // typing on after a redo is a step of its own

    // An undo that takes the selected employee away moves the selection.
    store.removeEmployee(a);
    store.selectEmployee(b);
    store.undo();
    EXPECT_TRUE(store.employee(a));
    store.redo();
    EXPECT_EQ(store.selectedEmployeeId(), b);

    store.switchWorkspaceSnapshot(makeSnapshot("ws2", 2026, {"甲"}));
    EXPECT_FALSE(store.canUndo());
    EXPECT_FALSE(store.canRedo());
}

TEST(UndoHistoryTest, KeepsTheNewestStepsUpToItsLimit) {
    UndoHistory history(3);
    for (int i = 1; i <= 5; ++i) {
        EmployeeData after;
        after.bonusRecords = after.bonusRecords.set("emp_a", double(i));
        EXPECT_TRUE(history.record({"step " + std::to_string(i), {}, after}));
    }
    EXPECT_EQ(history.undoCount(), 3u);
    EXPECT_EQ(history.undo()->label, "step 5");
    EXPECT_EQ(history.undo()->label, "step 4");
    EXPECT_EQ(history.undo()->label, "step 3");
    EXPECT_FALSE(history.undo());
    EXPECT_EQ(history.redo()->label, "step 3");
    EXPECT_EQ(history.redoCount(), 2u);
    history.clear();
    EXPECT_FALSE(history.nextUndo());
    EXPECT_FALSE(history.nextRedo());
}

TEST(UndoHistoryTest, AStepBackToWhereItBeganIsNoneAndGivesBackTheRedo) {
    UndoHistory history;
    EmployeeData start;
    start.bonusRecords = start.bonusRecords.set("emp_a", 0.0);
    EmployeeData one;
    one.bonusRecords = start.bonusRecords.set("emp_a", 1.0);
    ASSERT_TRUE(history.record({"one", start, one}));
    ASSERT_TRUE(history.undo());
    ASSERT_EQ(history.redoCount(), 1u);
    // Equal by value although built anew: no step, the redo stays.
    EmployeeData same;
    same.bonusRecords = same.bonusRecords.set("emp_a", 0.0);
    EXPECT_FALSE(history.record({"nothing", start, same}));
    EXPECT_EQ(history.redoCount(), 1u);
    // Typed, then typed back: the step goes and the redo comes back.
    EmployeeData two;
    two.bonusRecords = start.bonusRecords.set("emp_a", 2.0);
    ASSERT_TRUE(history.record({"two", start, two}));
    EXPECT_EQ(history.redoCount(), 0u);
    EXPECT_FALSE(history.amendNewest(same));
    EXPECT_EQ(history.undoCount(), 0u);
    ASSERT_EQ(history.redoCount(), 1u);
    EXPECT_EQ(history.nextRedo()->label, "one");
}

} // namespace
} // namespace qv
