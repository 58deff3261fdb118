// Payees and their payments in the database file: written and read with the workspace,
// kept through an upgrade of an older file.

#include "test_support.h"

#include "host/schema.h"
#include "host/sql_bridge.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

using test::HostDatabase;
using test::RawConnection;

Payee payee(std::string id, std::string workspaceId, std::string name) {
    Payee p;
    p.id = std::move(id);
    p.workspaceId = std::move(workspaceId);
    p.name = std::move(name);
    return p;
}

PayeePayment payment(std::string id, std::string payeeId, std::string date,
                     NonWageCategory category, Fen income) {
    PayeePayment p;
    p.id = std::move(id);
    p.payeeId = std::move(payeeId);
    p.date = std::move(date);
    p.category = category;
    p.income = income;
    return p;
}

// Every field in use: identities with and without entries, an intern with and without
// dates, all three categories, deductions, marks and notes, the largest amount allowed.
WorkspaceSnapshot withPayees(WorkspaceSnapshot s) {
    const std::string ws = s.workspace.id;
    Payee lecturer = payee(ws + "_p1", ws, "张讲师");
    lecturer.identity.documentNumber = "11010519491231002X";
    lecturer.identity.gender = "女";
    lecturer.identity.birthDate = "1949-12-31";
    lecturer.identity.employeeNumber = "0012";
    Payee student = payee(ws + "_p2", ws, "李实习");
    student.intern = true;
    student.internStart = "2025-07-01";
    Payee author = payee(ws + "_p3", ws, "O'Brien \"王\"");
    author.identity.documentType = "外国护照";
    author.identity.nationality = "美国";
    author.intern = true;
    author.internStart = "2025-03-01";
    author.internEnd = "2025-05-31";
    s.payees = {lecturer, student, author};

    PayeePayment lecture =
        payment(ws + "_x1", lecturer.id, "2025-03-05", NonWageCategory::Labour, 450000);
    lecture.project = "财务讲座";
    lecture.note = "第一讲\n（含交通）";
    PayeePayment book = payment(ws + "_x2", author.id, "2025-04-01", NonWageCategory::Authorship,
                                kAmountCeilingFen);
    book.freeIncome = 1;
    book.donation = 200000;
    book.taxReduction = 33333;
    // Entered out of date order; the clerk's order is kept.
    s.payments = {lecture,
                  payment(ws + "_x3", student.id, "2025-08-10", NonWageCategory::Labour, 0), book,
                  payment(ws + "_x4", lecturer.id, "2025-01-02", NonWageCategory::Royalty, 99)};
    return s;
}

TEST(PayeesRepository, PayeesAndPaymentsLoadBackAsSavedAndFollowEachSave) {
    HostDatabase db;
    RawConnection raw(db.path());
    WorkspaceSnapshot s = withPayees(test::makeSnapshot("org_1", "甲公司", "ws_1", 2025, 2));
    db.repo->saveSnapshot(s);
    EXPECT_EQ(*db.repo->loadWorkspace("ws_1"), s);
    EXPECT_EQ(raw.rows("SELECT category || ':' || income_fen FROM payee_payments ORDER BY id"),
              (std::vector<std::string>{"labour:450000", "authorship:100000000000", "labour:0",
                                        "royalty:99"}));
    EXPECT_EQ(raw.rows("SELECT count(*) FROM payees WHERE employee_number IS NULL AND "
                       "document_number IS NULL"),
              std::vector<std::string>{"2"}); // nothing entered is NULL, as for employees

    // A payee removed takes its payments; the rest keep their order.
    WorkspaceSnapshot fewer = s;
    fewer.payees.erase(fewer.payees.begin());
    std::erase_if(fewer.payments,
                  [&](const PayeePayment& p) { return p.payeeId == s.payees[0].id; });
    fewer.payees.push_back(s.payees[0]); // and back, at the end
    db.repo->saveSnapshot(fewer);
    EXPECT_EQ(*db.repo->loadWorkspace("ws_1"), fewer);
    EXPECT_EQ(raw.count("payee_payments"), 2);

    // The save pipeline's write: the book when it changed, nothing of it otherwise.
    IncrementalSave changes;
    changes.organization = s.organization;
    changes.workspace = s.workspace;
    changes.dirtyEmployees = {s.employees[0]};
    changes.monthlyRecords = s.monthlyRecords;
    changes.bonusRecords = s.bonusRecords;
    db.repo->saveIncremental(changes);
    EXPECT_EQ(db.repo->loadWorkspace("ws_1")->payments, fewer.payments);
    changes.dirtyEmployees.clear();
    changes.payees = std::make_shared<const PayeeBook>(PayeeBook{s.payees, s.payments});
    db.repo->saveIncremental(changes);
    EXPECT_EQ(*db.repo->loadWorkspace("ws_1"), s);
    changes.payees = std::make_shared<const PayeeBook>();
    db.repo->saveIncremental(changes);
    EXPECT_EQ(raw.count("payees"), 0);
    EXPECT_EQ(raw.count("payee_payments"), 0);
    EXPECT_EQ(db.repo->loadWorkspace("ws_1")->employees, s.employees);
}

TEST(PayeesRepository, EachWorkspaceKeepsItsOwnAndDeletingAUnitTakesItsPayees) {
    HostDatabase db;
    RawConnection raw(db.path());
    const WorkspaceSnapshot a = withPayees(test::makeSnapshot("org_a", "甲", "ws_a", 2025, 1));
    const WorkspaceSnapshot b = withPayees(test::makeSnapshot("org_b", "乙", "ws_b", 2025, 1));
    db.repo->saveSnapshot(a);
    db.repo->saveSnapshot(b);
    // A payment whose payee is not in the book has nobody to be withheld for.
    WorkspaceSnapshot orphan = b;
    orphan.payments.push_back(payment("lost", "nobody", "2025-02-02", NonWageCategory::Labour, 5));
    db.repo->saveSnapshot(orphan);
    EXPECT_EQ(*db.repo->loadWorkspace("ws_b"), b);
    EXPECT_EQ(*db.repo->loadWorkspace("ws_a"), a);

    // The host's connection enforces the foreign keys: payments go before payees, those
    // before the year.
    ASSERT_TRUE(db.repo->deleteOrganization("org_a"));
    EXPECT_EQ(raw.rows("SELECT DISTINCT workspace_id FROM payees"),
              std::vector<std::string>{"ws_b"});
    EXPECT_EQ(raw.count("payee_payments"), 4);
    EXPECT_EQ(*db.repo->loadWorkspace("ws_b"), b);

    // A restore replaces them as it replaces everything.
    db.repo->replaceAllSnapshots({test::makeSnapshot("org_c", "丙", "ws_c", 2025, 1)});
    EXPECT_EQ(raw.count("payees"), 0);
    EXPECT_EQ(raw.count("payee_payments"), 0);
}

TEST(PayeesRepository, RowsTheProgramDidNotWriteAreReadSafely) {
    HostDatabase db;
    RawConnection raw(db.path());
    const WorkspaceSnapshot s = withPayees(test::makeSnapshot("org_1", "甲", "ws_1", 2025, 1));
    db.repo->saveSnapshot(s);
    // A later version's category is passed over; amounts written by hand as decimals or
    // below zero are read as the nearest fen, at least 0.
    raw.exec(
        "INSERT INTO payee_payments (id, payee_id, position, payment_date, category) "
        "VALUES ('new', 'ws_1_p1', 9, '2025-06-01', 'interest');"
        "UPDATE payee_payments SET income_fen = 12.5, donation_fen = -3 WHERE id = 'ws_1_x4';");
    const auto loaded = db.repo->loadWorkspace("ws_1");
    ASSERT_EQ(loaded->payments.size(), 4u);
    EXPECT_EQ(loaded->payments[3].income, 13);
    EXPECT_EQ(loaded->payments[3].donation, 0);
}

// A file of the version before payees opens with none, keeps all it had, and keeps payees
// from then on.
TEST(PayeesRepository, AVersionThreeFileGainsThePayeeTables) {
    QTemporaryDir dir;
    const std::string url(kReleaseDatabaseUrl);
    const WorkspaceSnapshot original = test::makeSnapshot("org_1", "甲公司", "ws_1", 2025, 2);
    HostDatabase written;
    written.repo->saveSnapshot(original);
    QString path;
    {
        const std::vector<Migration>& all = schemaMigrations();
        SqlBridge v3(dir.path(), {{url, {all[0], all[1], all[2]}}});
        v3.load(url);
        path = v3.databasePath(url);
    }
    {
        // The rows as the version-3 program wrote them: its tables are today's, less two.
        RawConnection file(path);
        file.exec("ATTACH DATABASE '" + written.path().toStdString() +
                  "' AS now;"
                  "INSERT INTO organizations SELECT * FROM now.organizations;"
                  "INSERT INTO workspaces SELECT * FROM now.workspaces;"
                  "INSERT INTO employees SELECT * FROM now.employees;"
                  "INSERT INTO monthly_records SELECT * FROM now.monthly_records;"
                  "INSERT INTO bonuses SELECT * FROM now.bonuses;"
                  "INSERT INTO board_layouts SELECT * FROM now.board_layouts;"
                  "DETACH DATABASE now;");
    }
    {
        RawConnection file(path);
        ASSERT_EQ(file.rows("SELECT group_concat(version) FROM _quorvane_migrations"),
                  std::vector<std::string>{"1,2,3"});
    }

    auto bridge = std::make_shared<SqlBridge>(dir.path());
    auto repo = WorkspaceRepository::openHost(bridge);
    const std::optional<WorkspaceSnapshot> loaded = repo->loadWorkspace("ws_1");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, original);
    const WorkspaceSnapshot paid = withPayees(*loaded);
    repo->saveSnapshot(paid);
    EXPECT_EQ(*repo->loadWorkspace("ws_1"), paid);
    RawConnection file(path);
    EXPECT_EQ(file.rows("SELECT group_concat(version) FROM _quorvane_migrations"),
              std::vector<std::string>{"1,2,3,4"});
}

// "+年度" carries the payees as people, in the clerk's order, and leaves their payments in the
// year they were paid; what reaches the file is what a fresh start reads back.
TEST(PayeesRepository, TheNextYearTakesThePayeesWithoutTheirPayments) {
    HostDatabase db;
    const WorkspaceSnapshot s = withPayees(test::makeSnapshot("org_1", "甲公司", "ws_1", 2025, 2));
    db.repo->saveSnapshot(s);

    const RolloverOutcome outcome = db.repo->createNextYearWithInherit(s.organization, 2025);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.inheritedPayeeCount, 3);

    db.repo.reset();
    db.client.reset();
    auto bridge = std::make_shared<SqlBridge>(db.dir.path());
    auto reopened = WorkspaceRepository::openHost(bridge);
    const std::optional<WorkspaceSnapshot> next = reopened->loadWorkspace(outcome.workspace.id);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->payments.empty());
    ASSERT_EQ(next->payees.size(), 3u);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < 3; ++i) {
        const Payee& carried = next->payees[i];
        const Payee& source = s.payees[i];
        EXPECT_EQ(carried.workspaceId, outcome.workspace.id);
        EXPECT_EQ(carried.id.rfind("payee_", 0), 0u) << carried.id;
        ids.insert(carried.id);
        EXPECT_EQ(carried.name, source.name);
        EXPECT_EQ(carried.identity, source.identity);
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(next->payees[0].identity.employeeNumber, "0012");
    // The student who started in July is still one; the internship that ended in May 2025
    // is over, with its dates.
    EXPECT_TRUE(next->payees[1].intern);
    EXPECT_EQ(next->payees[1].internStart, OptText("2025-07-01"));
    EXPECT_FALSE(next->payees[2].intern);
    EXPECT_EQ(next->payees[2].internStart, std::nullopt);
    EXPECT_EQ(next->payees[2].internEnd, std::nullopt);

    EXPECT_EQ(*reopened->loadWorkspace("ws_1"), s); // the source year keeps all of it
    RawConnection raw(db.path());
    EXPECT_EQ(raw.count("payees"), 6);
    EXPECT_EQ(raw.count("payee_payments"), 4);
}

} // namespace
} // namespace qv
