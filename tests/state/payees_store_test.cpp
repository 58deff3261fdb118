// Payees and their payments in the store: each action one step of the history, refusals
// that change nothing, and what the panels are told.

#include "storage_test_support.h"

#include "persistence/dirty_tracker.h"
#include "persistence/save_pipeline.h"
#include "state/app_store.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

using test::makeSnapshot;

Payee newPayee(std::string name, bool intern = false) {
    Payee p;
    p.name = std::move(name);
    p.intern = intern;
    return p;
}

PayeePayment newPayment(std::string payeeId, std::string date, Fen income,
                        std::string project = {}) {
    PayeePayment p;
    p.payeeId = std::move(payeeId);
    p.date = std::move(date);
    p.income = income;
    p.project = std::move(project);
    return p;
}

class PayeesStoreTest : public ::testing::Test {
protected:
    PayeesStoreTest() : store(storage.settings) {
        storage.save(makeSnapshot("ws1", 2026, {"员工甲"}));
        store.setRepo(storage.repo);
        store.hydrateFromSnapshot(*storage.load("ws1"));
    }

    test::TestStorage storage;
    AppStore store;
};

TEST_F(PayeesStoreTest, EveryActionIsOneStepTakenBackAndDoneAgain) {
    const PayeeEditOutcome zhang = store.addPayee(newPayee(" 张三 "));
    ASSERT_TRUE(zhang) << zhang.fault;
    const std::string li = store.addPayee(newPayee("李四", true)).id;
    const std::string first = store.addPayment(newPayment(zhang.id, "2026-03-05", 300000)).id;
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(store.payee(zhang.id)->name, "张三");
    EXPECT_EQ(store.payee(zhang.id)->workspaceId, "ws1");

    struct Case {
        const char* what;
        std::function<void()> act;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"add a payee", [&] { store.addPayee(newPayee("王五")); }, "新增收款人 王五"},
        {"edit a payee",
         [&] {
             Payee p = *store.payee(zhang.id);
             p.identity.employeeNumber = "W-01";
             EXPECT_EQ(store.updatePayee(p), "");
         },
         "修改收款人 张三"},
        {"add a payment", [&] { store.addPayment(newPayment(li, "2026-07-10", 400000)); },
         "新增支付 李四 2026-07-10 劳务报酬所得"},
        {"edit a payment",
         [&] {
             PayeePayment p = *store.payment(first);
             p.income = 450000;
             p.category = NonWageCategory::Authorship;
             EXPECT_EQ(store.updatePayment(p), "");
         },
         "修改支付 张三 2026-03-05 劳务报酬所得"},
        {"remove a payment", [&] { store.removePayment(first); },
         "删除支付 张三 2026-03-05 稿酬所得"},
        {"import",
         [&] {
             Payee fresh = newPayee("赵六");
             fresh.id = "row-2";
             const PaymentImportOutcome outcome =
                 store.importPayments({fresh}, {newPayment(zhang.id, "2026-04-01", 100000),
                                                newPayment("row-2", "2026-04-02", 200000)});
             EXPECT_TRUE(outcome) << outcome.fault;
             EXPECT_EQ(outcome.payeeIds.size(), 1u);
             EXPECT_EQ(store.payment(outcome.paymentIds[1])->payeeId, outcome.payeeIds[0]);
         },
         "导入支付 2 笔（新增收款人 1 名）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PayeeBook before = store.payeeBook();
        QSignalSpy changed(&store, &AppStore::changed);
        c.act();
        ASSERT_EQ(changed.count(), 1);
        const auto what = changed.at(0).at(0).value<StoreChanges>();
        EXPECT_TRUE(what.testFlag(StoreChange::Payees));
        EXPECT_TRUE(what.testFlag(StoreChange::History));
        EXPECT_FALSE(what.testFlag(StoreChange::Data)); // the employee panels stay as they are
        EXPECT_TRUE(store.dirtyTracker().arePayeesDirty());
        const PayeeBook after = store.payeeBook();
        EXPECT_NE(after, before);
        EXPECT_EQ(store.undoLabel(), c.label);
        EXPECT_EQ(store.undo(), c.label);
        EXPECT_EQ(store.payeeBook(), before);
        EXPECT_EQ(store.redo(), c.label);
        EXPECT_EQ(store.payeeBook(), after);
    }
}

TEST_F(PayeesStoreTest, RemovingAPayeeTakesItsPaymentsAndUndoBringsBothBackInPlace) {
    const std::string a = store.addPayee(newPayee("张三")).id;
    const std::string b = store.addPayee(newPayee("李四")).id;
    for (const auto& [payee, date] : std::vector<std::pair<std::string, std::string>>{
             {a, "2026-01-10"}, {b, "2026-02-10"}, {a, "2026-03-10"}, {b, "2026-04-10"}})
        ASSERT_TRUE(store.addPayment(newPayment(payee, date, 100000)));
    const PayeeBook before = store.payeeBook();

    store.removePayee(a);
    EXPECT_EQ(store.payees().size(), 1u);
    ASSERT_EQ(store.payments().size(), 2u);
    EXPECT_EQ(store.payments()[0].payeeId, b);
    EXPECT_EQ(store.undoLabel(), "删除收款人 张三");

    store.undo();
    EXPECT_EQ(store.payeeBook(), before); // the same order of payees and of payments
    store.redo();
    EXPECT_EQ(store.payments().size(), 2u);
    EXPECT_EQ(store.payee(a), nullptr);
}

TEST_F(PayeesStoreTest, TheOrdinarySaveWritesEachStepAndItsUndo) {
    const auto stored = [this] {
        test::await(store.flushPersist());
        const WorkspaceSnapshot s = *storage.load("ws1");
        return PayeeBook{s.payees, s.payments};
    };
    const std::string a = store.addPayee(newPayee("张三", true)).id;
    const std::string b = store.addPayee(newPayee("李四")).id;
    store.addPayment(newPayment(a, "2026-07-10", 400000));
    store.addPayment(newPayment(b, "2026-07-11", 300000, "设计"));
    store.addPayment(newPayment(a, "2026-08-10", 500000));
    EXPECT_TRUE(store.hasUnsavedPayees());
    const PayeeBook full = store.payeeBook();
    EXPECT_EQ(stored(), full);
    EXPECT_FALSE(store.hasUnsavedPayees());

    store.removePayee(a);
    EXPECT_EQ(stored(), store.payeeBook());
    EXPECT_EQ(store.payments().size(), 1u);
    store.undo();
    EXPECT_EQ(stored(), full);

    // Opened again, the year shows them as they were.
    AppStore reopened(storage.settings);
    reopened.hydrateFromSnapshot(*storage.load("ws1"));
    EXPECT_EQ(reopened.payeeBook(), full);
    EXPECT_EQ(*reopened.paymentResults(), *store.paymentResults());
}

TEST_F(PayeesStoreTest, EditsMadeWhileASaveWritesOrAYearLoadsAreNotLost) {
    const std::string a = store.addPayee(newPayee("张三")).id;
    QFuture<void> first;
    {
        test::StorageGate gate(*storage.thread);
        first = store.persistNow(); // captured now; the write waits behind the gate
        store.addPayment(newPayment(a, "2026-02-02", 100000));
        gate.open();
        test::await(first);
    }
    EXPECT_TRUE(store.hasUnsavedPayees()); // the first write did not hold the payment
    test::await(store.flushPersist());
    EXPECT_EQ(storage.load("ws1")->payments, store.payments());

    // Entered while the next year was loading: written to the year it was entered in.
    storage.save(makeSnapshot("ws2", 2027, {"甲"}));
    const auto next = storage.load("ws2");
    store.addPayment(newPayment(a, "2026-03-03", 200000));
    const std::vector<PayeePayment> entered = store.payments();
    QSignalSpy writes(&store.savePipeline(), &SavePipeline::writeFinished);
    store.switchWorkspaceSnapshot(*next);
    EXPECT_TRUE(store.payees().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes.count() >= 1; }, 5000));
    EXPECT_EQ(storage.load("ws1")->payments, entered);
    EXPECT_TRUE(storage.load("ws2")->payments.empty());
}

TEST_F(PayeesStoreTest, FaultyEntriesAreRefusedInChineseAndChangeNothing) {
    const std::string a = store.addPayee(newPayee("张三")).id;
    Payee withId = newPayee("李四");
    withId.identity.documentNumber = "11010519491231002X";
    const std::string b = store.addPayee(withId).id;
    ASSERT_FALSE(b.empty());
    const std::string paid = store.addPayment(newPayment(a, "2026-05-05", 100000)).id;
    const PayeeBook before = store.payeeBook();
    const std::string undo = store.undoLabel();

    Payee sameId = newPayee("王五");
    sameId.identity.documentNumber = "11010519491231002x";
    PayeePayment negative = newPayment(a, "2026-05-05", -1);
    PayeePayment tooLarge = newPayment(a, "2026-05-05", kAmountCeilingFen + 1);
    PayeePayment moved = *store.payment(paid);
    moved.date = "2026-02-30";
    Payee renamed = *store.payee(a);
    renamed.name = "";

    QSignalSpy changed(&store, &AppStore::changed);
    EXPECT_EQ(store.addPayee(newPayee("")).fault, "收款人姓名不能为空");
    EXPECT_EQ(store.addPayee(newPayee("　")).fault, "收款人姓名不能为空");
    EXPECT_EQ(store.addPayee(sameId).fault,
              "证件号码 1101**********002X 已是收款人李四的证件号码，同一单位的两名收款人不能共用");
    EXPECT_EQ(store.updatePayee(renamed), "收款人姓名不能为空");
    EXPECT_EQ(store.addPayment(newPayment(a, "2025-12-31", 100)).fault,
              "支付日期 2025-12-31 不在 2026 年内");
    EXPECT_EQ(store.addPayment(newPayment(a, "2026-13-01", 100)).fault, "支付日期无效：2026-13-01");
    EXPECT_EQ(store.addPayment(newPayment("nobody", "2026-01-01", 100)).fault, "未找到该收款人");
    EXPECT_EQ(store.addPayment(negative).fault, "收入不能为负数");
    EXPECT_EQ(store.addPayment(tooLarge).fault, "收入超过 1,000,000,000 元，不是有效金额");
    EXPECT_EQ(store.updatePayment(moved), "支付日期无效：2026-02-30");
    // One faulty row refuses the whole import: nothing of it is half kept.
    const PaymentImportOutcome imported =
        store.importPayments({newPayee("赵六")}, {newPayment(a, "2026-06-01", 100000),
                                                  newPayment(a, "2027-01-01", 100000)});
    EXPECT_EQ(imported.fault, "第 2 笔支付：支付日期 2027-01-01 不在 2026 年内");
    EXPECT_TRUE(imported.payeeIds.empty());
    EXPECT_EQ(store.importPayments({newPayee(" ")}, {}).fault, "第 1 名收款人：收款人姓名不能为空");
    // Unchanged entries and unknown ids are no steps either.
    EXPECT_EQ(store.updatePayee(*store.payee(a)), "");
    store.removePayee("nobody");
    store.removePayment("nobody");

    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store.payeeBook(), before);
    EXPECT_EQ(store.undoLabel(), undo);
}

TEST_F(PayeesStoreTest, ResultsAndTotalsFollowTheBook) {
    const std::string a = store.addPayee(newPayee("张三")).id;
    store.addPayment(newPayment(a, "2026-03-05", 200000, "讲座"));
    store.addPayment(newPayment(a, "2026-03-20", 250000, "讲座"));
    const auto results = store.paymentResults();
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[0].withheld, 72000);
    EXPECT_EQ(store.paymentResults(), results); // computed once per change
    EXPECT_EQ(store.nonWageMonthTotals()[0][2], (NonWageMonthTotal{2, 450000, 72000}));
    store.undo();
    EXPECT_EQ(store.paymentResults()->size(), 1u);
    EXPECT_EQ((*store.paymentResults())[0].withheld, 24000); // 2,000 alone
}

TEST(PayeesStoreNoYear, ActionsAreRefusedWithoutAnOpenYear) {
    AppStore store(nullptr);
    EXPECT_EQ(store.addPayee(newPayee("张三")).fault, "请先打开单位与年度");
    EXPECT_EQ(store.importPayments({newPayee("张三")}, {}).fault, "请先打开单位与年度");
    EXPECT_TRUE(store.payees().empty());
    EXPECT_FALSE(store.canUndo());
}

} // namespace
} // namespace qv
