// The store's actions on a workspace held in memory (no repository): what each action
// changes, marks and tells, and what it leaves alone.

#include "storage_test_support.h"

#include "exchange/salary_csv.h"
#include "persistence/dirty_tracker.h"
#include "persistence/save_pipeline.h"
#include "state/app_store.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

using test::employeeId;
using test::makeSnapshot;

// Gives each test its own store with one 2025 workspace of three employees, set up without a
// repository. The ids depend on the workspace id and the position, so a test that installs "ws1"
// again can go on using a, b and c as long as the new snapshot has that many names. A test that
// installs another workspace has to ask employeeId for the ids there.
class StoreTest : public ::testing::Test {
protected:
    StoreTest()
        : settings(std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(dir.path()))),
          store(settings) {
        // Installing a snapshot leaves no dirty marks and sets the employees' revisions back to 0,
        // so a test can count marks and revisions from its first action on.
        store.hydrateFromSnapshot(makeSnapshot("ws1", 2025, {"张三", "李四", "王五"}));
    }

    // Takes the calendar month, 1 to 12, and turns it into the zero-based index: month 4 is
    // element 3. A month of 0 would wrap to a huge index, so callers pass valid months. Edits
    // replace the year instead of writing into it, so take a copy of the record when comparing
    // before and after.
    const MonthlyRecord& month(const std::string& id, int m) {
        return store.monthRecordsOf(id)[static_cast<std::size_t>(m - 1)];
    }

    // Declaration order matters: the settings path is built from dir, and the store takes
    // settings, so dir has to be constructed first and destroyed last.
    QTemporaryDir dir;
    std::shared_ptr<SettingsStore> settings;
    AppStore store;
    const std::string a = employeeId("ws1", 0);
    const std::string b = employeeId("ws1", 1);
    const std::string c = employeeId("ws1", 2);
};

// ---- month editing ------------------------------------------------------------------------

struct MonthEditCase {
    const char* name;
    // Called with the store and the id of the first employee. The rows about a month expect their
    // effect in April, because the loop checks month 4.
    std::function<void(AppStore&, const std::string&)> edit;
    // nullptr: the action must change nothing at all (no mark, no save, no signal).
    std::function<bool(const MonthlyRecord&)> check;
};

TEST_F(StoreTest, MonthEditsApplyTheAmountRulesAndIgnoreBadMonthsAndKeys) {
    // The snapshot pays 10000 a month, so the rows that expect a salary of 0 show a real change
    // and not an untouched default. Text is trimmed and read as a plain number: " 12345.67 " is
    // accepted, while "12,000" with its comma counts as unreadable and gives 0, as do a missing
    // value, a NaN and a negative one.
    const std::vector<MonthEditCase> cases = {
        {"month 0", [](AppStore& s, auto& id) { s.updateMonthSalary(id, 0, 5000.0); }, nullptr},
        {"month 13", [](AppStore& s, auto& id) { s.updateMonthSalary(id, 13, 5000.0); }, nullptr},
        {"unknown group key",
         [](AppStore& s, auto& id) { s.updateMonthSocial(id, 4, "bogus", 5.0); }, nullptr},
        {"unknown employee", [](AppStore& s, auto&) { s.updateMonthSalary("emp_nobody", 4, 5.0); },
         nullptr},
        {"negative salary", [](AppStore& s, auto& id) { s.updateMonthSalary(id, 4, -20.0); },
         [](const MonthlyRecord& r) { return r.salary == 0; }},
        {"numeric text", [](AppStore& s, auto& id) { s.updateMonthSalary(id, 4, " 12345.67 "); },
         [](const MonthlyRecord& r) { return r.salary == 12345.67; }},
        {"unreadable text", [](AppStore& s, auto& id) { s.updateMonthSalary(id, 4, "12,000"); },
         [](const MonthlyRecord& r) { return r.salary == 0; }},
        {"absent value", [](AppStore& s, auto& id) { s.updateMonthSalary(id, 4, std::nullopt); },
         [](const MonthlyRecord& r) { return r.salary == 0; }},
        {"not a number", [](AppStore& s, auto& id) { s.updateMonthSalary(id, 4, std::nan("")); },
         [](const MonthlyRecord& r) { return r.salary == 0; }},
        {"social group",
         [](AppStore& s, auto& id) { s.updateMonthSocial(id, 4, "housingFund", 1200.0); },
         [](const MonthlyRecord& r) {
             return r.social.housingFund == 1200 && r.social.pension == 800;
         }},
        {"special group",
         [](AppStore& s, auto& id) { s.updateMonthSpecialAddl(id, 4, "housingRent", 1500.0); },
         [](const MonthlyRecord& r) { return r.specialAddl.housingRent == 1500; }},
        {"other group",
         [](AppStore& s, auto& id) { s.updateMonthOther(id, 4, "commercialHealth", "200"); },
         [](const MonthlyRecord& r) { return r.other.commercialHealth == 200; }},
        {"free income", [](AppStore& s, auto& id) { s.updateMonthFreeIncome(id, 4, 300.0); },
         [](const MonthlyRecord& r) { return r.freeIncome == 300; }},
        {"donation", [](AppStore& s, auto& id) { s.updateMonthDonation(id, 4, 50.0); },
         [](const MonthlyRecord& r) { return r.donation == 50; }},
        {"tax reduction", [](AppStore& s, auto& id) { s.updateMonthTaxReduction(id, 4, 10.0); },
         [](const MonthlyRecord& r) { return r.taxReduction == 10; }},
        {"treaty reduction",
         [](AppStore& s, auto& id) { s.updateMonthTreatyReduction(id, 4, 20.0); },
         [](const MonthlyRecord& r) { return r.treatyReduction == 20; }},
    };
    for (const MonthEditCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh install for each row keeps the rows independent and puts the revision back to 0,
        // which is why the check further down can expect exactly 1.
        store.hydrateFromSnapshot(makeSnapshot("ws1", 2025, {"张三", "李四"}));
        // Keeps the map as it is now. Its entries are shared pointers to whole years, so after the
        // edit it can serve both for the old values and for the identity check.
        const auto recordsBefore = store.monthlyRecords();
        const auto otherYear = *store.monthlyRecords().find(b);
        const std::int64_t epochBefore = store.dataEpoch();
        // The spy is created after the install, so the signal of the install itself is not
        // counted.
        QSignalSpy changed(&store, &AppStore::changed);

        tc.edit(store, a);

        // A row without a check asks for a complete no-op. isSameAs is asked in place of a
        // comparison by value, and epoch, marks, save timer and signal are each checked, since an
        // ignored edit must not cause a save or a repaint.
        if (!tc.check) {
            EXPECT_TRUE(store.monthlyRecords().isSameAs(recordsBefore));
            EXPECT_EQ(store.dataEpoch(), epochBefore);
            EXPECT_FALSE(store.dirtyTracker().hasMarks());
            EXPECT_FALSE(store.savePipeline().isDataTimerPending());
            EXPECT_EQ(changed.count(), 0);
            continue;
        }
        EXPECT_TRUE(tc.check(month(a, 4)));
        // Index 2 is March, the neighbour of the edited April. Comparing the whole record would
        // show an edit that landed one month too early.
        EXPECT_EQ(month(a, 3), recordsBefore.find(a)->get()->at(2)); // other months as they were
        EXPECT_GT(store.dataEpoch(), epochBefore);
        EXPECT_EQ(store.dirtyTracker().getDirtyEmployeeIds(), std::vector<std::string>{a});
        EXPECT_EQ(store.dirtyTracker().getEmployeeRevision(a), 1);
        EXPECT_TRUE(store.savePipeline().isDataTimerPending());
        EXPECT_EQ(changed.count(), 1);
        // Replaced, not edited: the old map still holds the old year, the other employee's
        // year is the very same object.
        EXPECT_EQ(recordsBefore.find(a)->get()->at(3).salary, 10000);
        EXPECT_EQ(*store.monthlyRecords().find(b), otherYear);
    }
}

// The tax on the payslip is no input of the schedule. Editing it has to mark the employee for
// saving but must leave the revision at 0, so that the cached schedule stays valid. Unlike a
// salary, the field can also be absent: a negative value becomes 0, while an absent value and
// empty text both mean none.
TEST_F(StoreTest, PayslipTaxEditsKeepTheRevisionAndTheCachedSchedule) {
    const SharedSchedule before = store.getEmployeeCalc(a);
    ASSERT_EQ(store.scheduleCache().getInvokeCount(a), 1);

    store.updateMonthPayrollTaxWithheld(a, 2, 123.45);
    EXPECT_EQ(month(a, 2).payrollTaxWithheld, 123.45);
    store.updateMonthPayrollTaxWithheld(a, 2, -3.0);
    EXPECT_EQ(month(a, 2).payrollTaxWithheld, 0.0);
    store.updateMonthPayrollTaxWithheld(a, 3, 0.0);
    EXPECT_EQ(month(a, 3).payrollTaxWithheld, std::optional<double>(0.0)); // 0 is not "none"
    store.updateMonthPayrollTaxWithheld(a, 3, std::nullopt);
    EXPECT_EQ(month(a, 3).payrollTaxWithheld, std::nullopt);
    store.updateMonthPayrollTaxWithheld(a, 3, "");
    EXPECT_EQ(month(a, 3).payrollTaxWithheld, std::nullopt);

    EXPECT_TRUE(store.dirtyTracker().isDirty(a));
    EXPECT_EQ(store.dirtyTracker().getEmployeeRevision(a), 0);
    EXPECT_EQ(store.getEmployeeCalc(a), before); // the very same schedule object
    EXPECT_EQ(store.scheduleCache().getInvokeCount(a), 1);

    // A salary does feed the schedule. The first read after the edit brings the count of
    // computations from 1 to 2, and the second read is served from the cache.
    store.updateMonthSalary(a, 2, 20000.0);
    store.getEmployeeCalc(a);
    EXPECT_EQ(store.scheduleCache().getInvokeCount(a), 2);
    store.getEmployeeCalc(a);
    EXPECT_EQ(store.scheduleCache().getInvokeCount(a), 2);
}

// An unknown id gives an empty schedule that can still be dereferenced, and no computation is
// counted for it. The bonus comparison reports the same case as no value.
TEST_F(StoreTest, ComputedViewsOfUnknownEmployees) {
    EXPECT_TRUE(store.getEmployeeCalc("emp_nobody")->empty());
    EXPECT_EQ(store.scheduleCache().getInvokeCount("emp_nobody"), 0);
    EXPECT_FALSE(store.getBonusCompare("emp_nobody").has_value());

    // 36000 spread over 12 months is 3000, the upper end of the 3 % bracket, so no quick deduction
    // enters the separate tax.
    store.setBonus(a, 36000.0);
    const auto compare = store.getBonusCompare(a);
    ASSERT_TRUE(compare.has_value());
    EXPECT_EQ(compare->bonus, 36000);
    EXPECT_EQ(compare->separateTax, 1080); // 36000 × 3 %
}

// Guards the cost of an edit in a large unit: with 2000 employees, one changed salary must lead to
// one new schedule and not to 2000.
TEST_F(StoreTest, AfterOneEditOnlyThatEmployeesScheduleIsRecomputed) {
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i)
        names.push_back("员工" + std::to_string(i));
    store.hydrateFromSnapshot(makeSnapshot("ws2", 2025, names));
    // Fills the cache for everyone first. Otherwise the reads after the edit would be first
    // computations and would say nothing about what the edit invalidated.
    for (const auto& entry : store.employees())
        store.getEmployeeCalc(entry.key);
    const std::string edited = employeeId("ws2", 1234);

    // Takes the warm-up out of the count. Without the reset the sum would be 2000 first
    // computations plus the one after the edit, 2001 instead of 1.
    store.scheduleCache().resetInvokeCounts();
    store.updateMonthSalary(edited, 6, 31000.0);
    int computed = 0;
    for (const auto& entry : store.employees()) {
        store.getEmployeeCalc(entry.key);
        computed += store.scheduleCache().getInvokeCount(entry.key);
    }
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(store.scheduleCache().getInvokeCount(edited), 1);
}

// ---- employees ------------------------------------------------------------------------

TEST_F(StoreTest, AddEmployeeStartsOnTheFirstDayOfTheOpenYearAndIsSelected) {
    // An empty name is allowed here and is replaced by the default name. The id is "emp_" plus ten
    // characters, 14 in total, and the new employee goes to the end of the order with an empty
    // year.
    const std::string id = store.addEmployee("");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.rfind("emp_", 0), 0u);
    EXPECT_EQ(id.size(), 14u);
    const Employee* e = store.employee(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "新员工");
    EXPECT_EQ(e->hireDate, std::optional<std::string>("2025-01-01"));
    EXPECT_EQ(e->workspaceId, "ws1");
    EXPECT_FALSE(e->leaveDate.has_value());
    EXPECT_EQ(store.selectedEmployeeId(), id);
    EXPECT_EQ(store.employees().keyAt(store.employees().size() - 1), id);
    EXPECT_EQ(store.monthRecordsOf(id), emptyYear());
    EXPECT_TRUE(store.dirtyTracker().isDirty(id));

    EXPECT_EQ(store.employee(store.addEmployee(" 赵六 "))->name, " 赵六 "); // kept as given
    // A name no file survives is no name, whoever asks.
    EXPECT_EQ(store.addEmployee("赵\n六"), "");
    // A refused name is reported by an empty id, so callers have to test the result before using
    // it. 51 characters are already too long.
    EXPECT_EQ(store.addEmployee(std::string(51, 'x')), "");

    // Without an open workspace there is nothing to add to: the result is the empty id, the roster
    // stays empty and no signal is sent.
    store.enterEmptyState();
    QSignalSpy changed(&store, &AppStore::changed);
    EXPECT_EQ(store.addEmployee("孙七"), "");
    EXPECT_TRUE(store.employees().empty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(StoreTest, RemovingTheSelectedEmployeeSelectsTheFirstRemaining) {
    // The middle employee is selected and removed, so the test can tell "first remaining" (a) from
    // "next in order" (c).
    store.selectEmployee(b);
    store.removeEmployee(b);
    EXPECT_EQ(store.selectedEmployeeId(), a);
    EXPECT_EQ(store.employee(b), nullptr);
    EXPECT_FALSE(store.monthlyRecords().contains(b));
    EXPECT_FALSE(store.bonusRecords().contains(b));
    EXPECT_TRUE(store.dirtyTracker().isRemoved(b));

    store.removeEmployee(c); // not selected: the selection stays
    EXPECT_EQ(store.selectedEmployeeId(), a);
    store.removeEmployee(a);
    EXPECT_EQ(store.selectedEmployeeId(), std::nullopt);
    EXPECT_TRUE(store.employees().empty());

    // Removing or selecting an id that is not in the roster is ignored without a signal, even when
    // the roster is empty.
    QSignalSpy changed(&store, &AppStore::changed);
    store.removeEmployee("emp_nobody");
    store.selectEmployee(std::string("emp_nobody"));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(StoreTest, EmployeeFieldEditsReplaceOnlyThatEmployee) {
    // Holds the other employee's entry as it was, to show that replacing one employee leaves the
    // rest of the roster alone.
    const auto bBefore = *store.employees().find(b);
    QSignalSpy changes(&store, &AppStore::changed);
    store.setIsFirstTime(a, true);
    EXPECT_TRUE(store.employee(a)->isFirstTime);
    EXPECT_EQ(*store.employees().find(b), bBefore);
    // changesTouching counts the emissions whose flags include the given one. The same spy runs to
    // the end of the test, so the later count of still 1 shows that the two bonus edits added no
    // roster change.
    EXPECT_EQ(test::changesTouching(changes, StoreChange::Roster), 1);
    EXPECT_EQ(store.dirtyTracker().getEmployeeRevision(a), 1);

    // A bonus follows the same amount rules as a month's amounts: text is read as a number, and a
    // negative one becomes 0.
    store.setBonus(a, "-5");
    EXPECT_EQ(store.bonusOf(a), 0);
    store.setBonus(a, "60000");
    EXPECT_EQ(store.bonusOf(a), 60000);
    EXPECT_EQ(test::changesTouching(changes, StoreChange::Roster),
              1); // a bonus is not a roster change
}

// Writes one field at a time and then reads them all, so a field whose key, getter or setter is
// crossed with another shows up. Field 0 gets 100, field 3 gets 103; the distinct values make it
// visible which write ended up where.
TEST_F(StoreTest, EveryAmountFieldIsSetThroughTheOneAction) {
    const auto& fields = allAmountFieldsInListOrder();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(std::string(fields[i].key));
        // Starts each round from the snapshot, so that a value written for an earlier field cannot
        // hide a wrong write.
        store.hydrateFromSnapshot(makeSnapshot("ws1", 2025, {"张三"}));
        const MonthlyRecord before = month(a, 5);
        store.updateMonthAmount(a, 5, fields[i], 100.0 + static_cast<double>(i));
        for (std::size_t j = 0; j < fields.size(); ++j)
            EXPECT_EQ(fields[j].get(month(a, 5)),
                      j == i ? 100.0 + static_cast<double>(i) : fields[j].get(before))
                << fields[j].key;
        EXPECT_TRUE(store.dirtyTracker().isDirty(a));
    }
}

// ---- what a change reports ------------------------------------------------------------

TEST_F(StoreTest, EachActionReportsExactlyWhatItChanged) {
    using C = StoreChange;
    struct Case {
        const char* name;
        std::function<void()> act;
        // An empty set means the action must send no signal at all.
        StoreChanges expected;
    };
    // These rows run in order on one store and build on each other: the confirmation needs the
    // date proposed just before it, the third employee is the selected one when removed because of
    // the selection row, and the last row selects who is already selected after the change of
    // year. Inserting or moving a row can change what the later ones report.
    const std::vector<Case> cases = {
        {"month amount", [this] { store.updateMonthSalary(a, 2, 9000.0); }, C::Data | C::History},
        {"payslip tax", [this] { store.updateMonthPayrollTaxWithheld(a, 2, 12.0); },
         C::Data | C::History},
        {"bonus", [this] { store.setBonus(a, 30000.0); }, C::Data | C::History},
        {"first-time flag", [this] { store.setIsFirstTime(b, true); },
         C::Roster | C::Data | C::History},
        {"selection", [this] { store.selectEmployee(c); }, C::Selection},
        {"proposed leave date", [this] { store.setLeaveDate(a, "2025-06-30"); }, C::Pending},
        {"confirmed leave date", [this] { store.confirmPendingAction(); },
         C::Roster | C::Data | C::Pending | C::Banner | C::History},
        {"removing the selected employee", [this] { store.removeEmployee(c); },
         C::Roster | C::Data | C::Selection | C::History},
        {"board move",
         [this] {
             store.updateBoardViewport(BoardViewport{3, 4, 1.25});
         },
         C::BoardLayout},
        {"another year",
         [this] { store.switchWorkspaceSnapshot(makeSnapshot("ws2", 2026, {"甲"})); },
         // the banner stays; the history goes with the workspace
         C::Workspace | C::Roster | C::Data | C::Selection | C::BoardLayout | C::History},
        {"an edit that changes nothing",
         [this] { store.selectEmployee(employeeId("ws2", 0)); },
         {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        QSignalSpy changes(&store, &AppStore::changed);
        tc.act();
        if (!tc.expected) {
            EXPECT_EQ(changes.count(), 0);
            continue;
        }
        // One action sends one signal that carries its flags together. Listeners would otherwise
        // see the store halfway, for example with a new roster but the old selection. It has to be
        // an ASSERT because the next line reads the first emission.
        ASSERT_EQ(changes.count(), 1);
        EXPECT_EQ(changes.at(0).at(0).value<StoreChanges>(), tc.expected);
    }
}

// Views are compared by value to decide whether something shown has changed. Equality must
// therefore survive edits elsewhere and break on an edit of the shown employee's amounts, schedule
// or bonus.
TEST_F(StoreTest, TheSelectedViewChangesOnlyWithWhatItShows) {
    store.selectEmployee(a);
    const EmployeeView before = store.selectedView();
    ASSERT_TRUE(before);
    EXPECT_EQ(before.id, a);
    EXPECT_EQ(before.taxYear, 2025);
    EXPECT_EQ(store.selectedView(), before); // the schedule is cached, not recomputed

    store.updateMonthSalary(b, 3, 8000.0); // another employee
    store.updateBoardViewport(BoardViewport{1, 1, 1});
    EXPECT_EQ(store.selectedView(), before);

    // A salary edit brings a new schedule but keeps the employee part, since the month amounts are
    // not held there.
    store.updateMonthSalary(a, 3, 8000.0);
    const EmployeeView edited = store.selectedView();
    EXPECT_NE(edited, before);
    EXPECT_NE(edited.schedule, before.schedule);
    EXPECT_EQ(edited.employee, before.employee);

    store.setBonus(a, 12000.0);
    EXPECT_EQ(store.selectedView().bonus, 12000);
    EXPECT_NE(store.selectedView(), edited);

    // With nobody selected the view is empty and tests as false, like the view of an unknown id.
    // employeeView still works for an employee who is not selected.
    store.selectEmployee(std::nullopt);
    EXPECT_FALSE(store.selectedView());
    EXPECT_FALSE(store.employeeView("emp_nobody"));
    EXPECT_EQ(store.employeeView(a).bonus, 12000);
}

// ---- copy forward and batch fill -------------------------------------------------------

TEST_F(StoreTest, CopyForwardKeepsEachMonthsOwnPayslipTax) {
    // March gets a payslip tax of 99 and May one of 55. After the copy no later month may have 99:
    // May keeps its 55 and the others keep none.
    store.updateMonthSalary(a, 3, 15000.0);
    store.updateMonthSpecialAddl(a, 3, "childEducation", 2000.0);
    store.updateMonthPayrollTaxWithheld(a, 3, 99.0);
    store.updateMonthPayrollTaxWithheld(a, 5, 55.0);

    store.copyMonthToFollowing(a, 3);
    for (int m = 4; m <= 12; ++m) {
        SCOPED_TRACE(m);
        // Starts from the whole March record and changes the one exception, so a field added to
        // MonthlyRecord later is covered by the comparison without touching this test.
        MonthlyRecord expected = month(a, 3);
        expected.payrollTaxWithheld = m == 5 ? std::optional<double>(55.0) : std::nullopt;
        EXPECT_EQ(month(a, m), expected);
    }
    EXPECT_EQ(month(a, 2).salary, 10000);

    const auto before = store.monthlyRecords();
    const std::int64_t revision = store.dirtyTracker().getEmployeeRevision(a);
    // Nothing follows December, and 0 is no month. Both calls must leave the very same map and the
    // revision as they were.
    store.copyMonthToFollowing(a, 12);
    store.copyMonthToFollowing(a, 0);
    EXPECT_TRUE(store.monthlyRecords().isSameAs(before));
    EXPECT_EQ(store.dirtyTracker().getEmployeeRevision(a), revision);
}

TEST_F(StoreTest, BatchFillWritesTheTaxDueOfTheChosenMonthsOnly) {
    // March: the schedule's tax; July: no pay and no tax (skipped); August: pay below the
    // threshold, so no tax due (written as 0).
    store.updateMonthSalary(a, 7, 0.0);
    store.updateMonthSalary(a, 8, 3000.0);
    store.updateMonthPayrollTaxWithheld(a, 7, 1.0);
    // Read after the salary edits, so it is the schedule the fill works from. With 10000 pay, 800
    // contributions and the 5000 threshold, each of the first three months adds 4200 × 3 % = 126
    // of tax.
    const SharedSchedule schedule = store.getEmployeeCalc(a);
    const double marchDue = (*schedule)[2].thisMonthTax;
    // These conditions make the rest meaningful: March must have tax to write, and July and August
    // must both show 0, so that only their pay tells the skipped month from the one written as 0.
    ASSERT_GT(marchDue, 0);
    ASSERT_EQ((*schedule)[6].thisMonthTax, 0);
    ASSERT_EQ((*schedule)[7].thisMonthTax, 0);
    const std::int64_t revision = store.dirtyTracker().getEmployeeRevision(a);

    // The return value is the number of months written. March is listed twice but counts once; 0
    // and 13 are out of range; 2.5 is not a whole month and is dropped, not cut down to February,
    // which the check on month 2 confirms.
    EXPECT_EQ(store.fillPayrollTaxWithheldFromDue(a, std::vector<double>{3, 3, 0, 13, 2.5}), 1);
    EXPECT_EQ(month(a, 3).payrollTaxWithheld, marchDue);
    EXPECT_EQ(month(a, 2).payrollTaxWithheld, std::nullopt);

    EXPECT_EQ(store.fillPayrollTaxWithheldFromDue(a, std::vector<int>{7, 8}), 1);
    EXPECT_EQ(month(a, 7).payrollTaxWithheld, 1.0); // skipped: left as it was
    EXPECT_EQ(month(a, 8).payrollTaxWithheld, 0.0);

    EXPECT_EQ(store.dirtyTracker().getEmployeeRevision(a), revision); // payslip only
    EXPECT_EQ(store.getEmployeeCalc(a), schedule);

    // A fill that writes nothing must also replace nothing: a skipped month, an unknown employee
    // and an empty choice return 0 and leave the same map.
    const auto before = store.monthlyRecords();
    EXPECT_EQ(store.fillPayrollTaxWithheldFromDue(a, std::vector<int>{7}), 0);
    EXPECT_EQ(store.fillPayrollTaxWithheldFromDue("emp_nobody", std::vector<int>{3}), 0);
    EXPECT_EQ(store.fillPayrollTaxWithheldFromDue(a, std::vector<int>{}), 0);
    EXPECT_TRUE(store.monthlyRecords().isSameAs(before));
}

// ---- salary import ----------------------------------------------------------------------

SalaryImport importOf(const std::string& name, std::map<int, PartialMonthlyRecord> months,
                      std::optional<double> bonus = std::nullopt) {
    // Builds a file with one person in it. entryFor creates the entry inside the import and hands
    // back a reference, so the assignments below fill it in place.
    SalaryImport import;
    SalaryImportEntry& entry = import.entryFor(name);
    entry.months = std::move(months);
    entry.bonus = bonus;
    return import;
}

// A record in which the salary is the one amount given. The others stay absent, which is different
// from 0: the merge keeps the stored value for an absent amount.
PartialMonthlyRecord salaryOnly(double salary) {
    PartialMonthlyRecord partial;
    partial.setAmount(std::string_view("salary"), salary);
    return partial;
}

TEST_F(StoreTest, ImportMergesKnownNamesAndCreatesOrSkipsUnknownOnes) {
    store.updateMonthSpecialAddl(a, 2, "housingLoan", 1000.0);
    // Month 13 is put in to be ignored: with the valid February beside it, the outcome counts one
    // month written for this person, not two.
    SalaryImport import = importOf("张三", {{2, salaryOnly(18000)}, {13, salaryOnly(1)}}, 24000.0);
    import.entryFor("新人").months = {{ 1, salaryOnly(9000) }};
    const std::size_t before = store.employees().size();
    EXPECT_EQ(store.employeesAnImportWouldCreate(import), 1u); // what the unit's limit counts

    // Without creation the unknown name is listed in the outcome and the roster keeps its size,
    // but the known employee is still updated.
    const SalaryImportOutcome skipped = store.applySalaryImport(import, {.createMissing = false});
    EXPECT_EQ(skipped, (SalaryImportOutcome{1, 0, 1, {"新人"}, {}, {}}));
    EXPECT_EQ(store.employees().size(), before);
    EXPECT_EQ(month(a, 2).salary, 18000);
    EXPECT_EQ(month(a, 2).specialAddl.housingLoan, 1000); // not in the file: kept
    EXPECT_EQ(month(a, 2).social.pension, 800);
    EXPECT_EQ(store.bonusOf(a), 24000);

    const std::string selected = *store.selectedEmployeeId();
    // The same file again, now with the default options, which do create. The known employee
    // counts as updated once more although the values are the same, and the months written are 2:
    // one February and the newcomer's January.
    const SalaryImportOutcome created = store.applySalaryImport(import);
    EXPECT_EQ(store.employeesAnImportWouldCreate(import), 0u);
    const std::string newId = store.employees().keyAt(store.employees().size() - 1);
    EXPECT_EQ(created, (SalaryImportOutcome{1, 1, 2, {}, {}, {{newId, "新人", "2025-01-01"}}}));
    const Employee* newcomer = store.employee(newId);
    EXPECT_EQ(newcomer->name, "新人");
    EXPECT_EQ(newcomer->hireDate, std::optional<std::string>("2025-01-01"));
    EXPECT_EQ(month(newId, 1).salary, 9000);
    EXPECT_EQ(month(newId, 2).salary, 0);
    EXPECT_EQ(store.bonusOf(newId), 0);
    // An import leaves the selection where it was, unlike addEmployee, which selects the new
    // employee.
    EXPECT_EQ(store.selectedEmployeeId(), selected);
    EXPECT_TRUE(store.dirtyTracker().isDirty(newId));

    // With two employees of one name neither takes the file's data: it cannot say whose it
    // is. The rest of the file is taken as usual.
    const std::string twin = store.addEmployee("张三");
    const double aBefore = month(a, 5).salary;
    SalaryImport shared = importOf("张三", {{5, salaryOnly(1)}});
    shared.entryFor("新人").months = {{5, salaryOnly(7)}};
    // Fields not set here keep their defaults, so the comparison also asserts that nobody was
    // created and no name was skipped.
    SalaryImportOutcome expected;
    expected.updated = 1;
    expected.monthsWritten = 1;
    expected.namesakes = {"张三"};
    EXPECT_EQ(store.applySalaryImport(shared), expected);
    EXPECT_EQ(month(a, 5).salary, aBefore);
    EXPECT_EQ(month(twin, 5).salary, 0);
    EXPECT_EQ(month(newId, 5).salary, 7);

    store.enterEmptyState();
    EXPECT_EQ(store.applySalaryImport(import), SalaryImportOutcome{});
}

TEST_F(StoreTest, ImportCanHireTheCreatedInTheirFirstMonthWithIncome) {
    // February is in the file but with a salary of 0, so it does not count as income and the hire
    // date becomes 1 March. The second person has a month with no amounts at all.
    SalaryImport import =
        importOf("陈晨", {{2, salaryOnly(0)}, {3, salaryOnly(9000)}, {4, salaryOnly(9000)}});
    import.entryFor("无收入").months = {{ 5, PartialMonthlyRecord {} }};
    const SalaryImportOutcome outcome =
        store.applySalaryImport(import, {.createMissing = true, .hireAtFirstIncome = true});
    // The checks below go by index: the created employees come in the order in which they were
    // added to the import.
    ASSERT_EQ(outcome.createdEmployees.size(), 2u);
    EXPECT_EQ(outcome.createdEmployees[0].name, "陈晨");
    EXPECT_EQ(outcome.createdEmployees[0].hireDate, "2025-03-01");
    EXPECT_EQ(store.employee(outcome.createdEmployees[0].id)->hireDate,
              std::optional<std::string>("2025-03-01"));
    // Nothing to go by: the first of the year, as without the choice.
    EXPECT_EQ(outcome.createdEmployees[1].hireDate, "2025-01-01");
}

// ---- hire and leave dates ------------------------------------------------------------------

struct DateCase {
    const char* name;
    DateKind kind;
    std::string date;
    std::optional<std::string> otherDate; // the employee's other date before the change
    std::vector<int> cleared;
    std::optional<std::string> banner;
};

// A hire clears the months before its own month, a leave those after it, and the day does not
// matter: 15 May clears 1 to 4, 31 August clears 9 to 12. Outside the open year it is all or
// nothing: a hire after it or a leave before it clears twelve months, a hire before it or a leave
// after it clears none. Text that is not a date is stored as given and clears nothing.
TEST_F(StoreTest, ConfirmingADateClearsExactlyTheRightMonthsAndSetsTheBanner) {
    const std::vector<DateCase> cases = {
        {"hire mid-May",
         DateKind::Hire,
         "2025-05-15",
         std::nullopt,
         {1, 2, 3, 4},
         "该员工按 2025 年口径于 5 月入职，对应之前月份已自动处理为无收入。"},
        {"hire before the year",
         DateKind::Hire,
         "2023-03-01",
         std::nullopt,
         {},
         "该员工入职日早于 2025 年，本工作年度月度数据未清零。"},
        {"hire after the year",
         DateKind::Hire,
         "2026-02-01",
         std::nullopt,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         "该员工按 2025 年口径于 — 月入职，对应之前月份已自动处理为无收入。"},
        {"hire in January of the year",
         DateKind::Hire,
         "2025-01-20",
         std::nullopt,
         {},
         "该员工按 2025 年口径于 1 月入职，本工作年度月度数据未清零。"},
        {"leave end of August",
         DateKind::Leave,
         "2025-08-31",
         "2025-01-01",
         {9, 10, 11, 12},
         "该员工按 2025 年口径于 8 月离职，后续月份工资与扣除已自动清零（年终奖仍可录入）。"},
        {"leave in an earlier year",
         DateKind::Leave,
         "2024-06-30",
         "2020-01-01",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         "该员工按 2025 年口径于 6 月离职，后续月份工资与扣除已自动清零（年终奖仍可录入）。"},
        {"leave in a later year",
         DateKind::Leave,
         "2026-03-01",
         "2025-01-01",
         {},
         "该员工离职日在 2025 年之后，本工作年度月度数据未清零（年终奖仍可录入）。"},
        {"leave in December of the year",
         DateKind::Leave,
         "2025-12-15",
         "2025-01-01",
         {},
         "该员工按 2025 年口径于 12 月离职，本工作年度月度数据未清零（年终奖仍可录入）。"},
        {"unreadable leave date", DateKind::Leave, "下个月", "2025-01-01", {}, std::nullopt},
    };
    for (const DateCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        WorkspaceSnapshot snapshot = makeSnapshot("ws1", 2025, {"张三"});
        snapshot.employees[0].hireDate = tc.kind == DateKind::Leave ? tc.otherDate : "2025-01-01";
        snapshot.bonusRecords[a] = 5000;
        store.hydrateFromSnapshot(snapshot);
        // The banner of an earlier confirmation is replaced, also by "none".
        store.setLeaveDate(a, "2026-01-01");
        store.confirmPendingAction();
        ASSERT_TRUE(store.statusBanner().has_value());
        // Installs the snapshot again so that the leave date confirmed above, and the marks it
        // left, do not carry over into the case itself.
        store.hydrateFromSnapshot(snapshot);

        if (tc.kind == DateKind::Hire)
            store.setHireDate(a, tc.date);
        else
            store.setLeaveDate(a, tc.date);
        ASSERT_TRUE(store.pendingConfirm().has_value());
        EXPECT_EQ(store.pendingConfirm()->proposedDate, tc.date);
        EXPECT_FALSE(store.dirtyTracker().hasMarks()); // nothing happens before confirming

        store.confirmPendingAction();
        EXPECT_FALSE(store.pendingConfirm().has_value());
        for (int m = 1; m <= 12; ++m) {
            // Compares in both directions: a listed month must be exactly the empty record, and
            // any other must not be, which works because the snapshot fills the months with pay
            // and contributions.
            const bool cleared =
                std::find(tc.cleared.begin(), tc.cleared.end(), m) != tc.cleared.end();
            EXPECT_EQ(month(a, m) == emptyMonthlyRecord(), cleared) << "month " << m;
        }
        EXPECT_EQ(store.statusBanner(), tc.banner);
        // The bonus belongs to the year and not to a month, so it has to survive even a date that
        // clears all twelve months.
        EXPECT_EQ(store.bonusOf(a), 5000);
        const Employee* e = store.employee(a);
        EXPECT_EQ(tc.kind == DateKind::Hire ? e->hireDate : e->leaveDate, tc.date);
        EXPECT_TRUE(store.dirtyTracker().isDirty(a));
    }
}

// There is one pending question at a time. Follows it through being replaced, cancelled, proposed
// for an unknown employee, overtaken by a removal, and left alone by an unrelated edit.
TEST_F(StoreTest, PendingConfirmationLifecycle) {
    store.setHireDate(a, "2025-03-01");
    store.setHireDate(a, "2025-07-01"); // replaces the first proposal
    ASSERT_TRUE(store.pendingConfirm().has_value());
    // The proposal also carries the month taken from its date, here 7 for July. Cancelling drops
    // it and leaves the stored hire date as it was.
    EXPECT_EQ(*store.pendingConfirm(), (PendingConfirm{a, DateKind::Hire, 7, "2025-07-01"}));
    store.cancelPendingAction();
    EXPECT_FALSE(store.pendingConfirm().has_value());
    EXPECT_EQ(store.employee(a)->hireDate, std::optional<std::string>("2025-01-01"));

    store.setHireDate("emp_nobody", "2025-03-01");
    EXPECT_FALSE(store.pendingConfirm().has_value());

    // The employee was removed while the question was open.
    store.setLeaveDate(b, "2025-04-30");
    store.removeEmployee(b);
    // Confirming must cope with an employee who no longer exists and end with no question open.
    store.confirmPendingAction();
    EXPECT_FALSE(store.pendingConfirm().has_value());

    // An empty leave date clears it at once; months cleared by the old date stay cleared.
    store.setLeaveDate(a, "2025-10-31");
    store.confirmPendingAction();
    store.setHireDate(c, "2025-02-01"); // a pending question about someone else stays
    store.setLeaveDate(a, "");
    EXPECT_EQ(store.employee(a)->leaveDate, std::nullopt);
    EXPECT_EQ(store.pendingConfirm()->employeeId, c);
    EXPECT_EQ(month(a, 12), emptyMonthlyRecord());
}

// ---- installation ---------------------------------------------------------------------------

TEST_F(StoreTest, InstallationResetsMarksSelectionAndPendingButKeepsTheBanner) {
    store.setLeaveDate(a, "2025-06-30");
    store.confirmPendingAction();
    const auto banner = store.statusBanner();
    ASSERT_TRUE(banner.has_value());
    store.setHireDate(b, "2025-02-01");
    // Puts a schedule into the cache, so that the later check for an empty cache has something to
    // prove.
    store.getEmployeeCalc(b);

    QSignalSpy changes(&store, &AppStore::changed);
    // Opening another year drops what belongs to the old one: marks, cached schedules, the open
    // question and the selection, which moves to the first new employee. The banner stays, because
    // it may report on the action that came just before.
    store.switchWorkspaceSnapshot(makeSnapshot("ws9", 2026, {"甲", "乙"}));
    EXPECT_EQ(test::changesTouching(changes, StoreChange::Workspace), 1);
    EXPECT_EQ(store.statusBanner(), banner);
    EXPECT_FALSE(store.pendingConfirm().has_value());
    EXPECT_FALSE(store.dirtyTracker().hasMarks());
    EXPECT_EQ(store.scheduleCache().size(), 0u);
    EXPECT_EQ(store.selectedEmployeeId(), employeeId("ws9", 0));
    EXPECT_TRUE(store.hydrated());

    // Leaving the workspace does clear the banner, unlike switching to another one. The store
    // still counts as hydrated: having nothing open is a finished state, not one that is still
    // loading.
    store.enterEmptyState();
    EXPECT_EQ(store.statusBanner(), std::nullopt);
    EXPECT_EQ(store.workspace(), std::nullopt);
    EXPECT_EQ(store.selectedEmployeeId(), std::nullopt);
    EXPECT_EQ(store.boardLayout(), builtInDefaultLayout());
    EXPECT_TRUE(store.hydrated());

    // A snapshot with no employees selects nobody.
    store.switchWorkspaceSnapshot(makeSnapshot("ws8", 2026, {}));
    EXPECT_EQ(store.selectedEmployeeId(), std::nullopt);
}

TEST_F(StoreTest, LayoutsAreCompletedOnInstallation) {
    WorkspaceSnapshot partial = makeSnapshot("ws1", 2025, {"张三"});
    partial.boardLayout.nodes.resize(4); // lacks "insights" and "all-staff-tax"
    partial.boardLayout.viewport = BoardViewport{1, 2, 0.5};
    store.hydrateFromSnapshot(partial);
    // The four nodes given are filled up with the missing defaults at their own places, and the
    // viewport of the snapshot is kept. The size has to be asserted before elements 4 and 5 are
    // read.
    ASSERT_EQ(store.boardLayout().nodes.size(), defaultBoardNodes().size());
    EXPECT_EQ(store.boardLayout().nodes[4], defaultBoardNodes()[4]);
    EXPECT_EQ(store.boardLayout().nodes[5], defaultBoardNodes()[5]);
    EXPECT_EQ(store.boardLayout().viewport, (BoardViewport{1, 2, 0.5}));
    // Without a repository there is nowhere to store it yet.
    EXPECT_FALSE(store.dirtyTracker().isLayoutDirty());

    // A layout with nothing in it gets the default nodes but no made-up viewport.
    WorkspaceSnapshot empty = makeSnapshot("ws1", 2025, {"张三"});
    empty.boardLayout = BoardLayout{};
    store.hydrateFromSnapshot(empty);
    EXPECT_EQ(store.boardLayout().nodes, defaultBoardNodes());
    EXPECT_EQ(store.boardLayout().viewport, std::nullopt);
    EXPECT_FALSE(store.dirtyTracker().isLayoutDirty());
}

TEST_F(StoreTest, BoardActionsMarkTheLayoutAndSignalOnlyRealChanges) {
    QSignalSpy changes(&store, &AppStore::changed);
    std::vector<BoardNode> nodes = store.boardLayout().nodes;
    // Moves a node so that the list really differs; an identical list would not show that the
    // action marks and signals.
    nodes[0].position.x += 10;
    store.updateBoardNodes(nodes);
    EXPECT_EQ(store.boardLayout().nodes, nodes);
    EXPECT_TRUE(store.dirtyTracker().isLayoutDirty());
    EXPECT_TRUE(store.savePipeline().isLayoutTimerPending());
    EXPECT_EQ(test::changesTouching(changes, StoreChange::BoardLayout), 1);

    store.updateBoardViewport(BoardViewport{5, 6, 1.5});
    EXPECT_EQ(store.boardLayout().nodes, nodes);
    EXPECT_EQ(store.boardLayout().viewport, (BoardViewport{5, 6, 1.5}));
    EXPECT_EQ(test::changesTouching(changes, StoreChange::BoardLayout), 2);
    store.updateBoardViewport(BoardViewport{5, 6, 1.5}); // the same view again
    EXPECT_EQ(test::changesTouching(changes, StoreChange::BoardLayout), 2);
    // Moving the board has nothing to do with amounts, so views that listen for data are left in
    // peace.
    EXPECT_EQ(test::changesTouching(changes, StoreChange::Data), 0);
    // The generation and the signals are counted apart: 3 at this point, against two layout
    // signals. One cannot be worked out from the other.
    EXPECT_EQ(store.dirtyTracker().getLayoutGeneration(), 3);

    store.resetBoardLayout();
    EXPECT_EQ(store.boardLayout(), builtInDefaultLayout());
    EXPECT_EQ(test::changesTouching(changes, StoreChange::BoardLayout), 3);
}

TEST_F(StoreTest, SavingTheLayoutAsDefaultIsWhereAResetAndANewStoreStart) {
    std::vector<BoardNode> nodes = store.boardLayout().nodes;
    // Drops the last node before saving. The expected layout is therefore built with
    // completeBoardNodes and not from the shortened list.
    nodes.pop_back(); // the saved default is completed again
    nodes[0].position = BoardPosition{-10.25, 20};
    store.updateBoardNodes(nodes);
    store.updateBoardViewport(BoardViewport{12, 34, 0.75});
    store.saveCurrentLayoutAsDefault();

    BoardLayout expected{completeBoardNodes(nodes), BoardViewport{12, 34, 0.75}};
    EXPECT_EQ(loadDefaultLayout(settings.get()), expected);
    // Once a default has been saved, a reset goes back to it and not to the built-in layout, and
    // the viewport comes with it.
    store.resetBoardLayout();
    EXPECT_EQ(store.boardLayout(), expected);
    // A new store starts from the saved default too.
    AppStore fresh(settings);
    EXPECT_EQ(fresh.boardLayout(), expected);

    // Settings are optional. Without them a store starts from the built-in layout, and saving a
    // default throws, so the caller learns that nothing was kept.
    AppStore withoutSettings(nullptr);
    EXPECT_EQ(withoutSettings.boardLayout(), builtInDefaultLayout());
    EXPECT_THROW(withoutSettings.saveCurrentLayoutAsDefault(), SettingsError);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Back pay after leaving: the mark is set only after the leave month, a later leave date
// keeps the marked month, and the confirmation and banner say which months stay.
TEST_F(StoreTest, BackPayAfterLeavingIsKeptByALaterLeaveDateChange) {
    store.setLeaveDate(a, "2025-06-30");
    store.confirmPendingAction();
    store.setMonthPaidAfterLeaving(a, 6, true); // June is a month of employment: nothing
    EXPECT_FALSE(month(a, 6).paidAfterLeaving);
    // Confirming the leave date emptied July, so this pay stands there without contributions. The
    // yearly total rises to 60000 + 30000 = 90000, while the deductions stay those of six months:
    // 6 × 800 = 4800 and 6 × 5000 = 30000.
    store.updateMonthSalary(a, 7, 30000);
    store.setMonthPaidAfterLeaving(a, 7, true);
    EXPECT_TRUE(month(a, 7).paidAfterLeaving);
    EXPECT_EQ(month(a, 7).salary, 30000);
    // (60000 − 4800 − 30000) × 3% = 756 by June; July 90000 − 4800 − 30000 = 55200 →
    // 5520 − 2520 = 3000, so 2244 more
    store.selectEmployee(a);
    EXPECT_EQ((*store.selectedView().schedule)[6].thisMonthTax, 2244);

    // An earlier leave date clears the months after it, but not the back pay.
    store.setLeaveDate(a, "2025-04-30");
    ASSERT_TRUE(store.pendingConfirm().has_value());
    // Leaving in April concerns May to December. July carries the mark, so it moves from the
    // cleared list to the kept one. Both lists are worked out from the open question, before
    // anything is changed.
    EXPECT_EQ(store.monthsClearedBy(*store.pendingConfirm()),
              (std::vector<int>{5, 6, 8, 9, 10, 11, 12}));
    EXPECT_EQ(store.monthsKeptBy(*store.pendingConfirm()), (std::vector<int>{7}));
    store.confirmPendingAction();
    EXPECT_EQ(month(a, 7).salary, 30000);
    EXPECT_TRUE(month(a, 7).paidAfterLeaving);
    EXPECT_EQ(month(a, 6), emptyMonthlyRecord());
    EXPECT_EQ(store.statusBanner(),
              std::optional<std::string>("该员工按 2025 年口径于 4 月离职，后续月份工资与扣除已"
                                         "自动清零（年终奖仍可录入）。已标记离职后补发的 7 "
                                         "月保留。"));

    // Taking the mark away always works, and is one step to take back.
    store.setMonthPaidAfterLeaving(a, 7, false);
    EXPECT_FALSE(month(a, 7).paidAfterLeaving);
    store.undo();
    EXPECT_TRUE(month(a, 7).paidAfterLeaving);
    // Copying a month forward leaves each month's own mark.
    store.copyMonthToFollowing(a, 3);
    EXPECT_TRUE(month(a, 7).paidAfterLeaving);
    EXPECT_FALSE(month(a, 8).paidAfterLeaving);
    // Without a leave date nothing can be marked.
    store.setMonthPaidAfterLeaving(b, 9, true);
    EXPECT_FALSE(month(b, 9).paidAfterLeaving);
}

// The box depends on the stored hire date: 1 January counts as there from the start of the year, 1
// March does not. The date must be confirmed first, since a proposal changes nothing. The refusal
// is silent and the flag stays off.
TEST_F(StoreTest, TheSixtyThousandBoxCannotBeTickedForAHireOfTheYear) {
    store.setRule60k(a, true);
    EXPECT_TRUE(store.employee(a)->rule60k); // hired 1 January
    store.setHireDate(b, "2025-03-01");
    store.confirmPendingAction();
    store.setRule60k(b, true);
    EXPECT_FALSE(store.employee(b)->rule60k);
}

TEST_F(StoreTest, AnIdentityIsCheckedCleanedAndNeverSharedWithinTheYear) {
    // setEmployeeIdentity returns an empty string on success and otherwise the text of the
    // refusal. Before storing it trims the staff number and turns a final x into X. Gender and
    // birth date are not entered but read from the document number: characters 7 to 14 are the
    // date, and an even 17th digit means female.
    EmployeeIdentity zhang;
    zhang.employeeNumber = " A001 ";
    zhang.documentNumber = "11010519491231002x";
    EXPECT_EQ(store.setEmployeeIdentity(a, zhang), "");
    EXPECT_EQ(store.employee(a)->identity.employeeNumber, "A001");
    EXPECT_EQ(store.employee(a)->identity.documentNumber, "11010519491231002X");
    EXPECT_EQ(store.employee(a)->identity.gender, "女");
    EXPECT_EQ(store.employee(a)->identity.birthDate, "1949-12-31");
    EXPECT_EQ(store.undoLabel(), "修改 张三 身份信息");

    // The same again is no step.
    store.undo();
    store.redo();
    EXPECT_FALSE(store.canRedo());
    EXPECT_EQ(store.setEmployeeIdentity(a, store.employee(a)->identity), "");
    EXPECT_FALSE(store.canRedo());
    EXPECT_EQ(store.undoLabel(), "修改 张三 身份信息");

    // In the last row just the check character is wrong. The weighted sum of the first 17 digits
    // is 167, and 167 mod 11 = 2, which stands for X, so a final 1 is refused. The clash message
    // shows the first and last four characters of the number and masks the rest.
    const struct {
        const char* what;
        std::string employeeNumber;
        std::string documentNumber;
        std::string refusal;
    } refusals[] = {
        {"a number another employee has", "B001", "11010519491231002X",
         "证件号码 1101**********002X 已是张三的证件号码，同一单位的两名员工不能共用"},
        {"a staff number another employee has", "A001", "",
         "工号 A001 已是张三的工号，同一单位的两名员工不能共用"},
        {"a wrong check character", "B001", "110105194912310021",
         "证件号码校验位不符（第 18 位），请逐位核对号码"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        EmployeeIdentity li;
        li.employeeNumber = r.employeeNumber;
        li.documentNumber = r.documentNumber;
        EXPECT_EQ(store.setEmployeeIdentity(b, li), r.refusal);
        // A refusal stores nothing, not even the parts that were fine, such as the unused staff
        // number in the first row.
        EXPECT_TRUE(isDefaultIdentity(store.employee(b)->identity));
    }
    // Keeping one's own number is no clash.
    zhang.mobile = "13800000000";
    EXPECT_EQ(store.setEmployeeIdentity(a, zhang), "");
    EXPECT_EQ(store.employee(a)->identity.mobile, "13800000000");
}

// Two employees of one name are told apart by 证件号码 or 工号 when the sheet gives them; a
// name alone still finds nobody among namesakes, and a new person carries the identity.
TEST_F(StoreTest, AnImportMatchesByIdentityBeforeTheName) {
    const std::string twin = store.addEmployee("张三");
    EmployeeIdentity first;
    first.documentNumber = "11010519491231002X";
    ASSERT_EQ(store.setEmployeeIdentity(a, first), "");
    EmployeeIdentity second;
    second.employeeNumber = "B7";
    ASSERT_EQ(store.setEmployeeIdentity(twin, second), "");

    // Adds an entry under a key of its own, so that several rows with one name stay separate
    // people in the import.
    auto entry = [](SalaryImport& import, const std::string& key, const std::string& name,
                    EmployeeIdentity identity, double salary) {
        SalaryImportEntry& e = import.entryForKey(key, name);
        // The identity is cleaned before it goes into the entry. That turns the lower-case x used
        // below into the X the store holds, and it fills in the birth date that is checked at the
        // end.
        e.identity = std::make_shared<const EmployeeIdentity>(checkIdentity(identity).identity);
        e.months = {{4, salaryOnly(salary)}};
    };
    SalaryImport import;
    EmployeeIdentity byNumber;
    byNumber.documentNumber = "11010519491231002x";
    entry(import, "1", "张三", byNumber, 1001);
    EmployeeIdentity byStaffNumber;
    byStaffNumber.employeeNumber = "B7";
    entry(import, "2", "张三", byStaffNumber, 1002);
    // Shares the name with two employees, but neither its document number nor its staff number is
    // known, so it must become a new person and not fall back to the name.
    EmployeeIdentity newcomer;
    newcomer.documentNumber = "110101198001010010";
    newcomer.employeeNumber = "C1";
    entry(import, "3", "张三", newcomer, 1003);
    import.entryFor("张三").months = {{ 4, salaryOnly(1004) }}; // no identity: namesakes
    // Of the four entries, two are matched by identity and the one without an identity is
    // ambiguous, which leaves one to create.
    EXPECT_EQ(store.employeesAnImportWouldCreate(import), 1u);

    const SalaryImportOutcome outcome = store.applySalaryImport(import);
    EXPECT_EQ(outcome.updated, 2);
    EXPECT_EQ(outcome.created, 1);
    EXPECT_EQ(outcome.namesakes, std::vector<std::string>{"张三"});
    EXPECT_EQ(month(a, 4).salary, 1001);
    EXPECT_EQ(month(twin, 4).salary, 1002);
    ASSERT_EQ(outcome.createdEmployees.size(), 1u);
    const std::string created = outcome.createdEmployees[0].id;
    EXPECT_EQ(month(created, 4).salary, 1003);
    EXPECT_EQ(store.employee(created)->identity.documentNumber, "110101198001010010");
    EXPECT_EQ(store.employee(created)->identity.employeeNumber, "C1");
    EXPECT_EQ(store.employee(created)->identity.birthDate, "1980-01-01");

    // Matched by the number a second time: the same three people, nobody new.
    EXPECT_EQ(store.employeesAnImportWouldCreate(import), 0u);
}

} // namespace
} // namespace qv
