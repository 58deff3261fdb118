// Payees and payments in backups: two optional sections of a year, read by both roads and
// restored into the database; a backup without them restores as before they existed.

#include "test_support.h"

#include "domain/json_text.h"
#include "persistence/backup.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::HostDatabase;

QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

WorkspaceSnapshot withPayees(WorkspaceSnapshot s) {
    const std::string& ws = s.workspace.id;
    Payee lecturer;
    lecturer.id = ws + "_p1";
    lecturer.workspaceId = ws;
    lecturer.name = "张\"讲师\"";
    lecturer.identity.documentNumber = "11010519491231002X";
    lecturer.identity.gender = "女";
    lecturer.identity.birthDate = "1949-12-31";
    Payee student;
    student.id = ws + "_p2";
    student.workspaceId = ws;
    student.name = "李实习";
    student.intern = true;
    student.internStart = "2025-07-01";
    student.internEnd = "2025-10-31";
    s.payees = {lecturer, student};

    PayeePayment lecture;
    lecture.id = ws + "_x1";
    lecture.payeeId = lecturer.id;
    lecture.date = "2025-03-05";
    lecture.project = "财务讲座";
    lecture.income = 450000;
    lecture.freeIncome = 1;
    lecture.donation = 20000;
    lecture.taxReduction = kAmountCeilingFen;
    lecture.note = "含交通\n费";
    PayeePayment article;
    article.id = ws + "_x2";
    article.payeeId = student.id;
    article.date = "2025-08-01";
    article.category = NonWageCategory::Authorship;
    article.income = 300000;
    PayeePayment licence = article;
    licence.id = ws + "_x3";
    licence.category = NonWageCategory::Royalty;
    s.payments = {lecture, article, licence};
    return s;
}

std::vector<WorkspaceSnapshot> loadAll(WorkspaceRepository& repo) {
    std::vector<WorkspaceSnapshot> out;
    for (const auto& w : repo.listWorkspaces())
        out.push_back(*repo.loadWorkspace(w.id));
    return out;
}

TEST(PayeesBackup, BothReadingsAndTheRestoreKeepEveryField) {
    HostDatabase source;
    source.repo->saveSnapshot(withPayees(test::makeSnapshot("org_a", "甲", "ws_a", 2025, 2)));
    source.repo->saveSnapshot(test::makeSnapshot("org_a", "甲", "ws_b", 2026, 1)); // none
    source.repo->saveSnapshot(withPayees(test::makeSnapshot("org_c", "丙", "ws_c", 2025, 1)));
    const QByteArray bytes = exportBackupBytes(*source.repo);
    const std::string text = bytes.toStdString();
    EXPECT_NE(text.find(R"(},"payees":[{"id":"ws_a_p1","name":"张\"讲师\"","identity":{)"),
              std::string::npos);
    EXPECT_NE(text.find(R"("category":"authorship","project":"","incomeFen":300000,)"
                        R"("freeIncomeFen":0,"donationFen":0,"taxReductionFen":0,"note":""})"),
              std::string::npos);

    const std::optional<BackupFile> exact = backup_detail::parseExactExport(text);
    ASSERT_TRUE(exact.has_value());
    const BackupFile general = backup_detail::parseGeneral(text);
    EXPECT_EQ(exact->snapshots, general.snapshots);
    EXPECT_EQ(exact->snapshots, loadAll(*source.repo));
    for (const WorkspaceSnapshot& s : exact->snapshots) {
        BackupFile one;
        one.exportedAt = "t";
        one.snapshots = {s};
        EXPECT_EQ(encodeBackup(one).toStdString(),
                  R"({"format":"quorvane-backup","version":1,"exportedAt":"t","snapshots":[)" +
                      dumpJson(snapshotToBackupJson(s)) + "]}");
    }

    HostDatabase target;
    target.repo->saveSnapshot(withPayees(test::makeSnapshot("org_old", "旧", "ws_old", 2020, 1)));
    restoreBackupBytes(*target.repo, bytes);
    EXPECT_EQ(loadAll(*target.repo), loadAll(*source.repo)); // the old unit's payees are gone
}

TEST(PayeesBackup, ABackupWithoutThemRestoresAsBefore) {
    const WorkspaceSnapshot plain = test::makeSnapshot("org_a", "甲", "ws_a", 2025, 2);
    BackupFile file;
    file.exportedAt = "t";
    file.snapshots = {plain};
    const std::string written = encodeBackup(file).toStdString();
    EXPECT_EQ(written.find("payee"), std::string::npos); // the file as it was before them
    EXPECT_EQ(written.find("payments"), std::string::npos);

    // Restored over a database that has payees: the restore replaces everything, so none
    // are left, and both readings agree.
    HostDatabase db;
    db.repo->saveSnapshot(withPayees(test::makeSnapshot("org_a", "甲", "ws_a", 2025, 2)));
    EXPECT_EQ(backup_detail::parseExactExport(written)->snapshots, file.snapshots);
    EXPECT_EQ(backup_detail::parseGeneral(written).snapshots, file.snapshots);
    restoreBackupBytes(*db.repo, bytesOf(written));
    EXPECT_EQ(loadAll(*db.repo), std::vector<WorkspaceSnapshot>{plain});
    test::RawConnection raw(db.path());
    EXPECT_EQ(raw.count("payees"), 0);
    EXPECT_EQ(raw.count("payee_payments"), 0);

    // What an older program does with a newer file: its exact reading declines the extra
    // keys and its general reading passes over members it does not know, as it does here
    // with keys unknown to this one.
    BackupFile newer;
    newer.exportedAt = "t";
    newer.snapshots = {withPayees(plain)};
    std::string renamed = encodeBackup(newer).toStdString();
    for (const std::string key : {"\"payees\":", "\"payments\":"})
        renamed.replace(renamed.find(key), key.size(), "\"later" + key.substr(1));
    EXPECT_FALSE(backup_detail::parseExactExport(renamed).has_value());
    EXPECT_EQ(parseBackup(bytesOf(renamed)).snapshots, std::vector<WorkspaceSnapshot>{plain});
}

TEST(PayeesBackup, FaultySectionsAreRefusedBeforeAnythingChanges) {
    BackupFile file;
    file.exportedAt = "t";
    file.snapshots = {withPayees(test::makeSnapshot("org_a", "甲", "ws_a", 2025, 1)),
                      withPayees(test::makeSnapshot("org_b", "乙", "ws_b", 2025, 1))};
    const Json root = Json::parse(encodeBackup(file).toStdString());
    const struct {
        const char* what;
        std::function<void(Json&)> change;
        std::string refusal;
    } cases[] = {
        {"payees not a list", [](Json& s) { s["payees"] = Json::object(); },
         "快照 #0 收款人列表无效"},
        {"a payee without an id", [](Json& s) { s["payees"][1].erase("id"); },
         "快照 #0 收款人档案无效"},
        {"a payee twice", [](Json& s) { s["payees"][1]["id"] = "ws_a_p1"; },
         "快照 #0 收款人档案无效"},
        {"payments not a list", [](Json& s) { s["payments"] = 3; }, "快照 #0 支付列表无效"},
        {"a payment of nobody", [](Json& s) { s["payments"][0]["payeeId"] = "x"; },
         "快照 #0 支付记录 ws_a_x1 无效"},
        {"an unknown category", [](Json& s) { s["payments"][1]["category"] = "interest"; },
         "快照 #0 支付记录 ws_a_x2 无效"},
        {"a negative amount", [](Json& s) { s["payments"][1]["incomeFen"] = -1; },
         "快照 #0 支付记录 ws_a_x2 无效"},
        {"a part of a fen", [](Json& s) { s["payments"][1]["donationFen"] = 0.5; },
         "快照 #0 支付记录 ws_a_x2 无效"},
        {"above the ceiling",
         [](Json& s) { s["payments"][1]["incomeFen"] = kAmountCeilingFen + 1; },
         "快照 #0 支付记录 ws_a_x2 无效"},
        {"a payment twice", [](Json& s) { s["payments"][2]["id"] = "ws_a_x1"; },
         "快照 #0 支付记录无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json changed = root;
        c.change(changed["snapshots"][0]);
        HostDatabase db;
        db.repo->saveSnapshot(test::makeSnapshot("org_keep", "留", "ws_keep", 2025, 1));
        try {
            restoreBackupBytes(*db.repo, bytesOf(dumpJson(changed)));
            ADD_FAILURE() << "restored";
        } catch (const BackupFormatError& error) {
            EXPECT_EQ(std::string(error.what()), c.refusal);
        }
        EXPECT_EQ(db.repo->listWorkspaces().size(), 1u);
    }

    // Ids are keyed across the database: the same payee or payment in two years is refused.
    Json repeated = root;
    repeated["snapshots"][1]["payees"][0]["id"] = "ws_a_p1";
    repeated["snapshots"][1]["payments"][0]["payeeId"] = "ws_a_p1";
    EXPECT_THROW(
        {
            try {
                parseBackup(bytesOf(dumpJson(repeated)));
            } catch (const BackupFormatError& error) {
                EXPECT_EQ(std::string(error.what()), "收款人 ID 重复：ws_a_p1");
                throw;
            }
        },
        BackupFormatError);
    repeated = root;
    repeated["snapshots"][1]["payments"][2]["id"] = "ws_a_x3";
    EXPECT_FALSE(backup_detail::parseExactExport(dumpJson(repeated)).has_value());
    try {
        parseBackup(bytesOf(dumpJson(repeated)));
        ADD_FAILURE() << "read";
    } catch (const BackupFormatError& error) {
        EXPECT_EQ(std::string(error.what()), "支付 ID 重复：ws_a_x3");
    }
}

TEST(PayeesBackup, PayeeNamesAreCleanedLikeEmployeeNames) {
    BackupFile file;
    file.exportedAt = "t";
    file.snapshots = {withPayees(test::makeSnapshot("org_a", "甲", "ws_a", 2025, 1))};
    file.snapshots[0].payees[0].name = " 张\u200b三\n";
    file.snapshots[0].payees[1].name = "";
    HostDatabase db;
    const RestoreOutcome outcome = restoreBackupBytes(*db.repo, encodeBackup(file));
    EXPECT_EQ(outcome.cleanedNames, 2u);
    const WorkspaceSnapshot restored = *db.repo->loadWorkspace("ws_a");
    EXPECT_EQ(restored.payees[0].name, "张三");
    EXPECT_EQ(restored.payees[1].name, "新收款人");
}

} // namespace
} // namespace qv
