// Every row of the amount field table through every road a month takes: each field holds an
// amount of its own, and every road must bring each amount back to its own field. A row added
// to the table is then checked everywhere at once, and a road that forgets a field fails here
// under that field's key.

#include "storage_test_support.h"

#include "domain/json_text.h"
#include "domain/monthly_record.h"
#include "exchange/salary_csv.h"
#include "exchange/salary_file.h"
#include "exchange/salary_workbook.h"
#include "persistence/backup.h"
#include "persistence/record_text.h"
#include "state/app_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::employeeId;
using test::makeSnapshot;

constexpr int kMonth = 3;

// A different amount in every field, each a whole number of fen exact in binary, so that
// no road can pass by rounding; and a payslip tax beside them.
MonthlyRecord distinctRecord(double base) {
    MonthlyRecord r;
    for (std::size_t i = 0; i < kAmountFieldCount; ++i)
        kAmountFields[i].ref(r) = base + 10.0 * static_cast<double>(i + 1) + 0.25;
    r.payrollTaxWithheld = base / 100 + 0.5;
    return r;
}

// Field by field, so that a failure names the field a road lost.
void expectSameAmounts(const MonthlyRecord& got, const MonthlyRecord& want, const char* road) {
    for (const AmountField& f : kAmountFields)
        EXPECT_EQ(f.get(got), f.get(want)) << road << " lost " << f.key;
}

const MonthlyRecord& monthOf(const WorkspaceSnapshot& s, const std::string& id, int month) {
    return s.monthlyRecords.at(id).at(static_cast<std::size_t>(month - 1));
}

TEST(FieldTable, EveryFieldKeepsItsAmountInTheStoredFormAndItsText) {
    const MonthlyRecord r = distinctRecord(1000);
    const Json stored = monthlyRecordToJson(r);
    for (const AmountField& f : kAmountFields) {
        // Under its own key, in its group: where every version of the program looks for it.
        const Json& holder =
            f.group == AmountGroup::Top ? stored : stored.at(std::string(amountGroupKey(f.group)));
        ASSERT_TRUE(holder.contains(std::string(f.key))) << f.key;
        EXPECT_EQ(holder.at(std::string(f.key)).get<double>(), f.get(r)) << f.key;
    }
    expectSameAmounts(normalizeMonthlyRecord(stored), r, "stored JSON");
    EXPECT_EQ(normalizeMonthlyRecord(stored), r);

    const std::string text = monthlyRecordText(r);
    EXPECT_EQ(text, dumpJson(stored));
    const std::optional<MonthlyRecord> fast = readCanonicalMonthlyRecord(text);
    ASSERT_TRUE(fast.has_value()) << "the stored text left the exact road";
    expectSameAmounts(*fast, r, "stored text");
    EXPECT_EQ(*fast, r);
    EXPECT_EQ(readMonthlyRecordText(text), std::optional<MonthlyRecord>(r));
    EXPECT_EQ(storedMonthlyRecord(r), r);
}

// A field added after the first version is left out of a record that holds nothing in it,
// so such a record keeps the very text the earlier versions wrote; with an amount it is
// written and read on both roads.
TEST(FieldTable, AnAddedFieldIsStoredOnlyWhereItHoldsAnAmount) {
    for (const AmountField& f : kAmountFields) {
        if (f.origin != FieldOrigin::Added)
            continue;
        SCOPED_TRACE(std::string(f.key));
        MonthlyRecord r = distinctRecord(500);
        f.ref(r) = 0;
        const std::string quotedKey = "\"" + std::string(f.key) + "\"";
        EXPECT_EQ(monthlyRecordText(r).find(quotedKey), std::string::npos);
        EXPECT_EQ(dumpJson(monthlyRecordToJson(r)), monthlyRecordText(r));
        EXPECT_EQ(readCanonicalMonthlyRecord(monthlyRecordText(r)),
                  std::optional<MonthlyRecord>(r));
    }
}

std::vector<SalaryExportEntry> oneEmployeeYear(const MonthlyRecord& r) {
    YearRecords year = emptyYear();
    year[kMonth - 1] = r;
    return {{"张三", year, 3000}};
}

// What a salary file read back says about the one employee of oneEmployeeYear.
void expectFileRoundTrip(const ParsedSalaryCsv& parsed, const MonthlyRecord& r, const char* road) {
    ASSERT_EQ(parsed.rows.size(), 12u) << road;
    EXPECT_TRUE(parsed.messages.empty()) << road << ": " << parsed.messages.front();
    const ParsedSalaryRow& row = parsed.rows[kMonth - 1];
    ASSERT_EQ(row.month, kMonth);
    for (std::size_t i = 0; i < kAmountFieldCount; ++i)
        EXPECT_EQ(row.data.amount(i), std::optional<double>(kAmountFields[i].get(r)))
            << road << " lost " << kAmountFields[i].key;
    EXPECT_EQ(row.data.payrollTaxWithheld(), r.payrollTaxWithheld) << road;
    EXPECT_EQ(parsed.rows[0].bonus, std::optional<double>(3000)) << road;
    EXPECT_EQ(mergePartialRecord(emptyMonthlyRecord(), row.data), r) << road;
}

TEST(FieldTable, EveryFieldHasAColumnOfTheSalaryFileAndTheWorkbook) {
    const MonthlyRecord r = distinctRecord(2000);
    const auto& headers = salaryCsvHeaders();
    for (const AmountField& f : kAmountFields)
        EXPECT_EQ(std::count(headers.begin(), headers.end(), f.label), 1) << f.key;
    // The columns every earlier file has stand first, where they always stood.
    const std::vector<std::string_view> original = {"姓名",           "月份",
                                                    "本期收入",       "本期免税收入",
                                                    "基本养老保险费", "基本医疗保险费",
                                                    "失业保险费",     "住房公积金",
                                                    "子女教育",       "住房贷款利息",
                                                    "住房租金",       "赡养老人",
                                                    "继续教育",       "3岁以下婴幼儿照护",
                                                    "个人养老金",     "企业(职业)年金",
                                                    "商业健康保险",   "税延养老保险",
                                                    "公务交通费用",   "通讯费用",
                                                    "律师办案费用",   "准予扣除的捐赠额",
                                                    "减免税额",       "协定减免",
                                                    "工资单个税扣缴", "年终奖"};
    ASSERT_GE(headers.size(), original.size());
    EXPECT_EQ(std::vector<std::string_view>(headers.begin(), headers.begin() + 26), original);

    expectFileRoundTrip(parseSalaryCsv(buildSalaryCsv(oneEmployeeYear(r))), r, "CSV");

    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("工资.xlsx")).toStdString();
    ASSERT_EQ(writeSalaryWorkbook(path, oneEmployeeYear(r)), std::nullopt);
    const SalaryFileRead read = readSalaryFile(path);
    ASSERT_EQ(read.failure, std::nullopt);
    expectFileRoundTrip(read.parsed, r, "workbook");
}

// A file in the columns of the earlier versions still reads, and what it does not name is
// left as it was by an import.
TEST(FieldTable, AFileWithTheOriginalColumnsOnlyLeavesTheAddedFieldsAlone) {
    const MonthlyRecord r = distinctRecord(2500);
    const std::string full = buildSalaryCsv(oneEmployeeYear(r));
    // The first 26 cells of every line (no cell of this file holds a comma).
    std::string older;
    std::istringstream lines(full);
    for (std::string line; std::getline(lines, line);) {
        std::size_t cut = std::string::npos;
        for (int comma = 0; comma < 26; ++comma)
            cut = line.find(',', cut == std::string::npos ? 0 : cut + 1);
        older += line.substr(0, cut) + "\n";
    }
    const ParsedSalaryCsv parsed = parseSalaryCsv(older);
    ASSERT_EQ(parsed.rows.size(), 12u);
    const ParsedSalaryRow& row = parsed.rows[kMonth - 1];
    MonthlyRecord stored = distinctRecord(9000);
    const MonthlyRecord merged = mergePartialRecord(stored, row.data);
    for (const AmountField& f : kAmountFields)
        EXPECT_EQ(f.get(merged), f.origin == FieldOrigin::Added ? f.get(stored) : f.get(r))
            << f.key;
}

TEST(FieldTable, EveryFieldIsSavedLoadedBackedUpAndRestored) {
    const MonthlyRecord r = distinctRecord(3000);
    WorkspaceSnapshot snapshot = makeSnapshot("ws1", 2025, {"张三"});
    const std::string a = employeeId("ws1", 0);
    snapshot.monthlyRecords[a][kMonth - 1] = r;

    test::TestStorage storage;
    storage.save(snapshot);
    const std::optional<WorkspaceSnapshot> loaded = storage.load("ws1");
    ASSERT_TRUE(loaded.has_value());
    expectSameAmounts(monthOf(*loaded, a, kMonth), r, "database");
    EXPECT_EQ(monthOf(*loaded, a, kMonth), r);

    const QByteArray bytes =
        storage.run([](WorkspaceRepository& repo) { return exportBackupBytes(repo); });
    const BackupFile exact = parseBackup(bytes);
    ASSERT_EQ(exact.snapshots.size(), 1u);
    expectSameAmounts(monthOf(exact.snapshots[0], a, kMonth), r, "backup");
    const BackupFile general = backup_detail::parseGeneral(bytes.toStdString());
    ASSERT_EQ(general.snapshots.size(), 1u);
    expectSameAmounts(monthOf(general.snapshots[0], a, kMonth), r, "backup read as JSON");
    const WorkspaceSnapshot viaJson = snapshotFromBackupJson(snapshotToBackupJson(snapshot), 0);
    expectSameAmounts(monthOf(viaJson, a, kMonth), r, "backup JSON");

    test::TestStorage other;
    other.run([bytes](WorkspaceRepository& repo) { restoreBackupBytes(repo, bytes); });
    const std::optional<WorkspaceSnapshot> restored = other.load("ws1");
    ASSERT_TRUE(restored.has_value());
    expectSameAmounts(monthOf(*restored, a, kMonth), r, "restore");
    EXPECT_EQ(monthOf(*restored, a, kMonth), r);
}

TEST(FieldTable, EveryFieldIsEditedCopiedForwardUndoneAndRedone) {
    QTemporaryDir dir;
    AppStore store(std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(dir.path())));
    store.hydrateFromSnapshot(makeSnapshot("ws1", 2025, {"张三"}));
    const std::string a = employeeId("ws1", 0);
    const auto month = [&](int m) {
        return store.monthRecordsOf(a)[static_cast<std::size_t>(m - 1)];
    };
    const YearRecords before = store.monthRecordsOf(a);
    const MonthlyRecord r = distinctRecord(4000);

    for (const AmountField& f : kAmountFields)
        store.updateMonthAmount(a, kMonth, f, f.get(r));
    expectSameAmounts(month(kMonth), r, "edit");

    // Every amount goes forward; each month keeps its own payslip tax.
    store.copyMonthToFollowing(a, kMonth);
    for (int m = kMonth + 1; m <= 12; ++m)
        expectSameAmounts(month(m), r, "copy forward");
    store.undo();
    for (int m = kMonth + 1; m <= 12; ++m)
        EXPECT_EQ(month(m), before[static_cast<std::size_t>(m - 1)]) << m;

    // One step per field, taken back last first: each undo restores exactly its own field.
    for (std::size_t i = kAmountFieldCount; i-- > 0;) {
        store.undo();
        for (std::size_t j = 0; j < kAmountFieldCount; ++j) {
            const AmountField& f = kAmountFields[j];
            EXPECT_EQ(f.get(month(kMonth)), j < i ? f.get(r) : f.get(before[kMonth - 1]))
                << "after taking back " << kAmountFields[i].key << ": " << f.key;
        }
    }
    EXPECT_EQ(month(kMonth), before[kMonth - 1]);
    for (std::size_t i = 0; i < kAmountFieldCount; ++i)
        store.redo();
    expectSameAmounts(month(kMonth), r, "redo");
}

} // namespace
} // namespace qv
