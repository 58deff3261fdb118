#include "exchange/declaration_templates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <nlohmann/json.hpp>

#include "domain/money.h"
#include "domain/payees.h"
#include "exchange/payments_file.h"
#include "exchange/salary_column_mapping.h"
#include "exchange/salary_file.h"
#include "exchange/salary_workbook.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A cell as the clerk sees it in the sheet: amounts with two decimals.
std::string shown(const SheetCell& cell) {
    switch (cell.kind) {
    case SheetCell::Kind::Text:
        return cell.text;
    case SheetCell::Kind::Amount:
        return formatAmount(cell.amount);
    case SheetCell::Kind::Empty:
        break;
    }
    return {};
}

using Rows = std::vector<std::vector<std::string>>;
Rows shownRows(const SheetTable& table) {
    Rows rows;
    for (const auto& row : table.rows) {
        std::vector<std::string> cells;
        for (const SheetCell& c : row)
            cells.push_back(shown(c));
        rows.push_back(std::move(cells));
    }
    return rows;
}

MonthlyRecord wageMonth(double salary) {
    MonthlyRecord r;
    r.salary = salary;
    return r;
}

// A small unit in June 2025: a full-year employee with a large bonus, a first-time hire of
// April (with a stray March record before the hire), a leaver of April paid again in June
// (and a May record after leaving that counts for nothing), a July hire and an employee
// with nothing in June.
struct Fixture {
    std::vector<DeclarationEmployee> staff;

    Fixture() {
        YearRecords zhang = emptyYear();
        for (int m = 1; m <= 6; ++m) {
            MonthlyRecord& r = zhang[std::size_t(m - 1)];
            r = wageMonth(20000);
            r.social = {1600, 400, 100, 2000};
            r.specialAddl.childEducation = 2000;
            if (m >= 3)
                r.specialAddl.housingRent = 1500;
        }
        zhang[5].other.enterpriseAnnuity = 500;
        zhang[5].donation = 100;
        add("e1", "张三", "2024-03-01", std::nullopt, false, zhang, 60000);
        identify("A001", "11010519491231002X", "女", "1949-12-31", "13800000000");

        YearRecords li = emptyYear();
        li[2] = wageMonth(5000);
        li[2].specialAddl.childEducation = 1000; // before the hire: not the year's
        for (int m = 4; m <= 6; ++m) {
            li[std::size_t(m - 1)] = wageMonth(8000);
            li[std::size_t(m - 1)].specialAddl.elderlySupport = 3000;
        }
        li[5].payrollTaxWithheld = 50;
        add("e2", "李四", "2025-04-10", std::nullopt, true, li, 3000);
        identify("", "44030419900307123X", "男", "1990-03-07", "");

        YearRecords wang = emptyYear();
        for (int m = 1; m <= 4; ++m) {
            wang[std::size_t(m - 1)] = wageMonth(15000);
            wang[std::size_t(m - 1)].specialAddl.continuingEdu = 400;
        }
        wang[4] = wageMonth(1000); // after leaving, unmarked: counts for nothing
        wang[4].specialAddl.continuingEdu = 400;
        wang[5] = wageMonth(3000);
        wang[5].paidAfterLeaving = true;
        add("e3", "王五", "2020-05-01", "2025-04-15", false, wang, 0);
        identify("A003", "310115198506124561", "女", "1985-06-12", "");
        staff.back().employee.identity.employmentType = "其他";

        YearRecords zhao = emptyYear();
        zhao[6] = wageMonth(9000);
        add("e4", "赵六", "2025-07-01", std::nullopt, false, zhao, 5000);

        YearRecords qian = emptyYear();
        qian[0] = wageMonth(7000);
        add("e5", "钱七", "2025-01-01", std::nullopt, false, qian, 0);
    }

    // The identity as the roster keeps it after its check.
    void identify(std::string number, std::string document, std::string gender, std::string birth,
                  std::string mobile) {
        EmployeeIdentity& id = staff.back().employee.identity;
        id.employeeNumber = std::move(number);
        id.documentNumber = std::move(document);
        id.gender = std::move(gender);
        id.birthDate = std::move(birth);
        id.mobile = std::move(mobile);
    }

    void add(std::string id, std::string name, std::string hire, std::optional<std::string> leave,
             bool firstTime, YearRecords months, double bonus) {
        DeclarationEmployee e;
        e.employee.id = std::move(id);
        e.employee.name = std::move(name);
        e.employee.hireDate = std::move(hire);
        e.employee.leaveDate = std::move(leave);
        e.employee.isFirstTime = firstTime;
        e.months = std::make_shared<const YearRecords>(std::move(months));
        e.bonus = bonus;
        staff.push_back(std::move(e));
    }
};

DeclarationRequest juneRequest(BonusExportMethod method) {
    DeclarationRequest request;
    request.taxYear = 2025;
    request.month = 6;
    request.templates = {DeclarationTemplate::Wage, DeclarationTemplate::Bonus,
                         DeclarationTemplate::Person};
    request.bonusMethod = method;
    return request;
}

const SheetTable& sheetOf(const DeclarationResult& result, DeclarationTemplate sheet) {
    for (const DeclarationExport& e : result.sheets) {
        if (e.sheet == sheet)
            return e.table;
    }
    throw std::runtime_error("sheet missing");
}

// The record fields the two newest wage columns name: filled once the record has them.
std::string addedField(std::string_view label) {
    for (const AmountField& f : kAmountFields)
        if (f.label == label)
            return "0.00";
    return "";
}

TEST(DeclarationTemplates, HeadersAreTheClientsInItsOrder) {
    EXPECT_EQ(declarationHeadersOf(DeclarationTemplate::Wage),
              (std::vector<std::string>{"工号",
                                        "*姓名",
                                        "*证件类型",
                                        "*证件号码",
                                        "本期收入",
                                        "本期免税收入",
                                        "基本养老保险费",
                                        "基本医疗保险费",
                                        "失业保险费",
                                        "住房公积金",
                                        "累计子女教育",
                                        "累计继续教育",
                                        "累计住房贷款利息",
                                        "累计住房租金",
                                        "累计赡养老人",
                                        "累计3岁以下婴幼儿照护",
                                        "累计个人养老金",
                                        "企业(职业)年金",
                                        "商业健康保险",
                                        "税延养老保险",
                                        "公务交通费用",
                                        "通讯费用",
                                        "律师办案费用",
                                        "西藏附加减除费用",
                                        "其他",
                                        "准予扣除的捐赠额",
                                        "减免税额",
                                        "协定减免",
                                        "备注"}));
    EXPECT_EQ(declarationHeadersOf(DeclarationTemplate::Bonus),
              (std::vector<std::string>{"工号", "*姓名", "*证件类型", "*证件号码",
                                        "*全年一次性奖金额", "免税收入", "其他", "准予扣除的捐赠额",
                                        "减免税额", "协定减免", "备注"}));
    const std::vector<std::string> person = declarationHeadersOf(DeclarationTemplate::Person);
    ASSERT_EQ(person.size(), 51u);
    EXPECT_EQ(
        std::vector<std::string>(person.begin(), person.begin() + 16),
        (std::vector<std::string>{"工号", "*姓名", "*证件类型", "*证件号码", "*国籍(地区)", "*性别",
                                  "*出生日期", "是否高级专家", "*任职受雇从业类型", "其他情况说明",
                                  "入职年度就业情形", "手机号码", "任职受雇从业日期", "离职日期",
                                  "是否离职后补发工资", "实际补发工资的月份"}));
    EXPECT_EQ(person[33], "户籍所在地（省）");
    EXPECT_EQ(person[44], "联系地址（详细地址）");
    EXPECT_EQ(person.back(), "职务");
    // Every amount column names a field the record has, but the two the record gains.
    for (const DeclarationColumn& c : kDeclarationColumns) {
        if (c.fill != DeclarationFill::MonthAmount && c.fill != DeclarationFill::YearToDateAmount)
            continue;
        if (c.fieldLabel == "西藏附加减除费用" || c.fieldLabel == "其他")
            continue;
        EXPECT_FALSE(addedField(c.fieldLabel).empty()) << c.header;
    }
    EXPECT_EQ(declarationSheetName(DeclarationTemplate::Wage), "正常工资薪金收入");
    EXPECT_EQ(declarationFileStem(DeclarationTemplate::Bonus, 2025, 6),
              "2025年6月 全年一次性奖金收入");
}

// The wage sheet by the recommended method: 张三's bonus is cheaper merged (his wages leave
// 16,800 taxable, merging costs 4,656 against 5,790 separately), so all 60,000 join June's
// income; 李四's unused deduction takes his 3,000 at no cost. Year-to-date columns count
// employed months only: 李四's March and 王五's May add nothing.
TEST(DeclarationTemplates, WageSheetCellByCellWithTheRecommendedBonusMethod) {
    const Fixture f;
    const DeclarationResult result =
        buildDeclaration(f.staff, juneRequest(BonusExportMethod::Recommended));
    const std::string t = addedField("西藏附加减除费用");
    const std::string o = addedField("其他");
    const Rows expected = {
        {"A001",
         "张三",
         "居民身份证",
         "11010519491231002X",
         "80000.00",
         "0.00",
         "1600.00",
         "400.00",
         "100.00",
         "2000.00",
         "12000.00",
         "0.00",
         "0.00",
         "6000.00",
         "0.00",
         "0.00",
         "0.00",
         "500.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         t,
         o,
         "100.00",
         "0.00",
         "0.00",
         "含全年一次性奖金并入综合所得 60000.00 元"},
        {"",
         "李四",
         "居民身份证",
         "44030419900307123X",
         "11000.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "9000.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         "0.00",
         t,
         o,
         "0.00",
         "0.00",
         "0.00",
         "含全年一次性奖金并入综合所得 3000.00 元"},
        {"A003",    "王五", "居民身份证", "310115198506124561",
         "3000.00", "0.00", "0.00",       "0.00",
         "0.00",    "0.00", "0.00",       "1600.00",
         "0.00",    "0.00", "0.00",       "0.00",
         "0.00",    "0.00", "0.00",       "0.00",
         "0.00",    "0.00", "0.00",       t,
         o,         "0.00", "0.00",       "0.00",
         ""},
    };
    const SheetTable& wage = sheetOf(result, DeclarationTemplate::Wage);
    EXPECT_EQ(wage.name, "正常工资薪金收入");
    EXPECT_EQ(wage.header, declarationHeadersOf(DeclarationTemplate::Wage));
    EXPECT_EQ(shownRows(wage), expected);
    EXPECT_TRUE(sheetOf(result, DeclarationTemplate::Bonus).rows.empty());
    EXPECT_EQ(result.bonusSeparateCount, 0);
    ASSERT_EQ(result.bonusMergedIntoWages.size(), 2u);

    // 李四's payslip says 50.00 where nothing is due (his first year's deduction covers it).
    ASSERT_EQ(result.mismatches.size(), 1u);
    EXPECT_EQ(result.mismatches[0].name, "李四");
    const std::vector<std::string> summary =
        declarationSummaryLines(result, juneRequest(BonusExportMethod::Recommended));
    EXPECT_EQ(summary,
              (std::vector<std::string>{
                  "正常工资薪金所得：3 人",
                  "全年一次性奖金收入：0 人",
                  "人员信息采集：4 人",
                  "全年一次性奖金按推荐方式：单独计税 0 人，并入 6 月工资薪金 2 人",
                  "全年一次性奖金未导出 1 人（6 月不在任职受雇期内，无法并入当月工资薪金）：赵六",
                  "工资单扣缴与本期应预扣不一致 1 人",
                  "李四：工资单扣缴 50.00 元，本期应预扣 0.00 元",
              }));
}

// By the best split, 36,000 of 张三's bonus is taxed on its own at 3 % and 24,000 joins
// his wages, where it stays in the 10 % bracket of the year: 2,136 in all.
TEST(DeclarationTemplates, BestSplitPutsTheSeparatePartInTheBonusSheet) {
    const Fixture f;
    const DeclarationResult result =
        buildDeclaration(f.staff, juneRequest(BonusExportMethod::BestSplit));
    const SheetTable& bonus = sheetOf(result, DeclarationTemplate::Bonus);
    EXPECT_EQ(bonus.name, "全年一次性奖金收入");
    EXPECT_EQ(shownRows(bonus), (Rows{{"A001", "张三", "居民身份证", "11010519491231002X",
                                       "36000.00", "", "", "", "", "", ""}}));
    const Rows wage = shownRows(sheetOf(result, DeclarationTemplate::Wage));
    ASSERT_EQ(wage.size(), 3u);
    EXPECT_EQ(wage[0][4], "44000.00");
    EXPECT_EQ(wage[0].back(), "含全年一次性奖金并入综合所得 24000.00 元");
    EXPECT_EQ(wage[1][4], "11000.00"); // all merged: no split saves anything on nothing
    const std::vector<std::string> summary =
        declarationSummaryLines(result, juneRequest(BonusExportMethod::BestSplit));
    EXPECT_EQ(summary[3], "全年一次性奖金按最优拆分：单独计税部分填入全年一次性奖金收入（1 "
                          "人），其余并入 6 月正常工资薪金所得的本期收入（2 人）");
}

TEST(DeclarationTemplates, PersonSheetFillsWhatTheProgramKnows) {
    const Fixture f;
    const DeclarationResult result =
        buildDeclaration(f.staff, juneRequest(BonusExportMethod::Recommended));
    const SheetTable& person = sheetOf(result, DeclarationTemplate::Person);
    EXPECT_EQ(person.name, "人员信息采集");
    // Each row's filled cells by header; every other cell is empty.
    const std::vector<std::map<std::string, std::string>> expected = {
        {{"工号", "A001"},
         {"*姓名", "张三"},
         {"*证件类型", "居民身份证"},
         {"*证件号码", "11010519491231002X"},
         {"*性别", "女"},
         {"*出生日期", "1949-12-31"},
         {"手机号码", "13800000000"},
         {"*国籍(地区)", "中国"},
         {"*任职受雇从业类型", "雇员"},
         {"任职受雇从业日期", "2024-03-01"}},
        {{"*姓名", "李四"},
         {"*证件类型", "居民身份证"},
         {"*证件号码", "44030419900307123X"},
         {"*性别", "男"},
         {"*出生日期", "1990-03-07"},
         {"*国籍(地区)", "中国"},
         {"*任职受雇从业类型", "雇员"},
         {"入职年度就业情形", "当年首次入职其他人员"},
         {"任职受雇从业日期", "2025-04-10"}},
        {{"工号", "A003"},
         {"*姓名", "王五"},
         {"*证件类型", "居民身份证"},
         {"*证件号码", "310115198506124561"},
         {"*国籍(地区)", "中国"},
         {"*性别", "女"},
         {"*出生日期", "1985-06-12"},
         {"*任职受雇从业类型", "其他"},
         {"任职受雇从业日期", "2020-05-01"},
         {"离职日期", "2025-04-15"},
         {"是否离职后补发工资", "是"},
         {"实际补发工资的月份", "2025-06"}},
        {{"*姓名", "钱七"},
         {"*证件类型", "居民身份证"},
         {"*国籍(地区)", "中国"},
         {"*任职受雇从业类型", "雇员"},
         {"任职受雇从业日期", "2025-01-01"}},
    };
    const Rows rows = shownRows(person);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), person.header.size());
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const auto it = expected[r].find(person.header[c]);
            EXPECT_EQ(rows[r][c], it == expected[r].end() ? "" : it->second)
                << "row " << r << " " << person.header[c];
        }
    }
}

// A leaver exported for the months around leaving: April (the leave month) counts January
// to April; May (after leaving, unmarked) is no wage row at all.
TEST(DeclarationTemplates, YearToDateOfALeaverAndAMidYearHire) {
    const Fixture f;
    DeclarationRequest request = juneRequest(BonusExportMethod::Recommended);
    request.templates = {DeclarationTemplate::Wage};
    const auto wageRows = [&](int month) {
        request.month = month;
        return shownRows(sheetOf(buildDeclaration(f.staff, request), DeclarationTemplate::Wage));
    };
    const Rows april = wageRows(4);
    ASSERT_EQ(april.size(), 3u); // 张三, 李四 (hired in April), 王五 (leaving in April)
    EXPECT_EQ(april[1][1], "李四");
    EXPECT_EQ(april[1][10], "0.00");    // March's child education is before the hire
    EXPECT_EQ(april[1][14], "3000.00"); // April's elderly support only
    EXPECT_EQ(april[2][1], "王五");
    EXPECT_EQ(april[2][11], "1600.00");
    const Rows may = wageRows(5);
    ASSERT_EQ(may.size(), 2u);
    EXPECT_EQ(may[1][1], "李四");
    EXPECT_EQ(may[1][14], "6000.00");
    // March: 李四 is not yet employed, so his March record is no row.
    const Rows march = wageRows(3);
    ASSERT_EQ(march.size(), 2u);
    EXPECT_EQ(march[0][1], "张三");
    EXPECT_EQ(march[0][13], "1500.00");
    EXPECT_EQ(march[1][1], "王五");
}

TEST(DeclarationTemplates, EmployeesWithoutDocumentNumberAreListedAndLeftOutOnRequest) {
    const Fixture f;
    DeclarationRequest request = juneRequest(BonusExportMethod::Recommended);
    // 钱七 has no number: only the person sheet would list him (no June wage).
    EXPECT_EQ(employeesWithoutDocumentNumber(f.staff, request), (std::vector<std::string>{"钱七"}));
    request.skipWithoutDocumentNumber = true;
    const DeclarationResult result = buildDeclaration(f.staff, request);
    EXPECT_EQ(sheetOf(result, DeclarationTemplate::Person).rows.size(), 3u);
    EXPECT_EQ(sheetOf(result, DeclarationTemplate::Wage).rows.size(), 3u);
    const std::vector<std::string> summary = declarationSummaryLines(result, request);
    CancelSource cancel;
    cancel.cancel();
    EXPECT_THROW(buildDeclaration(f.staff, request, cancel.token()), Cancelled);
    EXPECT_NE(std::find(summary.begin(), summary.end(), "未填证件号码、未导出 1 人：钱七"),
              summary.end());
}

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("quorvane-declaration-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    fs::path file(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

// The wage sheet as written (.xls and .xlsx) reads back through the import: the mapping
// suggested from its headers takes the month's own columns and leaves the year-to-date
// ones alone.
TEST(DeclarationTemplates, WrittenWageSheetImportsWithASuggestedMapping) {
    const Fixture f;
    DeclarationRequest request = juneRequest(BonusExportMethod::Recommended);
    request.templates = {DeclarationTemplate::Wage};
    const DeclarationResult result = buildDeclaration(f.staff, request);
    const SheetTable& wage = sheetOf(result, DeclarationTemplate::Wage);
    TempDir dir;
    const fs::path xls = dir.file("wage.xls");
    {
        std::string bytes;
        ASSERT_FALSE(buildXlsWorkbook(wage, bytes));
        std::ofstream(xls, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const fs::path xlsx = dir.file("wage.xlsx");
    ASSERT_FALSE(writeSheetTableXlsx(xlsx.string(), wage));
    for (const fs::path& path : {xls, xlsx}) {
        const SalaryFilePreview preview = previewSalaryFile(path.string(), 20);
        ASSERT_FALSE(preview.failure) << *preview.failure;
        EXPECT_EQ(preview.sheetName, "正常工资薪金收入");
        SalaryColumnMapping mapping = suggestColumnMapping(preview.rows);
        EXPECT_EQ(mapping.headerLine, 1u);
        EXPECT_FALSE(mapping.fixedMonth); // the template names no month: the clerk says which
        const auto source = [&](std::string_view key) {
            for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c)
                if (salaryCsvColumnKey(c) == key)
                    return mapping.source[c];
            return -2;
        };
        EXPECT_EQ(source("name"), 1);
        EXPECT_EQ(source("salary"), 4);
        EXPECT_EQ(source("pension"), 6);
        EXPECT_EQ(source("enterpriseAnnuity"), 17);
        EXPECT_EQ(source("donation"), 25);
        // 累计子女教育 is the year so far, not June's amount.
        EXPECT_EQ(source("childEducation"), -1);
        EXPECT_EQ(source("elderlySupport"), -1);
        mapping.fixedMonth = 6;
        const SalaryFileRead read = readSalaryFile(path.string(), &mapping);
        ASSERT_FALSE(read.failure) << *read.failure;
        ASSERT_EQ(read.parsed.rows.size(), 3u) << path;
        EXPECT_EQ(read.parsed.rows[0].name, "张三");
        EXPECT_EQ(read.parsed.rows[0].month, 6);
        // Without the bonus sheet asked for, the bonus stays out of the wages too.
        EXPECT_EQ(read.parsed.rows[0].data.amount("salary"), 20000.0);
        EXPECT_EQ(read.parsed.rows[0].data.amount("housingFund"), 2000.0);
        EXPECT_EQ(read.parsed.rows[0].data.amount("childEducation"), std::nullopt);
        EXPECT_EQ(read.parsed.rows[2].name, "王五");
        EXPECT_EQ(read.parsed.rows[2].data.amount("salary"), 3000.0);
    }
}

// The bonus sheet maps its one amount to the bonus and nothing to the month's wage: its
// 免税收入 and reductions are the bonus's own.
TEST(DeclarationTemplates, WrittenBonusSheetImportsAsTheBonus) {
    const Fixture f;
    DeclarationRequest request = juneRequest(BonusExportMethod::BestSplit);
    request.templates = {DeclarationTemplate::Bonus};
    const DeclarationResult result = buildDeclaration(f.staff, request);
    TempDir dir;
    const fs::path xls = dir.file("bonus.xls");
    std::string bytes;
    ASSERT_FALSE(buildXlsWorkbook(sheetOf(result, DeclarationTemplate::Bonus), bytes));
    std::ofstream(xls, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const SalaryFilePreview preview = previewSalaryFile(xls.string(), 20);
    ASSERT_FALSE(preview.failure) << *preview.failure;
    SalaryColumnMapping mapping = suggestColumnMapping(preview.rows);
    for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
        const std::string_view key = salaryCsvColumnKey(c);
        const int expected = key == "name" ? 1 : key == "bonus" ? 4 : -1;
        EXPECT_EQ(mapping.source[c], expected) << key;
    }
    mapping.fixedMonth = 6;
    const SalaryFileRead read = readSalaryFile(xls.string(), &mapping);
    ASSERT_FALSE(read.failure) << *read.failure;
    ASSERT_EQ(read.parsed.rows.size(), 1u);
    EXPECT_EQ(read.parsed.rows[0].name, "张三");
    EXPECT_EQ(read.parsed.rows[0].bonus, 36000.0);
}

// Payments of March 2026 to four payees: 张三's two lectures of one project (combined into
// one payment of 4,500: expenses 900, 720 withheld), his article (4,000: 800, 3,200 × 70 % ×
// 20 % = 448), 王五's licence with a donation and a reduction (100,000: 20,000, 79,000 × 20 %
// − 100 = 15,700), the intern 小明 (cumulative: 3,000 under March's 5,000, nothing), 李四
// without a document number, and an April payment of 张三's that March leaves out.
struct PaymentFixture {
    std::shared_ptr<DeclarationPayments> book = std::make_shared<DeclarationPayments>();

    PaymentFixture() {
        WorkspaceSnapshot snapshot;
        snapshot.workspace.year = 2026;
        const auto payee = [&](const char* id, const char* name, const char* number,
                               const char* employeeNumber, bool intern) {
            Payee p;
            p.id = id;
            p.name = name;
            p.identity.documentNumber = number;
            p.identity.employeeNumber = employeeNumber;
            p.intern = intern;
            snapshot.payees.push_back(p);
        };
        payee("p1", "张三", "11010519491231002X", "A01", false);
        payee("p2", "小明", "44030419900307123X", "", true);
        payee("p3", "李四", "", "", false);
        payee("p4", "王五", "310115198506124561", "", false);
        const auto pay = [&](const char* id, const char* payeeId, const char* date,
                             NonWageCategory category, const char* project, Fen income,
                             const char* note, Fen donation = 0, Fen reduction = 0) {
            PayeePayment p;
            p.id = id;
            p.payeeId = payeeId;
            p.date = date;
            p.category = category;
            p.project = project;
            p.income = income;
            p.donation = donation;
            p.taxReduction = reduction;
            p.note = note;
            snapshot.payments.push_back(p);
        };
        pay("m1", "p1", "2026-03-05", NonWageCategory::Labour, "讲座", 200000, "第一讲");
        pay("m2", "p1", "2026-03-20", NonWageCategory::Labour, "讲座", 250000, "第二讲");
        pay("m3", "p1", "2026-03-08", NonWageCategory::Authorship, "", 400000, "");
        pay("m4", "p4", "2026-03-21", NonWageCategory::Royalty, "", 10000000, "软件许可", 100000,
            10000);
        pay("m5", "p2", "2026-03-10", NonWageCategory::Labour, "", 300000, "");
        pay("m6", "p3", "2026-03-11", NonWageCategory::Labour, "", 300000, "");
        pay("m7", "p1", "2026-04-02", NonWageCategory::Labour, "", 300000, "");
        book->results = computePaymentResults(snapshot);
        book->payees = snapshot.payees;
        book->payments = snapshot.payments;
    }

    DeclarationRequest march() const {
        DeclarationRequest request;
        request.taxYear = 2026;
        request.month = 3;
        request.templates = {DeclarationTemplate::Labour, DeclarationTemplate::Authorship,
                             DeclarationTemplate::Royalty};
        request.skipWithoutDocumentNumber = true;
        request.payments = book;
        return request;
    }
};

TEST(DeclarationTemplates, PaymentSheetsHoldEachCombinedPaymentWithItsPayeesIdentity) {
    EXPECT_EQ(declarationHeadersOf(DeclarationTemplate::Labour),
              (std::vector<std::string>{"工号", "*姓名", "*证件类型", "*证件号码", "*所得项目",
                                        "*本期收入", "本期免税收入", "商业健康保险", "税延养老保险",
                                        "其他", "准予扣除的捐赠额", "减免税额", "备注", "减除费用",
                                        "应扣缴税额"}));
    const std::vector<std::string> other{
        "工号",      "*姓名",        "*证件类型", "*证件号码",
        "*本期收入", "本期免税收入", "其他",      "准予扣除的捐赠额",
        "减免税额",  "备注",         "减除费用",  "应扣缴税额"};
    EXPECT_EQ(declarationHeadersOf(DeclarationTemplate::Authorship), other);
    EXPECT_EQ(declarationHeadersOf(DeclarationTemplate::Royalty), other);
    EXPECT_EQ(declarationSheetName(DeclarationTemplate::Royalty), "特许权使用费所得");
    EXPECT_EQ(declarationFileStem(DeclarationTemplate::Labour, 2026, 3), "2026年3月 劳务报酬所得");

    const PaymentFixture f;
    EXPECT_EQ(paymentTemplatesOfMonth(*f.book, 2026, 3),
              (std::vector<DeclarationTemplate>{DeclarationTemplate::Labour,
                                                DeclarationTemplate::Authorship,
                                                DeclarationTemplate::Royalty}));
    EXPECT_EQ(paymentTemplatesOfMonth(*f.book, 2026, 4),
              std::vector<DeclarationTemplate>{DeclarationTemplate::Labour});
    EXPECT_TRUE(paymentTemplatesOfMonth(*f.book, 2026, 5).empty());

    const DeclarationResult result = buildDeclaration({}, f.march());
    ASSERT_EQ(result.sheets.size(), 3u);
    EXPECT_EQ(shownRows(sheetOf(result, DeclarationTemplate::Labour)),
              (Rows{{"A01", "张三", "居民身份证", "11010519491231002X", "一般劳务报酬所得",
                     "4500.00", "0.00", "", "", "", "0.00", "0.00",
                     "第一讲；第二讲；项目“讲座” 2 笔合并为一次", "900.00", "720.00"},
                    {"", "小明", "居民身份证", "44030419900307123X", "其他连续劳务报酬", "3000.00",
                     "0.00", "", "", "", "0.00", "0.00", "学生实习，按累计预扣法", "", "0.00"}}));
    EXPECT_EQ(shownRows(sheetOf(result, DeclarationTemplate::Authorship)),
              (Rows{{"A01", "张三", "居民身份证", "11010519491231002X", "4000.00", "0.00", "",
                     "0.00", "0.00", "", "800.00", "448.00"}}));
    EXPECT_EQ(shownRows(sheetOf(result, DeclarationTemplate::Royalty)),
              (Rows{{"", "王五", "居民身份证", "310115198506124561", "100000.00", "0.00", "",
                     "1000.00", "100.00", "软件许可", "20000.00", "15700.00"}}));
    EXPECT_EQ(result.skippedPayeesWithoutDocumentNumber, std::vector<std::string>{"李四"});
    EXPECT_TRUE(result.skippedWithoutDocumentNumber.empty());
    EXPECT_EQ(declarationSummaryLines(result, f.march()),
              (std::vector<std::string>{"劳务报酬所得：2 次（2 人）", "稿酬所得：1 次（1 人）",
                                        "特许权使用费所得：1 次（1 人）",
                                        "未填证件号码、未导出收款人 1 名：李四"}));

    // Unasked, the payee without a number is written with the column empty.
    DeclarationRequest all = f.march();
    all.skipWithoutDocumentNumber = false;
    const SheetTable labour = sheetOf(buildDeclaration({}, all), DeclarationTemplate::Labour);
    ASSERT_EQ(labour.rows.size(), 3u);
    EXPECT_EQ(shown(labour.rows[2][1]), "李四");
    EXPECT_EQ(labour.rows[2][3].kind, SheetCell::Kind::Empty);
}

// The written payment sheets read back cell by cell through FreeXL (the program's own
// reader) and xlrd, and the payments import proposes every column the client's template
// shares with a payments file; with the date the template leaves to the month, its rows
// read back as the payments they were built from.
TEST(DeclarationTemplates, WrittenPaymentSheetsReadBackAndMapToThePaymentsImport) {
    const PaymentFixture f;
    const DeclarationResult result = buildDeclaration({}, f.march());
    TempDir dir;
    for (const DeclarationExport& e : result.sheets) {
        const Rows expected = shownRows(e.table);
        const fs::path xls = dir.file("payments.xls");
        {
            std::string bytes;
            ASSERT_FALSE(buildXlsWorkbook(e.table, bytes));
            std::ofstream(xls, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        }
        const fs::path xlsx = dir.file("payments.xlsx");
        ASSERT_FALSE(writeSheetTableXlsx(xlsx.string(), e.table));
        for (const fs::path& path : {xls, xlsx}) {
            const SalaryFilePreview preview = previewSalaryFile(path.string(), 20);
            ASSERT_FALSE(preview.failure) << *preview.failure;
            ASSERT_EQ(preview.rows.size(), expected.size() + 1) << path;
            EXPECT_EQ(preview.rows[0], e.table.header);
            for (std::size_t r = 0; r < expected.size(); ++r) {
                for (std::size_t c = 0; c < expected[r].size(); ++c) {
                    // The workbook readers give a number as the sheet shows it, 4500.00 → 4500.
                    const std::string& cell =
                        c < preview.rows[r + 1].size() ? preview.rows[r + 1][c] : std::string();
                    if (e.table.rows[r][c].kind == SheetCell::Kind::Amount)
                        EXPECT_EQ(toFen(std::stod(cell)), toFen(e.table.rows[r][c].amount))
                            << path << r << c;
                    else
                        EXPECT_EQ(cell, expected[r][c]) << path << r << c;
                }
            }
            const PaymentColumnMapping m = suggestPaymentColumnMapping(preview.rows);
            const auto at = [&](std::string_view header) {
                const auto& h = e.table.header;
                return static_cast<int>(std::find(h.begin(), h.end(), header) - h.begin());
            };
            EXPECT_EQ(m[PaymentColumn::EmployeeNumber], at("工号"));
            EXPECT_EQ(m[PaymentColumn::Name], at("*姓名"));
            EXPECT_EQ(m[PaymentColumn::DocumentType], at("*证件类型"));
            EXPECT_EQ(m[PaymentColumn::DocumentNumber], at("*证件号码"));
            EXPECT_EQ(m[PaymentColumn::Income], at("*本期收入"));
            EXPECT_EQ(m[PaymentColumn::FreeIncome], at("本期免税收入"));
            EXPECT_EQ(m[PaymentColumn::Donation], at("准予扣除的捐赠额"));
            EXPECT_EQ(m[PaymentColumn::Reduction], at("减免税额"));
            EXPECT_EQ(m[PaymentColumn::Note], at("备注"));
            EXPECT_EQ(m[PaymentColumn::Date], -1); // the month is the filing's
            if (e.sheet != DeclarationTemplate::Labour)
                continue;
            EXPECT_EQ(m[PaymentColumn::Category], at("*所得项目"));
            // The client's 所得项目 reads as the category; a date column added, the rows come
            // back as the combined payments.
            PreviewRows rows = preview.rows;
            for (std::size_t r = 0; r < rows.size(); ++r)
                rows[r].push_back(r == 0 ? "日期" : "2026-03-31");
            PaymentColumnMapping dated = m;
            dated[PaymentColumn::Date] = static_cast<int>(rows[0].size() - 1);
            const ParsedNonWageCsv parsed = parseNonWageRows(rows, dated);
            EXPECT_TRUE(parsed.messages.empty()) << parsed.messages.front();
            ASSERT_EQ(parsed.rows.size(), 2u);
            EXPECT_EQ(parsed.rows[0].payment.category, NonWageCategory::Labour);
            EXPECT_EQ(parsed.rows[0].payment.income, 450000);
            EXPECT_EQ(parsed.rows[0].documentNumber, "11010519491231002X");
            EXPECT_EQ(parsed.rows[1].payment.category, NonWageCategory::Labour);
        }
#ifndef _WIN32
        // xlrd, the reader of most scripts around the client: the same texts and numbers.
        const fs::path json = dir.file("payments.json");
        const std::string command = "/usr/bin/python3 '" + std::string(QUORVANE_XLS_READBACK) +
                                    "' '" + xls.string() + "' > '" + json.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(json);
        const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(doc.is_array());
        EXPECT_EQ(doc[0]["name"], std::string(declarationSheetName(e.sheet)));
        const auto& rows = doc[0]["rows"];
        ASSERT_EQ(rows.size(), expected.size() + 1);
        for (std::size_t r = 0; r < expected.size(); ++r) {
            for (std::size_t c = 0; c < expected[r].size(); ++c) {
                const auto& cell = rows[r + 1][c];
                if (e.table.rows[r][c].kind == SheetCell::Kind::Amount)
                    EXPECT_EQ(toFen(cell.get<double>()), toFen(e.table.rows[r][c].amount));
                else if (expected[r][c].empty())
                    EXPECT_TRUE(cell.is_null()) << r << c;
                else
                    EXPECT_EQ(cell.get<std::string>(), expected[r][c]);
            }
        }
#endif
    }
}

} // namespace
} // namespace qv
