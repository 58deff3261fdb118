// The payments import's reader and plan: every encoding and workbook the salary file comes
// in, someone else's columns through the mapping, lines that cannot be taken, the limits,
// and which payee each line goes to.
#include "exchange/payments_file.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "exchange/input_limits.h"
#include "exchange/salary_workbook.h"
#include "exchange/xls_writer.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("quorvane-payments-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

std::string fixture(const std::string& name) {
    return std::string(QUORVANE_SALARY_FIXTURES) + "/" + name;
}

void writeText(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

SheetCell t(const char* s) {
    return SheetCell::textOf(s);
}
SheetCell a(double v) {
    return SheetCell::amountOf(v);
}

// The fixtures hold the calculator's sample: six payments of March and April 2026.
TEST(PaymentsFile, EveryEncodingAndWorkbookReadsTheSameRows) {
    const PaymentsFileRead reference = readPaymentsFile(QUORVANE_SAMPLE_PAYMENTS);
    ASSERT_FALSE(reference.failure);
    ASSERT_EQ(reference.parsed.rows.size(), 6u);
    EXPECT_TRUE(reference.parsed.messages.empty());
    EXPECT_EQ(reference.parsed.rows[5].payment.income, 2500001);
    EXPECT_EQ(reference.parsed.rows[5].payment.taxReduction, 10000);

    TempDir dir;
    SheetTable table;
    table.name = "支付";
    table.header = {"姓名",     "日期", "类别", "项目", "收入", "免税收入", "准予扣除的捐赠额",
                    "减免税额", "备注"};
    const SheetCell none = SheetCell::empty();
    table.rows = {
        {t("张三"), t("2026-03-05"), t("劳务报酬所得"), t("财务讲座"), a(2000), none, none, none,
         t("第一讲")},
        {t("李四"), t("2026-03-08"), t("稿酬所得"), none, a(4000), none, none, none, none},
        {t("张三"), t("2026-03-20"), t("劳务报酬所得"), t("财务讲座"), a(2500), none, none, none,
         t("第二讲")},
        {t("王五"), t("2026-03-21"), t("特许权使用费所得"), none, a(100000), none, none, none,
         t("软件许可")},
        {t("赵六"), t("2026-04-02"), t("劳务报酬所得"), none, a(3000), none, none, none, none},
        {t("赵六"), t("2026-04-09"), t("劳务报酬所得"), none, a(25000.01), none, a(1000), a(100),
         t("设计费")},
    };
    ASSERT_EQ(writeSheetTableXlsx(dir.file("p.xlsx"), table), std::nullopt);
    std::string xls;
    ASSERT_EQ(buildXlsWorkbook(table, xls), std::nullopt);
    writeText(dir.file("p.xls"), xls);

    const struct {
        std::string path;
        SalaryFileFormat format;
        TextEncoding encoding;
    } cases[] = {
        {fixture("payments-gbk.csv"), SalaryFileFormat::Text, TextEncoding::Gb18030},
        {fixture("payments-utf16.txt"), SalaryFileFormat::Text, TextEncoding::Utf16},
        {dir.file("p.xlsx"), SalaryFileFormat::Xlsx, TextEncoding::Utf8},
        {dir.file("p.xls"), SalaryFileFormat::Xls, TextEncoding::Utf8},
    };
    for (const auto& c : cases) {
        const PaymentsFileRead read = readPaymentsFile(c.path);
        ASSERT_FALSE(read.failure) << c.path << *read.failure;
        EXPECT_EQ(read.format, c.format) << c.path;
        if (c.format == SalaryFileFormat::Text) {
            EXPECT_EQ(read.encoding, c.encoding) << c.path;
        }
        EXPECT_TRUE(read.parsed.messages.empty()) << c.path;
        ASSERT_EQ(read.parsed.rows.size(), reference.parsed.rows.size()) << c.path;
        for (std::size_t i = 0; i < read.parsed.rows.size(); ++i) {
            EXPECT_EQ(read.parsed.rows[i].payment, reference.parsed.rows[i].payment) << c.path << i;
            EXPECT_EQ(read.parsed.rows[i].date, reference.parsed.rows[i].date) << c.path << i;
            EXPECT_EQ(read.parsed.rows[i].line, reference.parsed.rows[i].line) << c.path << i;
        }
    }
}

// A clerk's own sheet: a title above the header, other names for the columns, the
// withholding client's star, an intern column; the first five of our columns found, the
// rest not proposed.
TEST(PaymentsFile, SomeoneElsesColumnsAreProposedAndReadThroughTheMapping) {
    const PreviewRows rows = {
        {"2026年3月劳务费发放表"},
        {"序号", "收款人", "*证件号码", "支付日期", "所得项目", "金额（元）", "实习", "说明"},
        {"1", "张三", "11010519491231002X", "2026-03-05", "劳务报酬", "3,000.00", "否", "讲课"},
        {"2", "小明", "", "2026-03-06", "劳务报酬所得", "2000", "是", ""},
        {"3", "李四", "", "2026/3/7", "稿酬", "abc", "", ""},
    };
    const PaymentColumnMapping m = suggestPaymentColumnMapping(rows);
    EXPECT_EQ(m.headerLine, 2u);
    EXPECT_EQ(m[PaymentColumn::Name], 1);
    EXPECT_EQ(m[PaymentColumn::DocumentNumber], 2);
    EXPECT_EQ(m[PaymentColumn::Date], 3);
    EXPECT_EQ(m[PaymentColumn::Category], 4);
    EXPECT_EQ(m[PaymentColumn::Income], 5);
    EXPECT_EQ(m[PaymentColumn::Intern], 6);
    EXPECT_EQ(m[PaymentColumn::Note], -1);
    EXPECT_EQ(m[PaymentColumn::Project], -1);
    EXPECT_TRUE(paymentMappingComplete(m));
    // Our own headers alone do not make this file readable.
    EXPECT_FALSE(paymentMappingComplete(exactPaymentColumns(rows[1])));

    const ParsedNonWageCsv parsed = parseNonWageRows(rows, m);
    ASSERT_EQ(parsed.rows.size(), 2u);
    EXPECT_EQ(parsed.rows[0].line, 3u);
    EXPECT_EQ(parsed.rows[0].payment.income, 300000);
    EXPECT_EQ(parsed.rows[0].documentNumber, "11010519491231002X");
    EXPECT_EQ(parsed.rows[0].intern, false);
    EXPECT_EQ(parsed.rows[1].intern, true);
    EXPECT_EQ(parsed.messages, std::vector<std::string>{"第 5 行：收入“abc”不是数字，已跳过"});

    // A mapping without a required column reads nothing and says so.
    PaymentColumnMapping partial = m;
    partial[PaymentColumn::Category] = -1;
    const ParsedNonWageCsv none = parseNonWageRows(rows, partial);
    EXPECT_TRUE(none.rows.empty());
    ASSERT_EQ(none.messages.size(), 1u);
    EXPECT_TRUE(none.messages[0].starts_with("表头缺少列：类别")) << none.messages[0];
}

TEST(PaymentsFile, UnreadableLinesAreNamedAndTheFileAsAWholeRefusedBeyondItsLimits) {
    TempDir dir;
    writeText(dir.file("bad.csv"), "姓名,日期,类别,收入,是否学生实习\n"
                                   "张三,2026-03-01,稿酬,100,也许\n"
                                   "\xE2\x80\xAE李四,2026-03-01,稿酬,100,\n"
                                   "王五,2026-03-01,稿酬,100,是\n");
    const PaymentsFileRead bad = readPaymentsFile(dir.file("bad.csv"));
    ASSERT_FALSE(bad.failure);
    ASSERT_EQ(bad.parsed.rows.size(), 1u);
    ASSERT_EQ(bad.parsed.messages.size(), 2u);
    EXPECT_EQ(bad.parsed.messages[0],
              "第 2 行：是否学生实习“也许”无法识别（须为 是 或 否），已跳过");
    EXPECT_TRUE(bad.parsed.messages[1].starts_with("第 3 行：")) << bad.parsed.messages[1];
    EXPECT_TRUE(bad.parsed.messages[1].ends_with("，已跳过"));

    // One row more than the limit: nothing is taken, and the limit is named.
    std::string many = "姓名,日期,类别,收入\n";
    for (std::size_t i = 0; i < limits::kMaxPaymentRows; ++i)
        many += "甲,2026-01-01,稿酬,1\n";
    writeText(dir.file("many.csv"), many);
    const PaymentsFileRead tooMany = readPaymentsFile(dir.file("many.csv"));
    ASSERT_TRUE(tooMany.failure);
    EXPECT_EQ(*tooMany.failure, "文件超过 200,000 行的限制，未导入任何数据");
    EXPECT_TRUE(tooMany.parsed.rows.empty());

    // Neither UTF-8 nor GB18030: the salary file's message.
    writeText(dir.file("binary.csv"), std::string("\x80\x80\x80,\xFF\n", 6));
    const PaymentsFileRead binary = readPaymentsFile(dir.file("binary.csv"));
    ASSERT_TRUE(binary.failure);
    EXPECT_EQ(*binary.failure, kUnknownEncodingMessage);

    const PaymentsFileRead missing = readPaymentsFile(dir.file("none.csv"));
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(*missing.failure, kUnreadableFileMessage);
}

Payee payee(const char* id, const char* name, const char* number = "",
            const char* employeeNumber = "") {
    Payee p;
    p.id = id;
    p.name = name;
    p.identity.documentNumber = number;
    p.identity.employeeNumber = employeeNumber;
    return p;
}

NonWageCsvRow row(std::size_t line, const char* name, const char* number = "",
                  const char* date = "2026-03-01", const char* employeeNumber = "") {
    NonWageCsvRow r;
    r.line = line;
    r.date = date;
    r.payment.payee = name;
    r.payment.year = std::stoi(std::string(date).substr(0, 4));
    r.payment.month = std::stoi(std::string(date).substr(5, 2));
    r.payment.category = NonWageCategory::Labour;
    r.payment.income = 100000;
    r.documentNumber = number;
    r.employeeNumber = employeeNumber;
    return r;
}

// By 证件号码 first (whatever the name), then by 姓名; namesakes need the number; an unknown
// name or number makes one new payee for all its lines; what the store would refuse is left
// out with its reason.
TEST(PaymentsFile, EachLineGoesToThePayeeItsNumberOrNameNames) {
    const std::vector<Payee> existing = {
        payee("p1", "张三", "11010519491231002X"),
        payee("p2", "李四"),
        payee("p3", "王五"),
        payee("p4", "王五"),
        payee("p5", "钱七", "", "A01"),
    };
    ParsedNonWageCsv parsed;
    parsed.messages = {"第 2 行：姓名为空，已跳过"};
    parsed.rows = {
        row(3, "张三丰", "11010519491231002x"),   // number wins over the name
        row(4, "李四", "44030419900307123X"),     // the payee of that name without number
        row(5, "王五"),                           // two of that name: skipped
        row(6, "赵六"),                           // new
        row(7, "赵六"),                           // the same new payee
        row(8, "赵六", "310115198506124561"),     // another 赵六: new, by number
        row(9, "孙八", "110105194912310021"),     // a number that fails its check
        row(10, "张三", "", "2027-01-05"),        // outside the year
        row(11, "周九", "", "2026-03-01", "A01"), // 工号 of 钱七
        row(12, "吴十", "", "2027-01-01"),        // new, but its only line is refused
    };
    parsed.rows[3].intern = true;
    const PaymentImportPlan plan = planPaymentImport(parsed, existing, 2026);

    ASSERT_EQ(plan.payments.size(), 5u);
    EXPECT_EQ(plan.lines, (std::vector<std::size_t>{3, 4, 6, 7, 8}));
    EXPECT_EQ(plan.payments[0].payeeId, "p1");
    EXPECT_EQ(plan.payments[1].payeeId, "p2");
    ASSERT_EQ(plan.newPayees.size(), 2u);
    EXPECT_EQ(plan.newPayees[0].name, "赵六");
    EXPECT_TRUE(plan.newPayees[0].intern);
    EXPECT_EQ(plan.newPayees[0].identity.documentNumber, "");
    EXPECT_EQ(plan.newPayees[1].identity.documentNumber, "310115198506124561");
    EXPECT_EQ(plan.newPayees[1].identity.gender, "女");
    EXPECT_EQ(plan.payments[2].payeeId, plan.newPayees[0].id);
    EXPECT_EQ(plan.payments[3].payeeId, plan.newPayees[0].id);
    EXPECT_EQ(plan.payments[4].payeeId, plan.newPayees[1].id);
    EXPECT_EQ(plan.toNewPayee, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(plan.payments[0].date, "2026-03-01");
    EXPECT_EQ(plan.payments[0].income, 100000);

    ASSERT_EQ(plan.messages.size(), 6u);
    EXPECT_EQ(plan.messages[0], "第 2 行：姓名为空，已跳过");
    EXPECT_EQ(plan.messages[1],
              "第 5 行：有 2 名收款人叫王五，请在文件中填写证件号码以区分，已跳过");
    EXPECT_TRUE(plan.messages[2].starts_with("第 9 行：证件号码校验位不符")) << plan.messages[2];
    EXPECT_TRUE(plan.messages[3].starts_with("第 10 行：支付日期 2027-01-05 不在 2026 年内"))
        << plan.messages[3];
    EXPECT_EQ(plan.messages[4], "第 11 行：工号 A01 已是收款人钱七的工号，已跳过");
    EXPECT_TRUE(plan.messages[5].starts_with("第 12 行：")) << plan.messages[5];
}

} // namespace
} // namespace qv
