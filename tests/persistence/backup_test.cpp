/*
 * Exercises the backup format from end to end: snapshots in a database are encoded as one line of
 * JSON, read back, checked and written into another database. Reading has two roads, an exact one
 * that returns nothing for any text not laid out as an export, and a general one that accepts
 * other layouts and throws with a reason when it refuses. Where both can read a text they must
 * agree. The restore tests compare raw table dumps from before and after, and look at the copy
 * kept beside the database under a name ending in .before-restore. A restore replaces all the
 * data, and a failed one must leave it as it was.
 */
#include "test_support.h"

#include "domain/json_text.h"
#include "persistence/backup.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

using test::HostDatabase;
using test::RawConnection;

// The size is passed along because a text may hold null bytes, at which a constructor taking a
// plain C string would stop.
QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps the order of listWorkspaces, so comparing two results compares their order as well. The
// dereference relies on every listed id being loadable.
std::vector<WorkspaceSnapshot> loadAll(WorkspaceRepository& repo) {
    std::vector<WorkspaceSnapshot> out;
    for (const auto& w : repo.listWorkspaces())
        out.push_back(*repo.loadWorkspace(w.id));
    return out;
}

// Two units, three years, a layout with a viewport and one without.
void fillSeveralUnits(WorkspaceRepository& repo) {
    WorkspaceSnapshot a1 = test::makeSnapshot("org_a", "甲公司", "ws_a1", 2024, 3);
    WorkspaceSnapshot a2 = test::makeSnapshot("org_a", "甲公司", "ws_a2", 2025, 2);
    WorkspaceSnapshot b1 = test::makeSnapshot("org_b", "Beta", "ws_b1", 2025, 1);
    a2.employees[0].isFirstTime = true;
    a2.employees[0].rule60k = true;
    a2.employees[1].leaveDate = "2025-04-30";
    // The quote inside the number makes the encoder escape it.
    a2.employees[1].identity.employeeNumber = "A\"02";
    a2.employees[1].identity.documentNumber = "11010519491231002X";
    a2.employees[1].identity.gender = "女";
    a2.employees[1].identity.birthDate = "1949-12-31";
    // As a double this sum is not 0.3 but 0.30000000000000004, so the amount survives the trip
    // only if the text carries all seventeen significant digits.
    a2.bonusRecords[a2.employees[1].id] = 0.1 + 0.2;
    b1.boardLayout.viewport.reset();
    b1.boardLayout.nodes[0].data["employeeId"] = "x";
    for (const auto& s : {a1, a2, b1})
        repo.saveSnapshot(s);
}

TEST(Backup, RoundTripOfSeveralUnitsIntoAnotherDatabase) {
    HostDatabase source;
    fillSeveralUnits(*source.repo);
    const QByteArray bytes = exportBackupBytes(*source.repo);

    const std::string text = bytes.toStdString();
    // With 0 as its second argument rfind tries that one position, which makes this a test for the
    // prefix. The format and version have to come first, in this order.
    EXPECT_EQ(text.rfind("{\"format\":\"quorvane-backup\",\"version\":1,\"exportedAt\":\"", 0), 0u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\"year\":2025}"), std::string::npos);
    EXPECT_NE(text.find("0.30000000000000004"), std::string::npos);
    EXPECT_EQ(text.find(".0,"), std::string::npos); // whole numbers carry no decimal point

    HostDatabase target;
    // The target starts with a unit that the backup does not contain, so the comparisons below
    // would fail if restoring merged instead of replaced.
    target.repo->saveSnapshot(test::makeSnapshot("org_old", "旧", "ws_old", 2020, 2));
    const BackupFile applied = restoreBackupBytes(*target.repo, bytes).backup;
    EXPECT_EQ(applied.snapshots.size(), 3u);
    EXPECT_EQ(target.repo->listWorkspaces(), source.repo->listWorkspaces());
    EXPECT_EQ(loadAll(*target.repo), loadAll(*source.repo)); // the old unit is gone

    RawConnection a(source.path());
    RawConnection b(target.path());
    // Raw connections read the tables directly, which also catches differences in stored rows that
    // loading through the repository might hide.
    EXPECT_EQ(test::dumpAllTables(b), test::dumpAllTables(a));
}

TEST(Backup, TheWrittenTextIsTheJsonFormOfEachSnapshot) {
    HostDatabase db;
    fillSeveralUnits(*db.repo);
    // This snapshot is encoded from memory without being saved. Its name holds a quote, a
    // backslash, a line break and a control character, which JSON requires to be escaped.
    WorkspaceSnapshot odd = test::makeSnapshot("org_c", "名\"字\\\n\x01", "ws_c", 2025, 1);
    odd.monthlyRecords["stray"] = emptyYear(); // entries beyond the roster
    odd.bonusRecords["stray_bonus"] = 3;
    std::vector<WorkspaceSnapshot> snapshots = loadAll(*db.repo);
    snapshots.push_back(odd);
    for (const WorkspaceSnapshot& s : snapshots) {
        BackupFile one;
        one.exportedAt = "t";
        one.snapshots = {s};
        // The encoder's text must match, byte for byte, the JSON tree of the snapshot dumped by
        // dumpJson. Holding one snapshot per file lets the expected text be built by wrapping that
        // dump in a fixed head and the closing "]}".
        EXPECT_EQ(encodeBackup(one).toStdString(),
                  R"({"format":"quorvane-backup","version":1,"exportedAt":"t","snapshots":[)" +
                      dumpJson(snapshotToBackupJson(s)) + "]}");
    }
}

// What this program exports is read without a JSON tree; the general reading must agree.
TEST(Backup, ExactAndGeneralReadingsAgreeOnEveryExport) {
    HostDatabase empty;
    HostDatabase several;
    fillSeveralUnits(*several.repo);
    WorkspaceSnapshot odd = test::makeSnapshot("org_c", "名\"字\\\n\x01\u3000", "ws_c", 2025, 2);
    odd.employees[0].name = "\t\"引号\"";
    odd.employees[1].hireDate.reset();
    // Brackets and escaped quotes inside a string would mislead a reader that looked for the end
    // of the card data by counting brackets without tracking strings.
    odd.boardLayout.nodes[2].data["note"] = "a \"quoted\" } ] text";
    several.repo->saveSnapshot(odd);

    for (HostDatabase* db : {&empty, &several}) {
        const std::string text = exportBackupBytes(*db->repo).toStdString();
        const std::optional<BackupFile> exact = backup_detail::parseExactExport(text);
        ASSERT_TRUE(exact.has_value());
        const BackupFile general = backup_detail::parseGeneral(text);
        EXPECT_EQ(exact->exportedAt, general.exportedAt);
        EXPECT_EQ(exact->snapshots, general.snapshots);
        // Agreement between the two readings would not reveal a mistake they share, so the result
        // is also compared with what the database holds.
        EXPECT_EQ(exact->snapshots, loadAll(*db->repo));
    }
}

TEST(Backup, TheExactReadingDeclinesAnyOtherLayout) {
    HostDatabase db;
    fillSeveralUnits(*db.repo);
    const std::string exported = exportBackupBytes(*db.repo).toStdString();
    const Json root = Json::parse(exported);
    // Each call edits its own copy of the parsed export, so the changes do not add up from one
    // variant to the next.
    auto changed = [&](const std::function<void(Json&)>& change) {
        Json copy = root;
        change(copy);
        return dumpJson(copy);
    };
    const std::vector<std::pair<const char*, std::string>> variants{
        {"indented", root.dump(1)},
        {"trailing blank", exported + "\n"},
        {"version 1.0",
         [&] {
             std::string t = exported;
             // The 12 is the length of the replaced piece: nine characters for the quoted key,
             // then the colon, the digit and the comma.
             t.replace(t.find("\"version\":1,"), 12, "\"version\":1.0,");
             return t;
         }()},
        {"members reordered", changed([](Json& r) {
             Json s = r["snapshots"][0];
             // Member order carries no meaning in JSON, so this is the same content, but the text
             // no longer follows the exported sequence. The general road has to take it.
             r["snapshots"][0] =
                 Json{{"workspace", s["workspace"]},       {"organization", s["organization"]},
                      {"employees", s["employees"]},       {"monthlyRecords", s["monthlyRecords"]},
                      {"bonusRecords", s["bonusRecords"]}, {"boardLayout", s["boardLayout"]}};
         })},
        {"older record shape", changed([](Json& r) {
             Json& s = r["snapshots"][0];
             const std::string id = s["employees"][0]["id"];
             // Index 3 is April, as months count from zero. The record gives one flat deduction
             // where current exports write another shape, so it is still readable but not an exact
             // export.
             s["monthlyRecords"][id][3] = Json{{"salary", 5000}, {"socialDeduct", 100}};
         })},
        {"stray entry of another shape",
         changed([](Json& r) { r["snapshots"][0]["monthlyRecords"]["x"] = Json::array({1}); })},
        {"flag as number",
         changed([](Json& r) { r["snapshots"][0]["employees"][0]["isFirstTime"] = 1; })},
        {"60000 flag written as off",
         changed([](Json& r) { r["snapshots"][0]["employees"][0]["rule60k"] = false; })},
    };
    for (const auto& [what, text] : variants) {
        // Declining is not refusing. An empty result tells parseBackup to fall back to the general
        // road, so the texts here must still parse, and to the same snapshots.
        EXPECT_FALSE(backup_detail::parseExactExport(text).has_value()) << what;
        const BackupFile parsed = parseBackup(bytesOf(text));
        EXPECT_EQ(parsed.snapshots, backup_detail::parseGeneral(text).snapshots) << what;
    }
}

// The 60000 flag is written only for the employees who have it, so a backup in which nobody
// has it is the file the format always was, and a reader that does not know the key skips
// it (as every reader skips an unknown key) and restores the rest.
TEST(Backup, The60000FlagIsAnOptionalFieldInBothDirections) {
    WorkspaceSnapshot s = test::makeSnapshot("org_a", "甲", "ws_a", 2026, 2);
    s.employees[1].rule60k = true;
    HostDatabase source;
    source.repo->saveSnapshot(s);
    const std::string written = exportBackupBytes(*source.repo).toStdString();
    const std::string key = ",\"rule60k\":true";
    // Equal first and last positions mean the key occurs once, for the one employee who has the
    // flag. Both would also be equal if the key were absent, which the next assertion rules out.
    ASSERT_EQ(written.find(key), written.rfind(key));
    // Pins the place of the key: directly after isFirstTime and, here, at the end of the last
    // employee, just before the monthly records.
    ASSERT_NE(written.find("\"isFirstTime\":false" + key + "}],\"monthlyRecords\""),
              std::string::npos);

    auto replaced = [&](const std::string& by) {
        std::string t = written;
        // The key text includes its leading comma, so replacing it with nothing still leaves valid
        // JSON.
        return t.replace(t.find(key), key.size(), by);
    };
    const struct {
        const char* what;
        std::string text;
        bool flag;
    } cases[] = {
        {"as written now", written, true},
        {"as written before the flag existed", replaced(""), false},
        {"under a key the reader does not know", replaced(",\"rule60kNext\":true"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostDatabase target;
        restoreBackupBytes(*target.repo, bytesOf(c.text));
        // The flag is the one difference allowed. Comparing whole snapshots shows that a missing
        // or unknown key disturbs nothing else.
        WorkspaceSnapshot expected = s;
        expected.employees[1].rule60k = c.flag;
        EXPECT_EQ(*target.repo->loadWorkspace("ws_a"), expected);
    }

    s.employees[1].rule60k = false;
    BackupFile none;
    none.exportedAt = "t";
    none.snapshots = {s};
    // A flag that is off must leave no trace, not even a false value, because the exact road
    // declines a text in which it is written as false.
    EXPECT_EQ(encodeBackup(none).toStdString().find("rule60k"), std::string::npos);
}

// Identities likewise: an object only for employees with something entered, so a backup
// without any is the file it always was; an older program's exact reading declines the new
// key and its general reading passes over it, restoring everything else.
TEST(Backup, TheIdentityIsAnOptionalFieldInBothDirections) {
    WorkspaceSnapshot s = test::makeSnapshot("org_a", "甲", "ws_a", 2026, 3);
    // A reference into the snapshot, so the assignments below fill in the second employee. The
    // first one is left without an identity to show that the object is omitted there.
    EmployeeIdentity& id = s.employees[1].identity;
    id.employeeNumber = "A001";
    id.documentType = "外国护照";
    id.documentNumber = "E1234567";
    id.nationality = "美国";
    id.gender = "男";
    id.birthDate = "1962-03-07";
    id.mobile = "+1 555 0100";
    id.employmentType = "其他";
    // The third employee has both optional fields, which fixes their order in the text: the flag
    // first, then the identity.
    s.employees[2].rule60k = true;
    s.employees[2].identity.documentNumber = "11010519491231002X";
    s.employees[2].identity.gender = "女";
    s.employees[2].identity.birthDate = "1949-12-31";
    HostDatabase source;
    source.repo->saveSnapshot(s);
    const std::string written = exportBackupBytes(*source.repo).toStdString();
    // The full text of the second employee's identity, with the members in the order they are
    // written. It starts with a comma so that it can be cut out or swapped as one piece.
    const std::string object =
        ",\"identity\":{\"employeeNumber\":\"A001\",\"documentType\":\"外国护照\","
        "\"documentNumber\":\"E1234567\",\"nationality\":\"美国\",\"gender\":\"男\","
        "\"birthDate\":\"1962-03-07\",\"mobile\":\"+1 555 0100\",\"employmentType\":\"其他\"}";
    ASSERT_NE(written.find("\"isFirstTime\":false" + object + "}"), std::string::npos);
    ASSERT_NE(written.find(",\"rule60k\":true,\"identity\":{"), std::string::npos);
    const std::optional<BackupFile> exact = backup_detail::parseExactExport(written);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->snapshots, backup_detail::parseGeneral(written).snapshots);
    EXPECT_EQ(exact->snapshots, std::vector<WorkspaceSnapshot>{s});

    auto replaced = [&](const std::string& by) {
        std::string t = written;
        return t.replace(t.find(object), object.size(), by);
    };
    // The replacement holds a known member name inside an unknown object. A reader that searched
    // for documentNumber without regard to nesting would pick it up and fail the comparison.
    const std::string unknown = ",\"identityNext\":{\"documentNumber\":\"E1234567\"}";
    const struct {
        const char* what;
        std::string text;
        bool identity;
    } cases[] = {
        {"as written now", written, true},
        {"as written before identities existed", replaced(""), false},
        {"under a key the reader does not know", replaced(unknown), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostDatabase target;
        restoreBackupBytes(*target.repo, bytesOf(c.text));
        WorkspaceSnapshot expected = s;
        if (!c.identity)
            expected.employees[1].identity = {};
        EXPECT_EQ(*target.repo->loadWorkspace("ws_a"), expected);
    }
    // Restoring this text above worked through the general road, since the exact one has no place
    // for a key it does not know.
    EXPECT_FALSE(backup_detail::parseExactExport(replaced(unknown)).has_value());

    // A member that is no text keeps that field's default, the others stand.
    Json root = Json::parse(written);
    root["snapshots"][0]["employees"][1]["identity"]["nationality"] = 5;
    root["snapshots"][0]["employees"][1]["identity"].erase("mobile");
    WorkspaceSnapshot lenient = s;
    // The defaults differ by field: a nationality that is not text becomes 中国, while a mobile that
    // is absent becomes empty.
    lenient.employees[1].identity.nationality = "中国";
    lenient.employees[1].identity.mobile.clear();
    EXPECT_EQ(parseBackup(bytesOf(dumpJson(root))).snapshots,
              std::vector<WorkspaceSnapshot>{lenient});

    BackupFile none;
    none.exportedAt = "t";
    none.snapshots = {test::makeSnapshot("org_a", "甲", "ws_a", 2026, 2)};
    EXPECT_EQ(encodeBackup(none).toStdString().find("identity"), std::string::npos);
}

TEST(Backup, SnapshotsAreListedInNavigationOrder) {
    HostDatabase db;
    fillSeveralUnits(*db.repo);
    const BackupFile backup = buildBackup(*db.repo);
    std::vector<std::string> ids;
    for (const WorkspaceSnapshot& s : backup.snapshots)
        ids.push_back(s.workspace.id);
    // The snapshots were saved as a1, a2, b1 but come out with Beta ahead of 甲公司, and within 甲公司
    // the year 2025 ahead of 2024.
    EXPECT_EQ(ids, (std::vector<std::string>{"ws_b1", "ws_a2", "ws_a1"}));
}

TEST(Backup, AnEmptyDatabaseExportsAnEmptyListAndRestoringItEmptiesTheDatabase) {
    HostDatabase empty;
    const QByteArray bytes = exportBackupBytes(*empty.repo);
    const Json root = Json::parse(bytes.toStdString());
    EXPECT_EQ(root["snapshots"], Json::array());
    EXPECT_TRUE(root["exportedAt"].is_string());

    HostDatabase full;
    // Filling the target first gives the restore something to delete. Restoring an empty list is a
    // valid request to clear the data and must not be taken for a missing backup.
    fillSeveralUnits(*full.repo);
    restoreBackupBytes(*full.repo, bytes);
    RawConnection raw(full.path());
    EXPECT_TRUE(test::dumpAllTables(raw).empty());
}

// A valid document of two snapshots that each check below damages in one place.
Json validDocument() {
    // The damage cases rely on the ids made here: ws_a has the employees ws_a_emp0 and ws_a_emp1,
    // and ws_b has ws_b_emp0. Both snapshots belong to one unit, so their years must differ for
    // the document to be restorable.
    WorkspaceSnapshot a = test::makeSnapshot("org_a", "甲", "ws_a", 2025, 2);
    WorkspaceSnapshot b = test::makeSnapshot("org_a", "甲", "ws_b", 2026, 1);
    Json root = Json::object();
    root["format"] = "quorvane-backup";
    root["version"] = 1;
    root["exportedAt"] = "2025-01-31T08:15:30.123Z";
    root["snapshots"] = Json::array({snapshotToBackupJson(a), snapshotToBackupJson(b)});
    return root;
}

// An export in exactly the layout this program writes, whose first board card carries data
// nested `depth` lists deep.
std::string deepLayoutExport(std::size_t depth) {
    BackupFile backup;
    backup.exportedAt = "2025-01-31T08:15:30.123Z";
    backup.snapshots = {test::makeSnapshot("org_a", "甲", "ws_a", 2025, 1)};
    std::string text = encodeBackup(backup).toStdString();
    const std::string data = "\"data\":{";
    const std::size_t at = text.find(data) + data.size();
    // Inserted as text, so the rest keeps its exported layout and no tree of that depth has to be
    // built. A depth of 2 gives "deep":[[]], and a comma follows unless the data object was empty,
    // in which case the next character is its closing brace.
    text.insert(at, "\"deep\":" + std::string(depth, '[') + std::string(depth, ']') +
                        (text[at] == '}' ? "" : ","));
    return text;
}

// The bytes come from a function, so an input is built when its turn comes and the very large ones
// are not all held at once. The message is compared in full, not as a fragment.
struct Refusal {
    const char* what;
    std::function<std::string()> bytes;
    std::string message;
};

// Starts from a new valid document on every call, so the one change made is the sole reason for a
// refusal.
std::string damaged(const std::function<void(Json&)>& change) {
    Json root = validDocument();
    change(root);
    return dumpJson(root);
}

// Returns a reference into the document, so assigning through it edits root itself. The reference
// is good for as long as root lives and the list is not rebuilt.
Json& firstSnapshot(Json& root) {
    return root["snapshots"][0];
}
// The index operator would add a null entry for an id that is not there, so this depends on
// validDocument naming its first employee ws_a_emp0.
Json& firstEmployeeMonths(Json& root) {
    return firstSnapshot(root)["monthlyRecords"]["ws_a_emp0"];
}

const std::vector<Refusal>& refusals() {
    // The cases go from the outside in: length, UTF-8, JSON syntax, root, format, version, and
    // then the parts of a snapshot. Inputs meant for a later check have to pass the earlier ones,
    // which is why the null root is padded with blanks: the bare word might be turned away for its
    // length. A list as root gets past the root check and is refused for lacking the format.
    static const std::vector<Refusal> cases{
        {"five bytes", [] { return std::string("{\"a\":"); }, "备份文件为空或过短"},
        {"nothing", [] { return std::string(); }, "备份文件为空或过短"},
        {"overlong slash", [] { return std::string("{\"format\":\"\xC0\xAF\"}"); },
         "备份文件不是有效的 UTF-8 文本"},
        {"surrogate", [] { return std::string("{\"format\":\"\xED\xA0\x80\"}"); },
         "备份文件不是有效的 UTF-8 文本"},
        {"cut sequence", [] { return std::string("{\"format\":\"\xE5\xA4\"}"); },
         "备份文件不是有效的 UTF-8 文本"},
        {"latin-1", [] { return std::string("{\"name\":\"caf\xE9\"}"); },
         "备份文件不是有效的 UTF-8 文本"},
        {"not json", [] { return std::string("this is not json"); }, "备份文件不是有效的 JSON"},
        {"two marks", [] { return std::string("\xEF\xBB\xBF\xEF\xBB\xBF{\"format\":1}"); },
         "备份文件不是有效的 JSON"},
        {"cut off", [] { return dumpJson(validDocument()).substr(0, 200); },
         "备份文件不是有效的 JSON"},
        {"null root", [] { return std::string("null    "); }, "备份根对象无效"},
        {"number root", [] { return std::string("12345678"); }, "备份根对象无效"},
        {"text root", [] { return std::string("\"quorvane-backup\""); }, "备份根对象无效"},
        {"list root", [] { return std::string("[1, 2, 3, 4]"); }, "不是 Quorvane 备份格式"},
        {"other format", [] { return damaged([](Json& r) { r["format"] = "Quorvane-Backup"; }); },
         "不是 Quorvane 备份格式"},
        {"version text", [] { return damaged([](Json& r) { r["version"] = "1"; }); },
         "不支持的备份版本：1"},
        {"no version", [] { return damaged([](Json& r) { r.erase("version"); }); },
         "不支持的备份版本：undefined"},
        {"null version", [] { return damaged([](Json& r) { r["version"] = nullptr; }); },
         "不支持的备份版本：null"},
        {"version 2", [] { return damaged([](Json& r) { r["version"] = 2; }); },
         "不支持的备份版本：2"},
        {"version 1.5", [] { return damaged([](Json& r) { r["version"] = 1.5; }); },
         "不支持的备份版本：1.5"},
        {"no snapshots", [] { return damaged([](Json& r) { r.erase("snapshots"); }); },
         "备份缺少 snapshots 数组"},
        {"snapshots object",
         [] { return damaged([](Json& r) { r["snapshots"] = Json::object(); }); },
         "备份缺少 snapshots 数组"},
        {"snapshot number", [] { return damaged([](Json& r) { firstSnapshot(r) = 5; }); },
         "快照 #0 无效"},
        {"snapshot null", [] { return damaged([](Json& r) { firstSnapshot(r) = nullptr; }); },
         "快照 #0 无效"},
        {"no organization",
         [] { return damaged([](Json& r) { firstSnapshot(r).erase("organization"); }); },
         "快照 #0 缺少 organization"},
        {"null organization",
         [] { return damaged([](Json& r) { firstSnapshot(r)["organization"] = nullptr; }); },
         "快照 #0 缺少 organization"},
        {"no workspace",
         [] { return damaged([](Json& r) { firstSnapshot(r).erase("workspace"); }); },
         "快照 #0 缺少 workspace"},
        {"year as text",
         [] { return damaged([](Json& r) { firstSnapshot(r)["workspace"]["year"] = "2025"; }); },
         "快照 #0 workspace 字段不完整"},
        {"workspace id number",
         [] { return damaged([](Json& r) { firstSnapshot(r)["workspace"]["id"] = 7; }); },
         "快照 #0 workspace 字段不完整"},
        {"employees object",
         [] { return damaged([](Json& r) { firstSnapshot(r)["employees"] = Json::object(); }); },
         "快照 #0 缺少 employees"},
        {"no monthly records",
         [] { return damaged([](Json& r) { firstSnapshot(r).erase("monthlyRecords"); }); },
         "快照 #0 缺少 monthlyRecords"},
        {"bonus records number",
         [] { return damaged([](Json& r) { firstSnapshot(r)["bonusRecords"] = 5; }); },
         "快照 #0 缺少 bonusRecords"},
        {"null layout",
         [] { return damaged([](Json& r) { firstSnapshot(r)["boardLayout"] = nullptr; }); },
         "快照 #0 缺少 boardLayout"},
        {"employee text",
         [] { return damaged([](Json& r) { firstSnapshot(r)["employees"][1] = "x"; }); },
         "快照 #0 员工档案无效"},
        {"empty employee id",
         [] { return damaged([](Json& r) { firstSnapshot(r)["employees"][0]["id"] = ""; }); },
         "快照 #0 员工编号或工作区不匹配"},
        {"employee of another workspace",
         [] {
             // The id ws_b does exist in the document, so the check has to compare an employee
             // with the workspace of its own snapshot and not merely look for a known id.
             return damaged(
                 [](Json& r) { firstSnapshot(r)["employees"][1]["workspaceId"] = "ws_b"; });
         },
         "快照 #0 员工编号或工作区不匹配"},
        {"same employee twice",
         [] {
             return damaged([](Json& r) { firstSnapshot(r)["employees"][1]["id"] = "ws_a_emp0"; });
         },
         "快照 #0 员工编号或工作区不匹配"},
        {"eleven months", [] { return damaged([](Json& r) { firstEmployeeMonths(r).erase(11); }); },
         "快照 #0 员工 ws_a_emp0 的十二个月工资记录不完整"},
        {"salary as text",
         [] { return damaged([](Json& r) { firstEmployeeMonths(r)[4]["salary"] = "12"; }); },
         "快照 #0 员工 ws_a_emp0 的十二个月工资记录不完整"},
        {"month null", [] { return damaged([](Json& r) { firstEmployeeMonths(r)[0] = nullptr; }); },
         "快照 #0 员工 ws_a_emp0 的十二个月工资记录不完整"},
        {"no months",
         [] {
             return damaged([](Json& r) { firstSnapshot(r)["monthlyRecords"].erase("ws_a_emp1"); });
         },
         "快照 #0 员工 ws_a_emp1 的十二个月工资记录不完整"},
        {"bonus as text",
         [] {
             return damaged([](Json& r) { firstSnapshot(r)["bonusRecords"]["ws_a_emp1"] = "5"; });
         },
         "快照 #0 员工 ws_a_emp1 的奖金记录无效"},
        {"second snapshot",
         [] {
             // The first snapshot stays intact, which shows that checking goes on beyond it. The
             // number in the message counts from zero, so the second one is #1.
             return damaged([](Json& r) { r["snapshots"][1]["bonusRecords"] = Json::object(); });
         },
         "快照 #1 员工 ws_b_emp0 的奖金记录无效"},
        // One id in two years would write the second year's records over the first year's
        // person: employee rows are keyed by id across the whole database.
        {"same employee id in two snapshots",
         [] {
             return damaged([](Json& r) {
                 Json& b = r["snapshots"][1];
                 b["employees"][0]["id"] = "ws_a_emp1";
                 // The months and the bonus are stored under the new id as well. The second
                 // snapshot is then complete in itself, and the repeated id can be found only by
                 // comparing across snapshots.
                 b["monthlyRecords"]["ws_a_emp1"] = b["monthlyRecords"]["ws_b_emp0"];
                 b["bonusRecords"]["ws_a_emp1"] = 1;
             });
         },
         "员工 ID 重复：ws_a_emp1"},
        // A second snapshot of the same workspace id would take over the first one's row and
        // delete its roster.
        {"same workspace id in two snapshots",
         [] {
             return damaged([](Json& r) {
                 Json& b = r["snapshots"][1];
                 b["workspace"]["id"] = "ws_a";
                 // Changed together with the workspace id. Otherwise the employee would no longer
                 // match its workspace, and that refusal would come first.
                 b["employees"][0]["workspaceId"] = "ws_a";
             });
         },
         "工作区 ID 重复：ws_a"},
        // Valid JSON, but nested far deeper than any backup: reading it must not exhaust the
        // storage thread's stack.
        {"deep version",
         [] {
             const std::size_t depth = 100000;
             // The format member is correct here, yet the expected message is the one for a
             // foreign format: nesting of this depth is turned away before the version is
             // considered.
             return "{\"format\":\"quorvane-backup\",\"version\":" + std::string(depth, '[') +
                    std::string(depth, ']') + ",\"snapshots\":[]}";
         },
         "不是 Quorvane 备份格式"},
        {"deep layout data", [] { return deepLayoutExport(100000); }, "不是 Quorvane 备份格式"},
    };
    return cases;
}

TEST(Backup, EveryRefusalNamesItsReasonAndChangesNothing) {
    HostDatabase db;
    fillSeveralUnits(*db.repo);
    RawConnection raw(db.path());
    // One dump taken before all the cases is enough, since none of them may change anything. A
    // change made by any case would still show in the comparison after the loop.
    const auto before = test::dumpAllTables(raw);

    for (const Refusal& c : refusals()) {
        try {
            restoreBackupBytes(*db.repo, bytesOf(c.bytes()));
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const BackupFormatError& error) {
            // An exception of another type is not caught here and fails the test, so a damaged
            // file has to be reported as a format error.
            EXPECT_EQ(error.what(), c.message) << c.what;
        }
    }
    EXPECT_EQ(test::dumpAllTables(raw), before);
}

// The checks above go through the general road; a file in the exported layout must not slip
// past them on the exact road.
TEST(Backup, TheExactRoadLeavesRepeatedIdsAndDeepNestingToTheChecks) {
    WorkspaceSnapshot a = test::makeSnapshot("org_a", "甲", "ws_a", 2024, 2);
    WorkspaceSnapshot b = test::makeSnapshot("org_a", "甲", "ws_b", 2025, 1);
    const Employee moved = a.employees[1];
    b.employees[0].id = moved.id;
    // Months and bonus move to the borrowed id too, which leaves the second snapshot consistent on
    // its own and the repetition across the two as the one fault.
    b.monthlyRecords = {{moved.id, a.monthlyRecords.at(moved.id)}};
    b.bonusRecords = {{moved.id, 1.0}};
    WorkspaceSnapshot sameWorkspace = test::makeSnapshot("org_a", "甲", "ws_a", 2026, 1);

    const std::vector<std::pair<std::vector<WorkspaceSnapshot>, std::string>> cases{
        {{a, b}, "员工 ID 重复：" + moved.id},
        {{a, sameWorkspace}, "工作区 ID 重复：ws_a"},
    };
    for (const auto& [snapshots, message] : cases) {
        BackupFile backup;
        backup.exportedAt = "t";
        backup.snapshots = snapshots;
        const std::string text = encodeBackup(backup).toStdString();
        // The exact road gives up without a reason. The general road then reads the same text and
        // supplies the message that is checked below.
        EXPECT_FALSE(backup_detail::parseExactExport(text).has_value()) << message;
        try {
            parseBackup(bytesOf(text));
            ADD_FAILURE() << message << ": accepted";
        } catch (const BackupFormatError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }

    const std::string deep = deepLayoutExport(100000);
    EXPECT_FALSE(backup_detail::parseExactExport(deep).has_value());
    // The call has to end in an exception and not in an exhausted stack, although the general road
    // is entered directly here.
    EXPECT_THROW(backup_detail::parseGeneral(deep), BackupFormatError);

    // Card data a few levels deep is still a backup, and both roads read it alike.
    const std::string nested = deepLayoutExport(8);
    const std::optional<BackupFile> exact = backup_detail::parseExactExport(nested);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->snapshots, backup_detail::parseGeneral(nested).snapshots);
}

TEST(Backup, AcceptsWhatTheChecksAllow) {
    const std::vector<std::pair<const char*, std::function<std::string()>>> accepted{
        {"byte-order mark", [] { return "\xEF\xBB\xBF" + dumpJson(validDocument()); }},
        {"version 1.0",
         [] {
             std::string t = dumpJson(validDocument());
             // JSON has a single number type, so 1.0 is the same version as 1. The exact road
             // declines this spelling, but the file is still accepted.
             t.replace(t.find("\"version\":1,"), 12, "\"version\":1.0,");
             return t;
         }},
        {"indented", [] { return validDocument().dump(2); }},
        {"no exportedAt", [] { return damaged([](Json& r) { r.erase("exportedAt"); }); }},
    };
    for (const auto& [what, bytes] : accepted) {
        BackupFile parsed;
        EXPECT_NO_THROW(parsed = parseBackup(bytesOf(bytes()))) << what;
        EXPECT_EQ(parsed.snapshots.size(), 2u) << what;
        // This also holds for the document whose exportedAt was removed: the reader has to supply
        // some text of its own in place of the missing one.
        EXPECT_FALSE(parsed.exportedAt.empty()) << what;
    }
}

TEST(Backup, RecordsAndFlagsAreReadLenientlyOnRestore) {
    Json root = validDocument();
    Json& s = firstSnapshot(root);
    // Flags are read by truthiness and not by type: the text "yes" and the number 1 count as set,
    // and 0 counts as not set.
    s["employees"][0]["isFirstTime"] = "yes";
    s["employees"][1]["isFirstTime"] = 0;
    s["employees"][0]["rule60k"] = 1;
    s["employees"][1]["hireDate"] = nullptr;
    s["monthlyRecords"]["ws_a_emp0"][2] = Json{{"salary", 5000}, {"socialDeduct", 100}};
    s["boardLayout"].erase("viewport");

    HostDatabase db;
    restoreBackupBytes(*db.repo, bytesOf(dumpJson(root)));
    const auto loaded = db.repo->loadWorkspace("ws_a");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->employees[0].isFirstTime);
    EXPECT_FALSE(loaded->employees[1].isFirstTime);
    EXPECT_TRUE(loaded->employees[0].rule60k);
    EXPECT_FALSE(loaded->employees[1].rule60k);
    EXPECT_FALSE(loaded->employees[1].hireDate.has_value());
    MonthlyRecord flat;
    flat.salary = 5000;
    // The older month shape has one social deduction for everything. Its 100 ends up under
    // housingFund, and the other fields keep their defaults, as comparing the whole record shows.
    flat.social.housingFund = 100;
    EXPECT_EQ(loaded->monthlyRecords.at("ws_a_emp0")[2], flat);
    EXPECT_FALSE(loaded->boardLayout.viewport.has_value());
}

TEST(Backup, ARestoreThatFailsHalfWayLeavesTheDatabaseAsItWas) {
    // These documents are well formed as backups but cannot be stored. The faults sit in the
    // second snapshot, so a restore without a common transaction could leave the first one behind.
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> failures{
        // Written after the deletes and the first snapshot: the foreign key refuses it.
        {"unknown unit", [](Json& r) { r["snapshots"][1]["workspace"]["orgId"] = "org_nowhere"; }},
        // Both years are 2025 for one unit: the second write breaks the unique pair.
        {"same year twice", [](Json& r) { r["snapshots"][1]["workspace"]["year"] = 2025; }},
        {"unit without creation time",
         [](Json& r) { r["snapshots"][1]["organization"].erase("createdAt"); }},
        {"employee without name",
         [](Json& r) { r["snapshots"][1]["employees"][0]["name"] = nullptr; }},
        {"year with a fraction", [](Json& r) { r["snapshots"][1]["workspace"]["year"] = 2026.5; }},
    };

    HostDatabase db;
    fillSeveralUnits(*db.repo);
    RawConnection raw(db.path());
    const auto before = test::dumpAllTables(raw);
    const QString copyPath = db.path() + QStringLiteral(".before-restore");
    for (const auto& [what, change] : failures) {
        Json root = validDocument();
        change(root);
        const QByteArray bytes = bytesOf(dumpJson(root));
        // Confirms that both snapshots pass the format checks, so the failure that follows must
        // come from a later step.
        for (std::size_t i = 0; i < root["snapshots"].size(); ++i)
            EXPECT_NO_THROW(validateBackupSnapshot(root["snapshots"][i], i)) << what;
        try {
            restoreBackupBytes(*db.repo, bytes);
            ADD_FAILURE() << what << ": restored";
        } catch (const BackupFormatError& error) {
            // A format error would mean that the document was turned away before the database was
            // touched, and the case would then say nothing about undoing a restore that had begun.
            ADD_FAILURE() << what << ": reported as a format error: " << error.what();
        } catch (const std::exception& error) {
            SUCCEED() << error.what();
        }
        EXPECT_EQ(test::dumpAllTables(raw), before) << what;
        RawConnection copy(copyPath);
        // The copy is made before the first change and stays when the restore fails. Its content
        // is the same in each round because the data never changes.
        EXPECT_EQ(test::dumpAllTables(copy), before) << what;
    }
}

TEST(Restore, KeepsACopyOfTheDataAsItWasAndReplacesItAtTheNextRestore) {
    HostDatabase db;
    fillSeveralUnits(*db.repo);
    RawConnection raw(db.path());
    const auto original = test::dumpAllTables(raw);
    const QByteArray first = bytesOf(dumpJson(validDocument()));

    const RestoreOutcome restored = restoreBackupBytes(*db.repo, first);
    const QString copyPath = db.path() + QStringLiteral(".before-restore");
    // The outcome reports where the copy lies, in the database's own folder and under the
    // database's name with a suffix.
    EXPECT_EQ(QString::fromStdString(restored.copyBeforeRestorePath), copyPath);
    const auto afterFirst = test::dumpAllTables(raw);
    // If the restore had changed nothing, the copy would match the current data as well as the
    // original, and the comparison below would prove nothing.
    ASSERT_NE(afterFirst, original);
    {
        // The enclosing braces close this connection before the next restore replaces the file, as
        // Windows can refuse to replace one that is still open.
        RawConnection copy(copyPath);
        EXPECT_EQ(copy.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(test::dumpAllTables(copy), original);
    }

    // A file that is no backup changes nothing, the earlier copy included.
    EXPECT_THROW(restoreBackupBytes(*db.repo, bytesOf("{\"format\":\"other\"}")),
                 BackupFormatError);
    {
        RawConnection copy(copyPath);
        EXPECT_EQ(test::dumpAllTables(copy), original);
    }

    HostDatabase emptySource;
    restoreBackupBytes(*db.repo, exportBackupBytes(*emptySource.repo));
    EXPECT_TRUE(test::dumpAllTables(raw).empty());
    RawConnection copy(copyPath);
    // One copy is kept, not a history. After the second restore it holds the result of the first,
    // and the original data is no longer in it.
    EXPECT_EQ(test::dumpAllTables(copy), afterFirst);
    // No partly written copy may remain under a temporary name once the restores are done.
    EXPECT_EQ(QDir(db.dir.path()).entryList({QStringLiteral("*.part*")}, QDir::Files),
              QStringList());
}

// Data written before names had a rule, or a file made by hand, may hold names that no
// format survives: the backup still restores, with the names cleaned and counted.
TEST(Restore, NamesThatBreakFilesAreCleanedAndCounted) {
    HostDatabase source;
    WorkspaceSnapshot s = test::makeSnapshot("org_n", "名字公司", "ws_n", 2025, 7);
    // Pairs of the stored name and the name expected after restoring. The first needs its length
    // of 7, two characters of three bytes with a null between them, or it would end at the null.
    // Sixty letters are cut to fifty, and a name of nothing but invisible characters becomes 新员工.
    const std::vector<std::pair<std::string, std::string>> names = {
        {std::string("王\0五", 7), "王五"},
        {"李\n四", "李四"},
        {"\u202E赵六", "赵六"},
        {"\u200B钱七\u3000", "钱七"},
        {std::string(60, 'x'), std::string(50, 'x')},
        {"\u3000\u200B", "新员工"},
        {"孙八", "孙八"},
    };
    for (std::size_t i = 0; i < names.size(); ++i)
        s.employees[i].name = names[i].first;
    // Saving does not clean the names. If it did, the export would carry clean ones and the count
    // below would be zero.
    source.repo->saveSnapshot(s);

    HostDatabase target;
    const RestoreOutcome outcome =
        restoreBackupBytes(*target.repo, exportBackupBytes(*source.repo));
    // Six of the seven names need a change. 孙八 is already fine and must not be counted.
    EXPECT_EQ(outcome.cleanedNames, 6u);
    const std::optional<WorkspaceSnapshot> restored = target.repo->loadWorkspace("ws_n");
    ASSERT_TRUE(restored);
    std::map<std::string, std::string> byId;
    // Names are looked up by employee id, so the check does not depend on the order in which the
    // roster is loaded.
    for (const Employee& e : restored->employees)
        byId[e.id] = e.name;
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(byId[s.employees[i].id], names[i].second) << i;
}

TEST(Restore, ACopyThatCannotBeWrittenStopsTheRestoreBeforeAnyChange) {
    HostDatabase db;
    fillSeveralUnits(*db.repo);
    RawConnection raw(db.path());
    const auto before = test::dumpAllTables(raw);
    // A folder in the copy's place: no file can take its name, whoever runs the test.
    const QString copyPath = db.path() + QStringLiteral(".before-restore");
    // The inner folder keeps the outer one from being empty, so a plain directory removal could
    // not clear the way for the copy either.
    ASSERT_TRUE(QDir().mkpath(copyPath + QStringLiteral("/inside")));

    try {
        restoreBackupBytes(*db.repo, bytesOf(dumpJson(validDocument())));
        ADD_FAILURE() << "restored without a copy";
    } catch (const RestoreCopyError& error) {
        // Tests the beginning of the message alone, because the cause that may follow depends on
        // the system.
        EXPECT_EQ(std::string(error.what()).rfind("无法在恢复前保留当前数据的副本，已取消恢复", 0),
                  0u)
            << error.what();
    }
    EXPECT_EQ(test::dumpAllTables(raw), before);
    EXPECT_TRUE(QFileInfo(copyPath).isDir());
}

TEST(Restore, ARepositoryWithoutAFileRestoresWithoutACopy) {
    // This repository is created from bytes and has no file beside which a copy could be put. The
    // restore must go ahead and report an empty path, not fail as it does when a copy cannot be
    // written.
    auto repo = WorkspaceRepository::createFromBytes(QByteArray());
    const RestoreOutcome restored = restoreBackupBytes(*repo, bytesOf(dumpJson(validDocument())));
    EXPECT_TRUE(restored.copyBeforeRestorePath.empty());
    EXPECT_EQ(repo->listWorkspaces().size(), 2u);
}

TEST(Backup, FileNameUsesTheLocalDateAndTime) {
    // Hour and minute are padded to two digits, so 9:05 becomes 0905.
    EXPECT_EQ(backupFileName(QDateTime(QDate(2025, 1, 31), QTime(9, 5))),
              "Quorvane备份_20250131_0905.quorvane-backup");
    // Seconds are dropped and not rounded: 23:59:59 gives 2359 and stays on the same day.
    EXPECT_EQ(backupFileName(QDateTime(QDate(2024, 12, 1), QTime(23, 59, 59))),
              "Quorvane备份_20241201_2359.quorvane-backup");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(Backup, TheMarkOfBackPayIsAnOptionalFieldInBothDirections) {
    WorkspaceSnapshot s = test::makeSnapshot("org_a", "甲", "ws_a", 2025, 1);
    s.employees[0].leaveDate = "2025-06-30";
    // Index 6 is July, the first month after the leaving date of 30 June. Using at() throws if the
    // employee has no records, where the index operator would quietly add some.
    s.monthlyRecords.at(s.employees[0].id)[6].paidAfterLeaving = true;
    HostDatabase source;
    source.repo->saveSnapshot(s);
    const std::string written = exportBackupBytes(*source.repo).toStdString();
    const std::string key = ",\"paidAfterLeaving\":true";
    ASSERT_NE(written.find(key), std::string::npos);
    // One month carries the mark, so the key may occur once: months without it must not write a
    // false value.
    ASSERT_EQ(written.find(key), written.rfind(key));

    std::string before = written; // as a version without the mark wrote it
    // Cutting the key together with its leading comma leaves the month record valid JSON.
    before.replace(before.find(key), key.size(), "");
    const struct {
        const char* what;
        std::string text;
        bool mark;
    } cases[] = {{"as written now", written, true}, {"without the key", before, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostDatabase target;
        restoreBackupBytes(*target.repo, bytesOf(c.text));
        WorkspaceSnapshot expected = s;
        // Without the key the mark reads as off, and everything else in the snapshot, the leaving
        // date included, must still match.
        expected.monthlyRecords.at(s.employees[0].id)[6].paidAfterLeaving = c.mark;
        EXPECT_EQ(*target.repo->loadWorkspace("ws_a"), expected);
    }
}

} // namespace
} // namespace qv
