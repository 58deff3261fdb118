#include "exchange/salary_csv.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

using Status = CsvAmount::Status;

const std::string kBom = "\xEF\xBB\xBF";
// Typed out here rather than taken from the code, so that a wrong label anywhere in the
// field tables shows up as a wrong file.
const std::string kHeaderLine =
    "姓名,月份,本期收入,本期免税收入,基本养老保险费,基本医疗保险费,失业保险费,住房公积金,"
    "子女教育,住房贷款利息,住房租金,赡养老人,继续教育,3岁以下婴幼儿照护,个人养老金,"
    "企业(职业)年金,商业健康保险,税延养老保险,公务交通费用,通讯费用,律师办案费用,"
    "准予扣除的捐赠额,减免税额,协定减免,工资单个税扣缴,年终奖,西藏附加减除费用,其他";

std::string joinLines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

std::vector<std::string> splitAt(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto p = text.find(sep, start);
        parts.push_back(text.substr(start, p == std::string::npos ? p : p - start));
        if (p == std::string::npos)
            return parts;
        start = p + 1;
    }
}

// Every field set to its own column number (1-based), so a value in the wrong column shows.
MonthlyRecord numberedRecord() {
    MonthlyRecord r;
    r.salary = 3;
    r.freeIncome = 4;
    r.social.pension = 5;
    r.social.medical = 6;
    r.social.unemployment = 7;
    r.social.housingFund = 8;
    r.specialAddl.childEducation = 9;
    r.specialAddl.housingLoan = 10;
    r.specialAddl.housingRent = 11;
    r.specialAddl.elderlySupport = 12;
    r.specialAddl.continuingEdu = 13;
    r.specialAddl.infantCare = 14;
    r.specialAddl.personalPension = 15;
    r.other.enterpriseAnnuity = 16;
    r.other.commercialHealth = 17;
    r.other.deferredPension = 18;
    r.other.officialTransport = 19;
    r.other.communication = 20;
    r.other.lawyerFees = 21;
    r.donation = 22;
    r.taxReduction = 23;
    r.treatyReduction = 24;
    r.payrollTaxWithheld = 25;
    r.other.tibetAdditionalDeduction = 27;
    r.other.otherDeduction = 28;
    return r;
}

MonthlyRecord mergedOntoEmpty(const PartialMonthlyRecord& p) {
    return mergePartialRecord(emptyMonthlyRecord(), p);
}

std::vector<std::string> rowNames(const ParsedSalaryCsv& parsed) {
    std::vector<std::string> names;
    for (const auto& r : parsed.rows)
        names.push_back(r.name + "/" + std::to_string(r.month));
    return names;
}

// ---------------------------------------------------------------------------------------
// Writing

TEST(SalaryCsvWrite, EmptyListIsBomHeaderAndFinalLineFeed) {
    EXPECT_EQ(buildSalaryCsv({}), kBom + kHeaderLine + "\n");
}

TEST(SalaryCsvWrite, RowPutsEveryFieldInItsColumn) {
    YearRecords year = emptyYear();
    year[0] = numberedRecord();
    const std::string text = buildSalaryCsv({{"张三", year, 26}});
    const auto lines = splitAt(text, '\n');
    ASSERT_EQ(lines.size(), 1u + 12u + 1u); // header, twelve months, nothing after final LF
    EXPECT_EQ(lines[1],
              "张三,1,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28");
    // Later months: zero amounts, no payslip tax entered, bonus only in January.
    EXPECT_EQ(lines[2], "张三,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,0,0");
    EXPECT_EQ(lines[12], "张三,12,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,0,0");
    EXPECT_EQ(lines[13], "");
}

TEST(SalaryCsvWrite, ShortYearIsPaddedWithEmptyMonthsAndZeroPayrollIsNotEmpty) {
    MonthlyRecord jan;
    jan.payrollTaxWithheld = 0;
    const std::string text = buildSalaryCsv({{"李四", {jan}, 0}});
    const auto lines = splitAt(text, '\n');
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[1], "李四,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(lines[12], "李四,12,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,0,0");
}

TEST(SalaryCsvWrite, AmountsAreShortestPlainDecimals) {
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {10000, "10000"},
        {1234.5, "1234.5"},
        {0.1, "0.1"},
        {12345.68, "12345.68"},
        {0.07, "0.07"},
        {-0.0, "0"},
        {1e20, "100000000000000000000"},
        {0.000001, "0.000001"},
        {123456789.01, "123456789.01"},
    };
    for (const Case& c : cases) {
        MonthlyRecord r;
        r.salary = c.value;
        const auto lines = splitAt(buildSalaryCsv({{"x", {r}, c.value}}), '\n');
        const auto cells = splitAt(lines[1], ',');
        EXPECT_EQ(cells[2], c.text) << c.value;
        EXPECT_EQ(cells[25], c.text) << "bonus " << c.value;
    }
}

TEST(SalaryCsvWrite, CsvFieldQuotesOnlyWhenNeeded) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"张三", "张三"},         {"", ""},
        {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\nb", "\"a\nb\""},     {"a\rb", "\"a\rb\""},
        {" padded ", " padded "}, {"企业(职业)年金", "企业(职业)年金"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvField(c.in), c.out) << c.in;
}

TEST(SalaryCsvWrite, NameWithCommaAndQuoteRoundTrips) {
    const std::string name = "张,三 \"小\"";
    const std::string text = buildSalaryCsv({{name, emptyYear(), 0}});
    EXPECT_NE(text.find("\"张,三 \"\"小\"\"\",1,"), std::string::npos);
    const ParsedSalaryCsv parsed = parseSalaryCsv(text);
    EXPECT_TRUE(parsed.messages.empty());
    ASSERT_EQ(parsed.rows.size(), 12u);
    EXPECT_EQ(parsed.rows.front().name, name);
}

// ---------------------------------------------------------------------------------------
// Export entries, template, file names

TEST(SalaryCsvExport, CollectOrdersByPinyinKeepsRosterOrderOfSameNamesAndFillsGaps) {
    std::vector<Employee> employees(4);
    employees[0].id = "emp_1";
    employees[0].name = "张三";
    employees[1].id = "emp_2";
    employees[1].name = "艾伦";
    employees[2].id = "emp_3";
    employees[2].name = "李四";
    employees[3].id = "emp_4";
    employees[3].name = "张三";

    YearRecords first = emptyYear();
    first[4].salary = 8000;
    YearRecords malformed(3);
    malformed[0].salary = 99;
    const std::map<std::string, YearRecords> records{{"emp_1", first}, {"emp_3", malformed}};
    const std::map<std::string, double> bonuses{{"emp_1", 5000}};

    const auto all = collectExportEntries(employees, records, bonuses);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].name, "艾伦");
    EXPECT_EQ(all[1].name, "李四");
    EXPECT_EQ(all[2].name, "张三");
    EXPECT_EQ(all[3].name, "张三");
    EXPECT_EQ(all[2].records, first); // emp_1 before emp_4
    EXPECT_EQ(all[2].bonus, 5000);
    EXPECT_EQ(all[3].records, emptyYear());
    EXPECT_EQ(all[3].bonus, 0);
    EXPECT_EQ(all[1].records, emptyYear()); // three months are not a year
    EXPECT_EQ(all[0].records, emptyYear());

    const auto one = collectExportEntries(employees, records, bonuses, "emp_4");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "张三");
    EXPECT_EQ(one[0].bonus, 0);
    EXPECT_TRUE(collectExportEntries(employees, records, bonuses, "emp_x").empty());
}

TEST(SalaryCsvTemplate, WithoutNamesHoldsTheSampleEmployee) {
    const auto lines = splitAt(buildSalaryTemplate({"", "  ", "\xE3\x80\x80"}), '\n');
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], kBom + kHeaderLine);
    EXPECT_EQ(lines[1],
              "示例员工,1,10000,0,800,200,50,1200,1000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,0");
    EXPECT_EQ(lines[2], "示例员工,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,,0,0");
    EXPECT_FALSE(sampleMonthlyRecord().payrollTaxWithheld.has_value());
}

TEST(SalaryCsvTemplate, RosterTemplateImportsAsZerosAndKeepsPayslipTax) {
    const std::string text = buildSalaryTemplate({" 张三 ", "", "李四"});
    const auto lines = splitAt(text, '\n');
    ASSERT_EQ(lines.size(), 1u + 24u + 1u);
    EXPECT_EQ(lines[1], "张三,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,0");
    EXPECT_EQ(lines[13], "李四,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,0");

    const SalaryImport import = groupImportRowsByName(parseSalaryCsv(text).rows);
    ASSERT_EQ(import.size(), 2u);
    MonthlyRecord stored = numberedRecord();
    stored.payrollTaxWithheld = 88;
    for (const SalaryImportEntry& e : import.byEmployeeName()) {
        EXPECT_EQ(e.bonus, std::optional<double>(0));
        ASSERT_EQ(e.months.size(), 12u);
        for (const auto& [month, partial] : e.months) {
            MonthlyRecord expected = emptyMonthlyRecord();
            expected.payrollTaxWithheld = 88;
            EXPECT_EQ(mergePartialRecord(stored, partial), expected) << e.name << month;
        }
    }
}

TEST(SalaryCsvFileNames, UnitYearAndDate) {
    const DateParts today{2026, 1, 5};
    EXPECT_EQ(salaryExportFileName("a/b:c", 2025, {2025, 3, 14}),
              "月度工资_a_b_c_2025_20250314.csv");
    EXPECT_EQ(salaryExportFileName(std::nullopt, std::nullopt, today),
              "月度工资_单位_2026_20260105.csv");
    EXPECT_EQ(salaryExportFileName("", 2024, today), "月度工资_单位_2024_20260105.csv");
    EXPECT_EQ(salaryExportFileName("\\/:*?\"<>|单位", 2024, today),
              "月度工资__________单位_2024_20260105.csv");
    EXPECT_EQ(salaryExportFileName("示例单位_张三", 2025, today),
              "月度工资_示例单位_张三_2025_20260105.csv");
    EXPECT_EQ(salaryTemplateFileName("示例单位", 2025, 2030), "月度工资导入模板_示例单位_2025.csv");
    EXPECT_EQ(salaryTemplateFileName(std::nullopt, std::nullopt, 2030),
              "月度工资导入模板_单位_2030.csv");
    EXPECT_EQ(salaryTemplateFileName("a|b", std::nullopt, 2030), "月度工资导入模板_a_b_2030.csv");
}

// ---------------------------------------------------------------------------------------
// Format helpers

TEST(SalaryCsvSplit, LinesDropBomBlankLinesAndAnyLineEnding) {
    const std::string text = kBom + kBom + "a\r\nb\rc\n\n   \n\t\r\n\xE3\x80\x80\n\xC2\xA0\nd,\ne";
    const auto lines = splitCsvLines(text);
    // Only one BOM is removed; a second one stays with the first line.
    EXPECT_EQ(lines, (std::vector<std::string_view>{kBom + "a", "b", "c", "d,", "e"}));
    EXPECT_TRUE(splitCsvLines("").empty());
    EXPECT_TRUE(splitCsvLines(kBom + "\r\n \n").empty());
}

TEST(SalaryCsvSplit, FieldsFollowQuotingAndAreTrimmed) {
    struct Case {
        std::string_view line;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {"a,b,c", {"a", "b", "c"}},
        {"", {""}},
        {"a,", {"a", ""}},
        {",,", {"", "", ""}},
        {" a , b ", {"a", "b"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"ab\"c,d\"e,f", {"abc,de", "f"}},
        {"\"unterminated,still one", {"unterminated,still one"}},
        {"\" padded \",\xE3\x80\x80张三\xE3\x80\x80", {"padded", "张三"}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitCsvLine(c.line), c.fields) << c.line;
}

TEST(SalaryCsvAmount, CellsReadAsRoundedNonNegativeAmounts) {
    struct Case {
        std::string_view cell;
        Status status;
        double value;
    };
    const Case cases[] = {
        {"", Status::NotGiven, 0},
        {" \t", Status::NotGiven, 0},
        {"\xE3\x80\x80", Status::NotGiven, 0},
        {"12", Status::Given, 12},
        {" 3.456 ", Status::Given, 3.46},
        {"¥12,345.678元", Status::Given, 12345.68},
        {"￥1,000", Status::Given, 1000},
        {"8000 元", Status::Given, 8000},
        // The digits as written decide, not their nearest double (0.285 is 0.28499… there).
        {"0.125", Status::Given, 0.13},
        {"0.285", Status::Given, 0.29},
        {"1.005", Status::Given, 1.01},
        {"36000.005", Status::Given, 36000.01},
        {"0.0049999", Status::Given, 0},
        {"12345678.9951", Status::Given, 12345679},
        {"0.004", Status::Given, 0},
        {"1e3", Status::Given, 1000},
        {"2.5E-1", Status::Given, 0.25},
        {"+5", Status::Given, 5},
        {".5", Status::Given, 0.5},
        {"5.", Status::Given, 5},
        {"007", Status::Given, 7},
        {"-0", Status::Given, 0},
        {"1e-400", Status::Given, 0},
        {"5e-99999999999999999999", Status::Given, 0},
        // The ceiling: 1,000,000,000 yuan in one cell, after rounding.
        {"1000000000", Status::Given, 1e9},
        {"1,000,000,000.004", Status::Given, 1e9},
        {"1000000000.005", Status::TooLarge, 0},
        {"1e308", Status::TooLarge, 0},
        {"1e400", Status::TooLarge, 0},
        {"1e99999999999999999999", Status::TooLarge, 0},
        {"99999999999999999999", Status::TooLarge, 0},
        {"-1e400", Status::Negative, 0},
        {"-5", Status::Negative, 0},
        {"-0.01", Status::Negative, 0},
        {"abc", Status::Invalid, 0},
        {"元", Status::Invalid, 0},
        {"1 000", Status::Invalid, 0},
        {"12abc", Status::Invalid, 0},
        {".", Status::Invalid, 0},
        {"1e", Status::Invalid, 0},
        {"e5", Status::Invalid, 0},
        {"inf", Status::Invalid, 0},
        {"Infinity", Status::Invalid, 0},
        {"nan", Status::Invalid, 0},
        {"0x10", Status::Invalid, 0},
        {"１２", Status::Invalid, 0}, // full-width digits
        {"--1", Status::Invalid, 0},
        {"1.2.3", Status::Invalid, 0},
    };
    for (const Case& c : cases) {
        const CsvAmount a = parseCsvAmount(c.cell);
        EXPECT_EQ(a.status, c.status) << c.cell;
        if (c.status == Status::Given) {
            EXPECT_EQ(a.value, c.value) << c.cell;
            EXPECT_FALSE(std::signbit(a.value)) << c.cell;
        }
    }
}

TEST(SalaryCsvMonth, LeadingIntegerFromOneToTwelve) {
    struct Case {
        std::string_view cell;
        std::optional<int> month;
    };
    const Case cases[] = {
        {"3", 3},
        {"03", 3},
        {"3月", 3},
        {"3月份", 3},
        {" 12 ", 12},
        {"1", 1},
        {"12月", 12},
        {"3.5", 3},
        {"0", std::nullopt},
        {"13", std::nullopt},
        {"三月", std::nullopt},
        {"", std::nullopt},
        {"月", std::nullopt},
        {"-3", std::nullopt},
        {"abc", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseCsvMonth(c.cell), c.month) << c.cell;
}

// ---------------------------------------------------------------------------------------
// Reading

TEST(SalaryCsvRead, WholeFileFaultsGiveOneMessageAndNoRows) {
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    // 姓名 and 月份 in GBK: what a file in the wrong encoding looks like to the reader.
    const std::string gbkHeader = "\xD0\xD5\xC3\xFB,\xD4\xC2\xB7\xDD\n";
    const std::vector<Case> cases = {
        {"empty", "", "文件为空"},
        {"bom only", kBom, "文件为空"},
        {"blank lines", "\r\n  \n\xE3\x80\x80\n", "文件为空"},
        {"no month column", joinLines({"姓名,本期收入", "张三,100"}), "缺少必要列：姓名、月份"},
        {"no name column", joinLines({"月份,本期收入", "1,100"}), "缺少必要列：姓名、月份"},
        {"other encoding", gbkHeader + "\xD5\xC5\xC8\xFD,1\n", "缺少必要列：姓名、月份"},
    };
    for (const Case& c : cases) {
        const ParsedSalaryCsv parsed = parseSalaryCsv(c.text);
        EXPECT_TRUE(parsed.rows.empty()) << c.name;
        EXPECT_EQ(parsed.messages, std::vector<std::string>{c.message}) << c.name;
    }
}

TEST(SalaryCsvRead, LineFaultsAreReportedWithLineNumbersAndTheRestIsRead) {
    const std::string text = kBom + joinLines({
                                        "姓名,月份,本期收入,住房公积金,年终奖",
                                        "张三,1,5000,,",
                                        "",
                                        "  ,2,100,,",
                                        "李四,13,100,,",
                                        "",
                                        "王五,3,-5,,",
                                        "赵六,三月,1,,",
                                        ",,,,",
                                        "钱七,3月,1,2,奖金",
                                        "孙八,3月份,\"¥12,345.678元\",1200元,",
                                        "周九",
                                    });
    const ParsedSalaryCsv parsed = parseSalaryCsv(text);
    EXPECT_EQ(parsed.messages, (std::vector<std::string>{
                                   "第 3 行：姓名为空，已跳过",
                                   "第 4 行（李四）：月份无效，已跳过",
                                   "第 5 行（王五）：C 列「本期收入」为负数（-5），已跳过该行",
                                   "第 6 行（赵六）：月份无效，已跳过",
                                   "第 8 行（钱七）：E 列「年终奖」不是数字（奖金），已跳过该行",
                                   "第 10 行（周九）：月份无效，已跳过",
                               }));
    ASSERT_EQ(rowNames(parsed), (std::vector<std::string>{"张三/1", "孙八/3"}));
    const ParsedSalaryRow& sun = parsed.rows[1];
    EXPECT_EQ(sun.data.amount("salary"), 12345.68);
    EXPECT_EQ(sun.data.amount("housingFund"), 1200);
    EXPECT_EQ(sun.data.amount("freeIncome"), std::nullopt);
    EXPECT_FALSE(sun.bonusProvided);
    EXPECT_EQ(sun.bonus, std::nullopt);
}

TEST(SalaryCsvRead, StrayQuotesAndHugeAmountsRejectTheirLineWithAMessage) {
    const std::string text = kBom + joinLines({
                                        "姓名,月份,本期收入,年终奖",
                                        "张三,\"1,20000,0",
                                        "李四,1,\"8,000\",",
                                        "王五,2,1e308,",
                                        "赵六,3,1000000000,1000000000.01",
                                        "钱七,4,1000000000,",
                                        "孙八,5,5000,\"\"\"",
                                    });
    const ParsedSalaryCsv parsed = parseSalaryCsv(text);
    EXPECT_EQ(parsed.messages,
              (std::vector<std::string>{
                  "第 2 行：引号不成对，已跳过该行",
                  "第 4 行（王五）：C 列「本期收入」超出范围（1e308），已跳过该行",
                  "第 5 行（赵六）：D 列「年终奖」超出范围（1000000000.01），已跳过该行",
                  "第 7 行：引号不成对，已跳过该行",
              }));
    ASSERT_EQ(rowNames(parsed), (std::vector<std::string>{"李四/1", "钱七/4"}));
    EXPECT_EQ(parsed.rows[0].data.amount("salary"), 8000);
    EXPECT_EQ(parsed.rows[1].data.amount("salary"), 1e9);
}

// The window and the calculator feed a file in pieces; wherever the pieces are cut (inside
// a character, between CR and LF, right after the BOM) the result is that of the whole text.
TEST(SalaryCsvRead, PiecesGiveWhatTheWholeTextGives) {
    const std::string text = kBom + "姓名,月份,本期收入,年终奖\r\n张三,1,\"5,000\",100\r\r\n" +
                             "李四,13,1,\r\n\n王五,2,3.005,\r王五,3,x,\n赵六,1,\"2";
    const ParsedSalaryCsv whole = parseSalaryCsv(text);
    ASSERT_EQ(rowNames(whole), (std::vector<std::string>{"张三/1", "王五/2"}));
    ASSERT_EQ(whole.messages.size(), 3u);
    for (std::size_t piece = 1; piece <= 7; ++piece) {
        SalaryCsvReader reader;
        for (std::size_t at = 0; at < text.size(); at += piece)
            reader.feed(std::string_view(text).substr(at, piece));
        const ParsedSalaryCsv read = reader.finish();
        EXPECT_EQ(read.rows, whole.rows) << piece;
        EXPECT_EQ(read.messages, whole.messages) << piece;
    }
}

TEST(SalaryCsvRead, FirstInvalidAmountIsNamedInColumnOrderNotFileOrder) {
    // 住房公积金 stands before 本期收入 in the file, but 本期收入 comes first in the format.
    const auto parsed = parseSalaryCsv(joinLines({"住房公积金,姓名,本期收入,月份", "x,张三,y,1"}));
    EXPECT_EQ(parsed.messages, std::vector<std::string>{
                                   "第 2 行（张三）：C 列「本期收入」不是数字（y），已跳过该行"});
}

TEST(SalaryCsvRead, HeaderCellsMatchByTextWithExtraSpellingsAndLaterDuplicatesWin) {
    struct Case {
        std::string header;
        std::string line;
        double expectedAnnuity;
    };
    const std::vector<Case> cases = {
        {"姓名,月份,企业(职业)年金", "张三,1,10", 10},
        {"姓名,月份,企业（职业）年金", "张三,1,11", 11},
        {"姓名,月份,企业职业年金", "张三,1,12", 12},
        {" 企业(职业)年金 ,\"月份\",备注,姓名", "13,1,随便写,张三", 13},
        {"姓名,月份,企业(职业)年金,企业职业年金", "张三,1,1,14", 14},
    };
    for (const Case& c : cases) {
        const auto parsed = parseSalaryCsv(joinLines({c.header, c.line}));
        EXPECT_TRUE(parsed.messages.empty()) << c.header;
        ASSERT_EQ(parsed.rows.size(), 1u) << c.header;
        EXPECT_EQ(parsed.rows[0].name, "张三");
        EXPECT_EQ(parsed.rows[0].data.amount("enterpriseAnnuity"), c.expectedAnnuity) << c.header;
        EXPECT_EQ(mergedOntoEmpty(parsed.rows[0].data).other.enterpriseAnnuity, c.expectedAnnuity);
    }
}

TEST(SalaryCsvRead, AbsentColumnsAndShortLinesAreNotGiven) {
    const auto parsed = parseSalaryCsv(joinLines(
        {"姓名,月份,本期收入,工资单个税扣缴,年终奖", "张三,1", "张三,2,100", "张三,3,,0,"}));
    ASSERT_EQ(parsed.rows.size(), 3u);
    EXPECT_EQ(parsed.rows[0].data, PartialMonthlyRecord{});
    EXPECT_EQ(parsed.rows[1].data.amount("salary"), 100);
    EXPECT_EQ(parsed.rows[1].data.payrollTaxWithheld(), std::nullopt);
    EXPECT_EQ(parsed.rows[2].data.payrollTaxWithheld(), 0);
    EXPECT_EQ(parsed.rows[2].data.amount("salary"), std::nullopt);
    EXPECT_FALSE(parsed.rows[2].bonusProvided);
}

TEST(SalaryCsvRead, BonusMustAgreeAcrossAnEmployeesRows) {
    struct Case {
        std::string name;
        std::vector<std::string_view> lines; // after the header
        std::vector<std::string> messages;
        std::vector<std::string> rows;
        std::optional<double> zhangBonus; // after grouping
    };
    const std::vector<Case> cases = {
        {"once in January",
         {"张三,1,5000", "李四,1,", "张三,2,", "张三,3,"},
         {},
         {"张三/1", "李四/1", "张三/2", "张三/3"},
         5000},
        {"repeated equal amount",
         {"张三,1,5000", "张三,3,\"5,000\""},
         {},
         {"张三/1", "张三/3"},
         5000},
        {"differs in March: every row of the name goes",
         {"张三,1,5000", "李四,1,300", "张三,2,", "张三,3,6000", "李四,2,", "张三,4,"},
         {"第 5 "
          "行（张三）：年终奖金额不一致，已跳过该员工全部记录；请只在一行填写全年奖金，其余留空"},
         {"李四/1", "李四/2"},
         std::nullopt},
        {"compared with the most recent amount",
         {"张三,1,5000", "张三,2,6000", "张三,3,5000", "张三,4,5000"},
         {"第 3 "
          "行（张三）：年终奖金额不一致，已跳过该员工全部记录；请只在一行填写全年奖金，其余留空",
          "第 4 "
          "行（张三）：年终奖金额不一致，已跳过该员工全部记录；请只在一行填写全年奖金，其余留空"},
         {},
         std::nullopt},
        {"zero differs from an amount",
         {"张三,1,0", "张三,2,1"},
         {"第 3 "
          "行（张三）：年终奖金额不一致，已跳过该员工全部记录；请只在一行填写全年奖金，其余留空"},
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        std::string text = "姓名,月份,年终奖\n";
        for (std::string_view l : c.lines) {
            text += l;
            text += '\n';
        }
        const ParsedSalaryCsv parsed = parseSalaryCsv(text);
        EXPECT_EQ(parsed.messages, c.messages) << c.name;
        EXPECT_EQ(rowNames(parsed), c.rows) << c.name;
        const SalaryImport import = groupImportRowsByName(parsed.rows);
        const SalaryImportEntry* zhang = import.find("张三");
        if (c.zhangBonus) {
            ASSERT_NE(zhang, nullptr) << c.name;
            EXPECT_EQ(zhang->bonus, c.zhangBonus) << c.name;
        } else {
            EXPECT_EQ(zhang, nullptr) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Grouping and merging

TEST(SalaryImportGrouping, FirstAppearanceOrderAndLaterMonthRowReplacesWhole) {
    // Rows handed in directly: the reader itself refuses a name that gives a month twice
    // with different figures (see the namesake cases below).
    const auto parsed = parseSalaryCsv(
        joinLines({"姓名,月份,本期收入,住房公积金,年终奖", "张三,1,100,10,", "李四,1,200,,",
                   "艾伦,1,1,,", "张三,2,300,,", "张三,1,150,,800"}));
    std::vector<ParsedSalaryRow> rows;
    for (const auto& [name, month, salary, fund, bonus] : std::vector<
             std::tuple<std::string, int, double, std::optional<double>, std::optional<double>>>{
             {"张三", 1, 100, 10, std::nullopt},
             {"李四", 1, 200, std::nullopt, std::nullopt},
             {"艾伦", 1, 1, std::nullopt, std::nullopt},
             {"张三", 2, 300, std::nullopt, std::nullopt},
             {"张三", 1, 150, std::nullopt, 800}}) {
        ParsedSalaryRow& row = rows.emplace_back();
        row.name = name;
        row.month = month;
        row.data.setAmount("salary", salary);
        row.data.setAmount("housingFund", fund);
        row.bonus = bonus;
        row.bonusProvided = bonus.has_value();
        row.line = rows.size() + 1;
    }
    const SalaryImport import = groupImportRowsByName(rows);
    ASSERT_EQ(import.size(), 3u);
    EXPECT_EQ(import.byEmployeeName()[0].name, "张三");
    EXPECT_EQ(import.byEmployeeName()[1].name, "李四");
    EXPECT_EQ(import.byEmployeeName()[2].name, "艾伦");

    const SalaryImportEntry* zhang = import.find("张三");
    ASSERT_NE(zhang, nullptr);
    ASSERT_EQ(zhang->months.size(), 2u);
    const PartialMonthlyRecord& jan = zhang->months.at(1);
    EXPECT_EQ(jan.amount("salary"), 150);
    EXPECT_EQ(jan.amount("housingFund"), std::nullopt); // the earlier row's 10 is gone
    EXPECT_EQ(zhang->months.at(2).amount("salary"), 300);
    EXPECT_EQ(zhang->bonus, 800);
    EXPECT_EQ(zhang->firstLine, 2u);
    EXPECT_EQ(zhang->lastLine, 6u);
    EXPECT_EQ(import.find("李四")->bonus, std::nullopt);
    EXPECT_EQ(import.find("王五"), nullptr);

    // Read from the file, the same rows give 张三's January twice with different figures.
    EXPECT_EQ(parsed.messages,
              std::vector<std::string>{"第 2–5 行与第 6 行同为「张三」，无法区分，已跳过；"
                                       "请在文件中加入工号或证件号码列"});
    EXPECT_EQ(groupImportRowsByName(parsed.rows).find("张三"), nullptr);
}

// Two people of one name must never become one: none of that name's rows is taken, and the
// message names the lines of each.
TEST(SalaryImportGrouping, NamesakesInOneFileAreRefusedWithTheirLines) {
    std::vector<Employee> employees(3);
    employees[0].id = "emp_a";
    employees[0].name = "张伟";
    employees[1].id = "emp_b";
    employees[1].name = "张伟";
    employees[2].id = "emp_c";
    employees[2].name = "李四";
    YearRecords a = emptyYear();
    YearRecords b = emptyYear();
    YearRecords c = emptyYear();
    for (std::size_t m = 0; m < 12; ++m) {
        a[m].salary = 8000;
        b[m].salary = 30000;
        c[m].salary = 5000;
    }
    const std::string refusal = "请在文件中加入工号或证件号码列";
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> messages;
        std::vector<std::string> namesLeft; // of the rows kept, each once, in file order
    };
    const std::vector<Case> cases = {
        {"an export of two 张伟 (one block after the other)",
         buildSalaryCsv(
             collectExportEntries(employees, {{"emp_a", a}, {"emp_b", b}, {"emp_c", c}}, {})),
         // Sorted by name: 李四 2–13, then 张伟 14–25 and 26–37.
         {"第 14–25 行与第 26–37 行同为「张伟」，无法区分，已跳过；" + refusal},
         {"李四"}},
        {"two sets apart, with someone else between",
         joinLines({"姓名,月份,本期收入", "张伟,1,8000", "张伟,2,8000", "李四,1,5000",
                    "张伟,1,30000", "张伟,2,30000"}),
         {"第 2–3 行与第 5–6 行同为「张伟」，无法区分，已跳过；" + refusal},
         {"李四"}},
        {"three sets",
         joinLines({"姓名,月份,本期收入", "张伟,1,1", "张伟,1,2", "张伟,1,3"}),
         {"第 2 行、第 3 行与第 4 行同为「张伟」，无法区分，已跳过；" + refusal},
         {}},
        {"one person's months in two parts, none given twice",
         joinLines({"姓名,月份,本期收入", "张伟,1,8000", "李四,1,5000", "张伟,2,8000"}),
         {},
         {"张伟", "李四"}},
        {"the same rows twice (a sheet pasted twice) are one person",
         joinLines(
             {"姓名,月份,本期收入", "张伟,1,8000", "张伟,2,8000", "张伟,1,8000", "张伟,2,8000"}),
         {},
         {"张伟"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const ParsedSalaryCsv parsed = parseSalaryCsv(k.text);
        EXPECT_EQ(parsed.messages, k.messages);
        std::vector<std::string> names;
        for (const ParsedSalaryRow& row : parsed.rows) {
            if (std::find(names.begin(), names.end(), row.name) == names.end())
                names.push_back(row.name);
        }
        EXPECT_EQ(names, k.namesLeft);
    }
}

TEST(SalaryImportMerge, GivenFieldsReplaceAndPayslipTaxIsNeverCleared) {
    MonthlyRecord existing = numberedRecord();

    PartialMonthlyRecord nothing;
    EXPECT_EQ(mergePartialRecord(existing, nothing), existing);

    PartialMonthlyRecord some;
    EXPECT_TRUE(some.setAmount("salary", 9000));
    EXPECT_TRUE(some.setAmount("continuingEdu", 0));
    EXPECT_TRUE(some.setAmount("lawyerFees", 1.5));
    EXPECT_TRUE(some.setAmount("housingLoan", 77));
    EXPECT_TRUE(some.setAmount("housingLoan", std::nullopt)); // given, then taken back
    EXPECT_FALSE(some.setAmount("noSuchField", 1));
    MonthlyRecord expected = existing;
    expected.salary = 9000;
    expected.specialAddl.continuingEdu = 0;
    expected.other.lawyerFees = 1.5;
    EXPECT_EQ(mergePartialRecord(existing, some), expected);
    PartialMonthlyRecord same;
    same.setAmount(amountFieldIndex("lawyerFees"), 1.5);
    same.setAmount(amountFieldIndex("salary"), 9000);
    same.setAmount(amountFieldIndex("continuingEdu"), 0);
    EXPECT_EQ(some, same); // a field taken back leaves no trace

    struct PayrollCase {
        std::optional<double> existing;
        std::optional<double> given;
        std::optional<double> result;
    };
    const PayrollCase payroll[] = {
        {100, std::nullopt, 100},
        {std::nullopt, std::nullopt, std::nullopt},
        {100, 0, 0},
        {std::nullopt, 42.5, 42.5},
        {100, -3, 0},
        {100, std::numeric_limits<double>::quiet_NaN(), 100},
        {std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
    };
    for (const PayrollCase& c : payroll) {
        MonthlyRecord r;
        r.payrollTaxWithheld = c.existing;
        PartialMonthlyRecord p;
        p.setPayrollTaxWithheld(c.given);
        EXPECT_EQ(mergePartialRecord(r, p).payrollTaxWithheld, c.result);
    }
    EXPECT_EQ(amountFieldIndex("noSuchField"), kAmountFieldCount);
}

TEST(SalaryCsvRoundTrip, ExportThenImportRestoresEveryAmount) {
    YearRecords year = emptyYear();
    year[0] = numberedRecord();
    year[3].salary = 12345.67;
    year[3].social.housingFund = 0.01;
    year[3].payrollTaxWithheld = 0;
    year[11].other.communication = 99.9;
    year[11].payrollTaxWithheld = 1234.56;
    year[6].salary = 1.234; // more than two decimals come back rounded
    const std::string text = buildSalaryCsv({{"王五", year, 36000.5}});

    // Windows line endings, as a spreadsheet may save them, change nothing.
    std::string crlf;
    for (char ch : text) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    for (const std::string& file : {text, crlf}) {
        const ParsedSalaryCsv parsed = parseSalaryCsv(file);
        EXPECT_TRUE(parsed.messages.empty());
        const SalaryImport import = groupImportRowsByName(parsed.rows);
        ASSERT_EQ(import.size(), 1u);
        const SalaryImportEntry& e = import.byEmployeeName()[0];
        EXPECT_EQ(e.bonus, 36000.5);
        ASSERT_EQ(e.months.size(), 12u);

        MonthlyRecord stored;
        stored.payrollTaxWithheld = 7; // kept where the file has no payslip tax
        for (int m = 1; m <= 12; ++m) {
            MonthlyRecord expected = year[static_cast<std::size_t>(m - 1)];
            if (!expected.payrollTaxWithheld)
                expected.payrollTaxWithheld = 7;
            if (m == 7)
                expected.salary = 1.23;
            EXPECT_EQ(mergePartialRecord(stored, e.months.at(m)), expected) << "month " << m;
        }
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The mark of back pay travels as an optional column after ours: only files that hold a marked
// month carry it, a reader passes it over when absent, and an import without it keeps the
// marks already stored.
TEST(SalaryCsvBackPay, AnOptionalColumnWrittenOnlyWhenAMonthIsMarked) {
    SalaryExportEntry e{"张三", emptyYear(), 0};
    e.records[6].salary = 30000;
    const std::string plain = buildSalaryCsv({e});
    EXPECT_EQ(plain.find("离职后补发"), std::string::npos);
    EXPECT_EQ(std::count(plain.begin(), plain.begin() + plain.find('\n'), ','), 27);

    e.records[6].paidAfterLeaving = true;
    const std::string marked = buildSalaryCsv({e});
    const std::string header = marked.substr(0, marked.find('\n'));
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 28);
    EXPECT_TRUE(header.ends_with(",离职后补发"));

    const ParsedSalaryCsv parsed = parseSalaryCsv(marked);
    ASSERT_EQ(parsed.rows.size(), 12u);
    for (const ParsedSalaryRow& row : parsed.rows) {
        SCOPED_TRACE(row.month);
        EXPECT_EQ(row.data.paidAfterLeaving(), std::optional<bool>(row.month == 7));
    }
    // Read back over an empty year: the same twelve records.
    YearRecords back = emptyYear();
    for (const ParsedSalaryRow& row : parsed.rows)
        back[static_cast<std::size_t>(row.month - 1)] =
            mergePartialRecord(back[static_cast<std::size_t>(row.month - 1)], row.data);
    EXPECT_EQ(back, e.records);

    // Without the column the stored mark stays; with it an empty cell takes it away.
    MonthlyRecord stored;
    stored.paidAfterLeaving = true;
    for (const ParsedSalaryRow& row : parseSalaryCsv(plain).rows) {
        EXPECT_EQ(row.data.paidAfterLeaving(), std::nullopt);
        EXPECT_TRUE(mergePartialRecord(stored, row.data).paidAfterLeaving);
    }
    EXPECT_FALSE(mergePartialRecord(stored, parsed.rows[0].data).paidAfterLeaving);
}

// Identity columns come after all the others and only when someone has an identity; read
// back they give each row its person, and a file without them reads as it always did.
TEST(SalaryCsvIdentity, OptionalColumnsRoundTripAndKeyTheRows) {
    SalaryExportEntry plain{"李四", emptyYear(), 0};
    EXPECT_EQ(buildSalaryCsv({plain}).find("证件号码"), std::string::npos);

    SalaryExportEntry zhang{"张三", emptyYear(), 0};
    zhang.records[0].salary = 9000;
    zhang.identity.employeeNumber = "A001";
    zhang.identity.documentNumber = "11010519491231002X";
    zhang.identity.gender = "女";
    zhang.identity.birthDate = "1949-12-31";
    zhang.identity.mobile = "13800000000";
    const std::string text = buildSalaryCsv({zhang, plain});
    const std::string header = text.substr(0, text.find('\n'));
    EXPECT_TRUE(header.ends_with(",工号,证件类型,证件号码,国籍（地区）,性别,出生日期,"
                                 "手机号码,任职受雇从业类型"))
        << header;

    const ParsedSalaryCsv parsed = parseSalaryCsv(text);
    ASSERT_EQ(parsed.rows.size(), 24u);
    ASSERT_TRUE(parsed.rows[0].identity);
    EXPECT_EQ(*parsed.rows[0].identity, zhang.identity);
    EXPECT_EQ(parsed.rows[0].identity, parsed.rows[11].identity); // shared, not copied
    EXPECT_FALSE(parsed.rows[12].identity);                       // 李四: empty cells
    EXPECT_EQ(*parsed.rows[0].data.amount(std::string_view("salary")), 9000);

    // Two people of one name told apart by their numbers: two entries, no namesake refusal.
    const std::string twins = kBom + "姓名,月份,本期收入,*证件号码,工号\n"
                                     "王五,1,100,11010519491231002x,\n"
                                     "王五,1,200,110101198001010010,\n"
                                     "王五,2,300,,B7\n"
                                     "王五,3,400,110105194912310021,\n";
    const ParsedSalaryCsv read = parseSalaryCsv(twins);
    // A faulty number is no identity: that row is the name's, and says so.
    ASSERT_EQ(read.rows.size(), 4u);
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_EQ(
        read.messages[0],
        "第 5 行（王五）：证件号码校验位不符（第 18 位），请逐位核对号码，该行按姓名对应员工");
    EXPECT_FALSE(read.rows[3].identity);
    const SalaryImport grouped = groupImportRowsByName(read.rows);
    ASSERT_EQ(grouped.size(), 4u);
    EXPECT_EQ(grouped.byEmployeeName()[0].identity->documentNumber, "11010519491231002X");
    EXPECT_EQ(grouped.byEmployeeName()[1].identity->documentNumber, "110101198001010010");
    EXPECT_EQ(grouped.byEmployeeName()[2].identity->employeeNumber, "B7");
    EXPECT_EQ(grouped.find("王五"), &grouped.byEmployeeName()[3]); // the name's own entry
}

TEST(SalaryCsvBackPay, AMarkOtherThanYesOrNoSkipsItsLine) {
    const std::string text = kBom + "姓名,月份,本期收入,离职后补发\n张三,7,30000,是\n张三,8,1,否\n"
                                    "张三,9,2,\n张三,10,3,补发\n";
    const ParsedSalaryCsv parsed = parseSalaryCsv(text);
    ASSERT_EQ(parsed.rows.size(), 3u);
    EXPECT_EQ(parsed.rows[0].data.paidAfterLeaving(), std::optional<bool>(true));
    EXPECT_EQ(parsed.rows[1].data.paidAfterLeaving(), std::optional<bool>(false));
    EXPECT_EQ(parsed.rows[2].data.paidAfterLeaving(), std::optional<bool>(false));
    ASSERT_EQ(parsed.messages.size(), 1u);
    EXPECT_NE(parsed.messages[0].find("“离职后补发”应为“是”、“否”或留空（补发）"),
              std::string::npos);
}

} // namespace
} // namespace qv
