// The salary import flow without any widget: the clerk's sheets as the import meets them
// (GBK CSV, UTF-16 text, .xlsx, .xls), read, previewed, applied to a store and remembered
// for the unit, in a real settings file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <gtest/gtest.h>

#include "persistence/settings_store.h"
#include "state/app_store.h"
#include "storage_test_support.h"
#include "ui/shell/salary_import_flow.h"

namespace qv {
namespace {

QString fixture(const char* name) {
    return QStringLiteral(QUORVANE_SALARY_FIXTURES) + u'/' + QString::fromUtf8(name);
}

const std::string kNamesake = "同为「张伟」，无法区分，已跳过；请在文件中加入工号或证件号码列";
// The sheet's numbers are made up: none passes the check, so every row goes by its name.
const std::string kFakeNumber =
    "证件号码校验位不符（第 18 位），请逐位核对号码，该行按姓名对应员工";

class SalaryImportFlowTest : public ::testing::Test {
protected:
    explicit SalaryImportFlowTest(std::vector<std::string> roster = {"张三", "李四"})
        : settings(std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(dir.path()))),
          store(settings), flow(store) {
        store.hydrateFromSnapshot(test::makeSnapshot("ws1", 2025, roster));
    }
    template <class T> T wait(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
    const Employee* byName(const std::string& name) const {
        const Employee* found = nullptr;
        for (const auto& [id, e] : store.employees()) {
            if (e->name == name)
                found = e.get();
        }
        return found;
    }

    QTemporaryDir dir;
    std::shared_ptr<SettingsStore> settings;
    AppStore store;
    SalaryImportFlow flow;
};

// One sheet saved the four ways clerks' programs save it. Each names its month in another
// place; every other figure and every message is the same but for the line numbers, which
// the title row of the text moves by one.
TEST_F(SalaryImportFlowTest, TheClerksSheetInEveryFormatGivesTheSameImportAndMessages) {
    struct Case {
        const char* file;
        int month;
        MonthSource source;
        std::size_t firstLine; // of 陈晨
        bool notUtf8;
    };
    const Case cases[] = {
        {"clerk-sheet.xlsx", 3, MonthSource::SheetName, 2, false},
        {"clerk-sheet.xls", 3, MonthSource::SheetName, 2, false},
        {"2025年5月工资表.csv", 5, MonthSource::FileName, 2, true},
        {"clerk-sheet-utf16.txt", 4, MonthSource::TitleRow, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = fixture(c.file);
        const SalaryImportRead own = wait(flow.read(path, std::nullopt));
        ASSERT_EQ(own.status, SalaryImportRead::Status::ForeignLayout);

        const MappingProposal proposal = wait(flow.proposeMapping(path));
        ASSERT_FALSE(proposal.failure) << *proposal.failure;
        const SalaryColumnMapping& m = proposal.mapping;
        // The official templates' starred headers are recognised.
        EXPECT_EQ(m.source[kNameColumn], 1);
        EXPECT_EQ(m.source[kMonthColumn], -1);
        EXPECT_EQ(m.fixedMonth, c.month);
        EXPECT_EQ(proposal.monthSource, c.source);
        EXPECT_EQ(m.source[2 + amountFieldIndex("salary")], 4);
        EXPECT_EQ(m.source[2 + amountFieldIndex("pension")], 5);
        EXPECT_EQ(m.source[salaryCsvColumnOf("payrollTaxWithheld")], 6);

        const SalaryImportRead read = wait(flow.read(path, m, proposal.rows));
        ASSERT_EQ(read.status, SalaryImportRead::Status::Rows);
        EXPECT_EQ(read.encoding.has_value(), c.notUtf8);
        const std::size_t l = c.firstLine;
        const auto line = [l](std::size_t i) { return std::to_string(l + i); };
        EXPECT_EQ(read.messages,
                  (std::vector<std::string>{
                      "第 " + line(0) + " 行（陈晨）：" + kFakeNumber,
                      "第 " + line(1) + " 行（张伟）：" + kFakeNumber,
                      "第 " + line(2) + " 行（李四）：E 列「应发工资」不是数字（待定），已跳过该行",
                      "第 " + line(3) + " 行（王五）：E 列「应发工资」为负数（-100），已跳过该行",
                      "第 " + line(4) + " 行（张伟）：" + kFakeNumber,
                      "第 " + line(1) + " 行与第 " + line(4) + " 行" + kNamesake,
                  }));

        const SalaryImportPreview preview = flow.preview(read);
        EXPECT_EQ(preview.rowCount, 1u);
        EXPECT_EQ(preview.employeesNew, 1);
        EXPECT_EQ(preview.employeesUpdated, 0);
        EXPECT_EQ(preview.rowsSkipped, 4u);
        ASSERT_EQ(preview.rows.size(), 1u);
        EXPECT_EQ(preview.rows[0].name, "陈晨");
        EXPECT_EQ(preview.rows[0].month, c.month);
        EXPECT_EQ(preview.rows[0].data.amount("salary"), 9000);
        EXPECT_EQ(preview.rowIsNew, std::vector<bool>{true});
        EXPECT_EQ(preview.columns.size(), 3u);
    }
}

TEST_F(SalaryImportFlowTest, ApplyNamesTheCreatedAndRemembersTheUnitsChoices) {
    const QString path = fixture("clerk-sheet.xlsx");
    const MappingProposal proposal = wait(flow.proposeMapping(path));
    EXPECT_FALSE(proposal.hireAtFirstIncome);
    const SalaryImportRead read = wait(flow.read(path, proposal.mapping, proposal.rows));
    const SalaryImportReport report = flow.apply(read, false);
    EXPECT_EQ(report.summary, QStringLiteral("更新 0 人，新建 1 人，写入 1 条月度"));
    EXPECT_EQ(report.createdNote,
              QStringLiteral("新建 1 人：陈晨（入职日期按 1 月 1 日，请在花名册核对）"));
    const Employee* chen = byName("陈晨");
    ASSERT_NE(chen, nullptr);
    EXPECT_EQ(chen->hireDate, OptText("2025-01-01"));
    const MonthlyRecord march = store.monthRecordsOf(chen->id)[2];
    EXPECT_EQ(march.salary, 9000);
    EXPECT_EQ(march.social.pension, 720);
    EXPECT_EQ(march.payrollTaxWithheld, std::optional<double>(30));
    EXPECT_EQ(byName("张伟"), nullptr);
    EXPECT_EQ(byName("王五"), nullptr);

    // Changed in the summary afterwards: 陈晨 is hired in March, and the unit keeps it.
    EXPECT_EQ(flow.rehire(read, report, true),
              QStringLiteral(
                  "新建 1 人：陈晨（3 月 1 日）（入职日期按首个有收入的月份，请在花名册核对）"));
    EXPECT_EQ(byName("陈晨")->hireDate, OptText("2025-03-01"));
    EXPECT_TRUE(flow.hireAtFirstIncome());

    flow.remember(read, true);
    EXPECT_EQ(flow.lastFolder(), QFileInfo(path).absolutePath());
    const MappingProposal again = wait(flow.proposeMapping(path));
    EXPECT_EQ(again.mapping, proposal.mapping);
    EXPECT_TRUE(again.hireAtFirstIncome);
    // Each unit has its own.
    EXPECT_EQ(readSalaryImportChoices(settings.get(), "org_other"), SalaryImportChoices{});
}

TEST_F(SalaryImportFlowTest, OwnFilesImportDirectlyAndAYearToDateColumnIsRefused) {
    const SalaryImportRead gbk = wait(flow.read(fixture("salary-gbk.csv"), std::nullopt));
    ASSERT_EQ(gbk.status, SalaryImportRead::Status::Rows);
    EXPECT_EQ(gbk.encoding, TextEncoding::Gb18030);
    const SalaryImportPreview preview = flow.preview(gbk);
    EXPECT_EQ(preview.employeesUpdated, 2);
    EXPECT_EQ(preview.rowCount, 4u);
    EXPECT_EQ(flow.apply(gbk, false).encodingNote, QStringLiteral("（按 GB18030/GBK 编码读取）"));

    const QString ytd = dir.filePath(QStringLiteral("累计.csv"));
    QFile f(ytd);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("姓名,*累计收入额,本月收入\n张三,30000,10000\n");
    f.close();
    const MappingProposal proposal = wait(flow.proposeMapping(ytd));
    // Never proposed as a month's value…
    EXPECT_EQ(proposal.mapping.source[2 + amountFieldIndex("salary")], -1);
    // …and refused with the reason when chosen.
    SalaryColumnMapping chosen = proposal.mapping;
    chosen.fixedMonth = 3;
    chosen.source[2 + amountFieldIndex("salary")] = 1;
    const SalaryImportRead read = wait(flow.read(ytd, chosen, proposal.rows));
    EXPECT_EQ(read.status, SalaryImportRead::Status::NoRows);
    EXPECT_EQ(read.messages,
              std::vector<std::string>{
                  "B 列「*累计收入额」是本年累计数，不是当月数：作为「本期收入」导入会把以前月份"
                  "再算一次。请改选当月数的列，或选「不导入」；未导入任何数据"});
}

TEST_F(SalaryImportFlowTest, AmountsBeyondTheDeductionStandardsAreNamedInTheSummary) {
    const QString path = dir.filePath(QStringLiteral("超标.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("姓名,月份,本期收入,赡养老人\n张三,3,10000,9000\n李四,3,10000,1000\n");
    f.close();
    const SalaryImportRead read = wait(flow.read(path, std::nullopt));
    const SalaryImportReport report = flow.apply(read, false);
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_TRUE(report.messages[0].starts_with("张三：3月赡养老人 9000.00 元超过标准"))
        << report.messages[0];
    // Only warned: the amount stays as the file gave it.
    EXPECT_EQ(store.monthRecordsOf(test::employeeId("ws1", 0))[2].specialAddl.elderlySupport, 9000);
}

TEST_F(SalaryImportFlowTest, TheBonusTemplateMapsNothingOntoWageFields) {
    const QString path = dir.filePath(QStringLiteral("奖金.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("*工号,*姓名,*证件类型,*证件号码,*全年一次性奖金额,免税收入,其他,"
            "准予扣除的捐赠额,减免税额,备注\n");
    f.close();
    const MappingProposal proposal = wait(flow.proposeMapping(path));
    for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
        const std::string_view key = salaryCsvColumnKey(c);
        const int expected = key == "name" ? 1 : key == "bonus" ? 4 : -1;
        EXPECT_EQ(proposal.mapping.source[c], expected) << key;
    }
}

class SalaryImportFlowNamesakeTest : public SalaryImportFlowTest {
protected:
    SalaryImportFlowNamesakeTest() : SalaryImportFlowTest({"张三", "张三", "李四"}) {}
};

TEST_F(SalaryImportFlowNamesakeTest, ANameTwoEmployeesCarryIsSkippedWithItsLines) {
    const SalaryImportRead read = wait(flow.read(fixture("salary-utf8.csv"), std::nullopt));
    ASSERT_EQ(read.status, SalaryImportRead::Status::Rows);
    const std::string message = "第 2–3 行的「张三」在本单位花名册中有多名同名员工，无法区分，"
                                "已跳过；请在文件中加入工号或证件号码列，或先在花名册中改名区分";
    const SalaryImportPreview preview = flow.preview(read);
    EXPECT_EQ(preview.skipReasons, std::vector<std::string>{message});
    EXPECT_EQ(preview.employeesUpdated, 1);
    EXPECT_EQ(preview.rowCount, 2u);
    const auto before = store.monthRecordsOf(test::employeeId("ws1", 0));
    const SalaryImportReport report = flow.apply(read, false);
    EXPECT_EQ(report.messages, std::vector<std::string>{message});
    EXPECT_EQ(store.monthRecordsOf(test::employeeId("ws1", 0)), before);
    EXPECT_EQ(store.monthRecordsOf(test::employeeId("ws1", 2))[0].salary, 8000);
}

TEST_F(SalaryImportFlowTest, ACancelledReadImportsNothing) {
    // Long enough that the cancel arrives while it is being read.
    std::vector<SalaryExportEntry> entries(30000);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].name = "员工" + std::to_string(i);
        entries[i].records = emptyYear();
    }
    const std::string text = buildSalaryCsv(entries);
    const QString path = dir.filePath(QStringLiteral("大文件.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    f.close();
    const std::size_t before = store.employees().size();
    QCoro::Task<SalaryImportRead> reading = flow.read(path, std::nullopt);
    flow.cancel();
    EXPECT_EQ(wait(std::move(reading)).status, SalaryImportRead::Status::Cancelled);
    EXPECT_EQ(store.employees().size(), before);
    // A later read is not affected.
    EXPECT_EQ(wait(flow.read(fixture("salary-utf8.csv"), std::nullopt)).status,
              SalaryImportRead::Status::Rows);
}

} // namespace
} // namespace qv
