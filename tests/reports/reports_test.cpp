// The documents as a reader gets them: PDF text through poppler's pdftotext, fonts through
// pdffonts, the workbook unzipped and read back.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "report_test_support.h"
#include "reports/report_data.h"
#include "reports/report_files.h"
#include "reports/report_pdf.h"
#include "reports/results_workbook.h"
#include "state/app_store.h"
#include "xlsx_test_reader.h"

namespace qv::test {

namespace {

const QDate kMadeOn(2026, 3, 15);

// 张三: 20000 a month, 2000 pension, 2000 child education: 11000 taxable a month.
// Cumulative withholding: January–March 330.00 each (3%), April 44000 × 10% − 2520 − 990 =
// 890.00, May to December 1100.00 each; the year 10680.00 on 240000.00 of income, December's
// cumulative taxable income 132000.00. Payslips of January–March say 330, 330, 300: entered
// 960.00, differences 0, 0, −30.00. The bonus of 30000 costs 900.00 separately (2500 a month:
// 3%) and 15480 − 10680 = 4800.00 merged (162000 × 20% − 16920), so separate wins by 3900.00;
// the year's tax is 10680 + 900 = 11580, and the payslips prepaid 30.00 less than that.
ReportStaff member(std::string name, double salary) {
    ReportStaff s;
    s.name = std::move(name);
    s.salary = salary;
    return s;
}

ReportStaff zhangSan() {
    ReportStaff s;
    s.name = "张三";
    s.salary = 20000;
    s.pension = 2000;
    s.childEducation = 2000;
    s.bonus = 30000;
    s.payslipTax = {{1, 330}, {2, 330}, {3, 300}};
    return s;
}

class ReportsTest : public ::testing::Test {
protected:
    ReportsTest() : store(nullptr) {
        store.setCurrentYearSource([] { return 2025; });
    }

    void load(const std::vector<ReportStaff>& staff) {
        store.hydrateFromSnapshot(reportWorkspace(staff));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // With QUORVANE_KEEP_REPORTS set to a folder, the documents are also left there to be
    // looked at (tools/report-pages.sh turns them into page images).
    static void keep(const QString& file) {
        const QString folder = qEnvironmentVariable("QUORVANE_KEEP_REPORTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        const QString target = QDir(folder).filePath(QFileInfo(file).fileName());
        QFile::remove(target);
        QFile::copy(file, target);
    }

    QTemporaryDir dir;
    AppStore store;
};

// The line of the page that starts with the text (after blanks), or an empty text.
QString lineStartingWith(const QString& page, const QString& start) {
    for (const QString& line : page.split(u'\n'))
        if (line.trimmed().startsWith(start))
            return line;
    return {};
}

// Whether the text holds the words, blanks aside: pdftotext puts a blank between a Chinese
// and a Latin run only where the gap is wide.
bool has(const QString& text, const QString& words) {
    QString a = text;
    QString b = words;
    a.remove(QRegularExpression(QStringLiteral("\\s+")));
    b.remove(QRegularExpression(QStringLiteral("\\s+")));
    return a.contains(b);
}

QStringList fields(const QString& line) {
    return line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

TEST_F(ReportsTest, StatementShowsTheEmployeesFiguresAndTotals) {
    QV_NEEDS_POPPLER_TOOLS();
    load({zhangSan(), member("李四", 10000)});
    const ReportData data = collectReportData(store, "emp_0");
    const std::optional<QByteArray> pdf = statementsPdf(data, kMadeOn);
    ASSERT_TRUE(pdf);
    const QString file = path(QStringLiteral("statement.pdf"));
    ASSERT_TRUE(writeFile(file, *pdf));
    keep(file);

    const QStringList pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 1);
    const QString& text = pages[0];
    // 人 and 入 are drawn with the glyphs of the Kangxi radicals; the text must still say 人.
    EXPECT_TRUE(has(text, QStringLiteral("个人全年预扣明细"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x2F08)));
    EXPECT_TRUE(has(text, QStringLiteral("本期收入")));
    EXPECT_TRUE(has(text, QStringLiteral("张三")));
    EXPECT_TRUE(has(text, QStringLiteral("测试单位")));
    EXPECT_TRUE(has(text, QStringLiteral("制表日期：2026-03-15")));
    EXPECT_TRUE(has(text, QStringLiteral("第 1 页 / 共 1 页")));

    struct Row {
        const char* name;
        QString start;
        QStringList expected; // the fields of the line in order
    };
    const std::vector<Row> rows{
        {"january",
         QStringLiteral("1月"),
         {QStringLiteral("1月"), QStringLiteral("20000.00"), QStringLiteral("11000.00"),
          QStringLiteral("3%"), QStringLiteral("330.00"), QStringLiteral("330.00"),
          QStringLiteral("330.00"), QStringLiteral("0.00")}},
        {"march, too little withheld",
         QStringLiteral("3月"),
         {QStringLiteral("3月"), QStringLiteral("20000.00"), QStringLiteral("33000.00"),
          QStringLiteral("3%"), QStringLiteral("330.00"), QStringLiteral("990.00"),
          QStringLiteral("300.00"), QStringLiteral("-30.00")}},
        {"april, the next bracket",
         QStringLiteral("4月"),
         {QStringLiteral("4月"), QStringLiteral("20000.00"), QStringLiteral("44000.00"),
          QStringLiteral("10%"), QStringLiteral("890.00"), QStringLiteral("1880.00"),
          QStringLiteral("—"), QStringLiteral("—")}},
        {"december",
         QStringLiteral("12月"),
         {QStringLiteral("12月"), QStringLiteral("20000.00"), QStringLiteral("132000.00"),
          QStringLiteral("10%"), QStringLiteral("1100.00"), QStringLiteral("10680.00"),
          QStringLiteral("—"), QStringLiteral("—")}},
        {"totals",
         QStringLiteral("合计"),
         {QStringLiteral("合计"), QStringLiteral("240000.00"), QStringLiteral("10680.00"),
          QStringLiteral("10680.00"), QStringLiteral("960.00"), QStringLiteral("-30.00")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fields(lineStartingWith(text, row.start)), row.expected);
    }

    // The bonus comparison, the best split and the settlement estimate.
    EXPECT_TRUE(has(text, QStringLiteral("900.00")));
    EXPECT_TRUE(has(text, QStringLiteral("4800.00")));
    EXPECT_TRUE(has(text, QStringLiteral("推荐「单独计税」，较另一方案约省 3900.00 元")));
    // All separate is best: a split that saves nothing is not offered.
    EXPECT_FALSE(has(text, QStringLiteral("最优拆分")));
    // March's payslip shows 30.00 less than the program withholds: that much is to pay, and
    // at most 400 need not be.
    EXPECT_TRUE(has(text, QStringLiteral("预计汇算应补 30.00 元")));
    EXPECT_TRUE(has(text, QStringLiteral("汇算需补税金额不超过400元，依规无需办理汇算。")));
    EXPECT_TRUE(has(text, QStringLiteral("累计预扣法")));

    // The Chinese text is set in the simplified Chinese cut, embedded in the file.
    const QString fonts = pdfFonts(file);
    const QStringList fontLines = fonts.split(u'\n').filter(QStringLiteral("NotoSansCJKsc"));
    ASSERT_FALSE(fontLines.isEmpty()) << fonts.toStdString();
    for (const QString& line : fontLines)
        EXPECT_EQ(fields(line).value(fields(line).size() - 5), QStringLiteral("yes"))
            << "not embedded: " << line.toStdString();
}

// 144000.01 ÷ 12 is above 12000, in the 20 % row: two decimals would say 12000.00.
TEST_F(ReportsTest, StatementShowsTheBonusAverageWithTheDecimalsThatDecideItsRow) {
    QV_NEEDS_POPPLER_TOOLS();
    ReportStaff s = member("李四", 10000);
    s.bonus = 144000.01;
    load({s});
    const std::optional<QByteArray> pdf = statementsPdf(collectReportData(store, "emp_0"), kMadeOn);
    ASSERT_TRUE(pdf);
    const QString file = path(QStringLiteral("average.pdf"));
    ASSERT_TRUE(writeFile(file, *pdf));
    const QString text = pdfPages(file).join(u'\n');
    EXPECT_TRUE(has(text, QStringLiteral("按奖金÷12=12000.0008 元查按月换算表，税率 20%")))
        << text.toStdString();
}

TEST_F(ReportsTest, AllStatementsInPinyinOrderAndCancellable) {
    QV_NEEDS_POPPLER_TOOLS();
    // 马 and 龙 share their glyphs with the simplified radicals ⻢ and ⻰ of the supplement.
    load({member("马龙", 9000), member("安然", 12000), member("李四", 15000)});
    const ReportData data = collectReportData(store);
    std::vector<int> told;
    const std::optional<QByteArray> pdf = statementsPdf(data, kMadeOn, [&](int done, int total) {
        EXPECT_EQ(total, 3);
        told.push_back(done);
        return true;
    });
    ASSERT_TRUE(pdf);
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
    const QString file = path(QStringLiteral("all.pdf"));
    ASSERT_TRUE(writeFile(file, *pdf));
    const QStringList pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 3);
    // an, li, ma; each page names its employee's page and the file's.
    const std::vector<QString> order{QStringLiteral("安然"), QStringLiteral("李四"),
                                     QStringLiteral("马龙")};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const QString& page = pages[static_cast<qsizetype>(i)];
        EXPECT_TRUE(has(page, order[i])) << i;
        EXPECT_TRUE(
            has(page, QStringLiteral("%1 1/1 · 第 %2 页 / 共 3 页").arg(order[i]).arg(i + 1)))
            << page.toStdString();
    }

    int calls = 0;
    const std::optional<QByteArray> stopped =
        statementsPdf(data, kMadeOn, [&](int, int) { return ++calls < 2; });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(calls, 2);
}

TEST_F(ReportsTest, UnitSummaryOf2000RepeatsTheHeaderOnEveryPage) {
    QV_NEEDS_POPPLER_TOOLS();
    std::vector<ReportStaff> staff;
    for (int i = 0; i < 2000; ++i)
        staff.push_back(member(QStringLiteral("员工%1").arg(i, 4, 10, QChar(u'0')).toStdString(),
                               8000.0 + 10 * i));
    load(staff);
    const UnitSummary summary = buildUnitSummary(collectReportData(store));
    const QString file = path(QStringLiteral("summary.pdf"));
    ASSERT_TRUE(writeFile(file, unitSummaryPdf(summary, kMadeOn)));
    keep(file);

    // Landscape A4 (595.28 pt high), margins 30: the table has 545.28 − 52 = 493.28 pt less
    // the title (36), the header row (18) and the footnote (16): 423.28 / 13.5 = 31 rows a
    // page, 2001 rows with the total: 65 pages, every column on one band.
    EXPECT_EQ(unitSummaryPageCount(summary), 65);
    EXPECT_EQ(pdfPageCount(file), 65);
    const QStringList pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 65);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QString header = lineStartingWith(pages[p], QStringLiteral("姓名"));
        ASSERT_FALSE(header.isEmpty());
        EXPECT_TRUE(header.contains(QStringLiteral("1月")));
        EXPECT_TRUE(header.contains(QStringLiteral("12月")));
        EXPECT_TRUE(header.contains(QStringLiteral("全年合计")));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("全员预扣汇总")));
        EXPECT_TRUE(has(pages[p], QStringLiteral("第 %1 页 / 共 65 页").arg(p + 1)));
        // The names run on from page to page.
        const QString firstName = QStringLiteral("员工%1").arg(p * 31, 4, 10, QChar(u'0'));
        EXPECT_FALSE(lineStartingWith(pages[p], firstName).isEmpty());
    }
    // The last page ends with the last employee and the totals.
    EXPECT_FALSE(lineStartingWith(pages.back(), QStringLiteral("员工1999")).isEmpty());
    const QStringList totals = fields(lineStartingWith(pages.back(), QStringLiteral("合计")));
    ASSERT_EQ(totals.size(), 16);
    EXPECT_EQ(totals[13], QString::fromStdString(formatAmount(summary.table.grandTotal)));
    EXPECT_EQ(totals[14], QStringLiteral("—"));
    EXPECT_EQ(totals[15], QString::fromStdString(settlementCellText(summary.settlementTotal)));
}

TEST_F(ReportsTest, WorkbookReadsBackWithTheSameNumbers) {
    load({zhangSan(), member("安然", 4000)});
    const ReportData data = collectReportData(store);
    const QString file = path(QStringLiteral("results.xlsx"));
    ASSERT_EQ(writeResultsWorkbook(file, data), std::nullopt);
    EXPECT_FALSE(QDir(dir.path())
                     .entryList(QDir::Hidden | QDir::Files)
                     .join(u',')
                     .contains(QStringLiteral(".part")));
#ifdef Q_OS_UNIX
    // It holds salaries: nobody but its owner may read it.
    EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif

    const auto book = readXlsx(file);
    ASSERT_TRUE(book);
    ASSERT_TRUE(book->count(QStringLiteral("全员汇总")));
    ASSERT_TRUE(book->count(QStringLiteral("各月明细")));

    const XlsxSheet& staff = book->at(QStringLiteral("全员汇总"));
    EXPECT_EQ(staff.frozenRows, 1);
    EXPECT_EQ(staff.frozenColumns, 1);
    EXPECT_EQ(staff.cell(0, 0), QVariant(QStringLiteral("姓名")));
    EXPECT_EQ(staff.cell(0, 13), QVariant(QStringLiteral("全年合计")));
    // 安然 first (an), below the 5000 a month threshold: no tax at all.
    EXPECT_EQ(staff.cell(1, 0), QVariant(QStringLiteral("安然")));
    EXPECT_EQ(staff.cell(1, 13), QVariant(0.0));
    EXPECT_FALSE(staff.cell(1, 14).isValid()); // no payslip tax entered
    EXPECT_EQ(staff.cell(2, 0), QVariant(QStringLiteral("张三")));
    const std::vector<double> zhangMonths{330,  330,  330,  890,  1100, 1100,
                                          1100, 1100, 1100, 1100, 1100, 1100};
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(staff.cell(2, m + 1), QVariant(zhangMonths[static_cast<std::size_t>(m)]))
            << "month " << m + 1;
    EXPECT_EQ(staff.cell(2, 13), QVariant(10680.0));
    EXPECT_EQ(staff.cell(2, 14), QVariant(-30.0));
    EXPECT_EQ(staff.cell(3, 0), QVariant(QStringLiteral("合计")));
    EXPECT_EQ(staff.cell(3, 13), QVariant(10680.0));
    EXPECT_EQ(staff.cell(3, 14), QVariant(-30.0));
    // The all-staff card's 预计汇算退补, as a number: the same balances and their total.
    const UnitSummary summary = buildUnitSummary(data);
    ASSERT_EQ(summary.settlements.size(), 2u);
    EXPECT_EQ(staff.cell(0, 15), QVariant(QStringLiteral("预计汇算退补（正数应退，负数应补）")));
    EXPECT_EQ(staff.cell(1, 15), QVariant(fromFen(summary.settlements[0])));
    EXPECT_EQ(staff.cell(2, 15), QVariant(fromFen(summary.settlements[1])));
    EXPECT_EQ(staff.cell(3, 15), QVariant(fromFen(summary.settlementTotal)));

    const XlsxSheet& months = book->at(QStringLiteral("各月明细"));
    EXPECT_EQ(months.frozenRows, 1);
    ASSERT_EQ(months.rows.size(), 1u + 24u);
    EXPECT_EQ(months.cell(0, 3), QVariant(QStringLiteral("累计应纳税所得额")));
    // 张三's April: row 1 + 12 (安然) + 3.
    const int april = 16;
    EXPECT_EQ(months.cell(april, 0), QVariant(QStringLiteral("张三")));
    EXPECT_EQ(months.cell(april, 1), QVariant(4.0));
    EXPECT_EQ(months.cell(april, 2), QVariant(20000.0));
    EXPECT_EQ(months.cell(april, 3), QVariant(44000.0));
    EXPECT_EQ(months.cell(april, 4), QVariant(0.1));
    EXPECT_EQ(months.cell(april, 5), QVariant(890.0));
    EXPECT_EQ(months.cell(april, 6), QVariant(1880.0));
    EXPECT_FALSE(months.cell(april, 7).isValid());
    EXPECT_EQ(months.cell(april - 1, 7), QVariant(300.0));
    EXPECT_EQ(months.cell(april - 1, 8), QVariant(-30.0));
}

// Payments to payees stand under the wage total in both documents of the unit, by item and
// month, with every item's total; a year without them keeps the documents as they were.
TEST_F(ReportsTest, TheUnitDocumentsCarryTheOtherItemsUnderTheWageTotal) {
    load({zhangSan()});
    EXPECT_TRUE(buildUnitSummary(collectReportData(store)).otherIncome.empty());
    const PayeeEditOutcome payee = store.addPayee(Payee{.name = "李老师"});
    ASSERT_TRUE(payee) << payee.fault;
    ASSERT_TRUE(store.addPayment({.payeeId = payee.id, .date = "2025-03-05", .income = 300000}));
    ASSERT_TRUE(store.addPayment({.payeeId = payee.id,
                                  .date = "2025-05-08",
                                  .category = NonWageCategory::Royalty,
                                  .income = 400001}));
    const ReportData data = collectReportData(store);
    const UnitSummary summary = buildUnitSummary(data);
    ASSERT_EQ(summary.otherIncome.size(), 3u);
    EXPECT_EQ(summary.otherIncome[0].label, "劳务报酬所得");
    EXPECT_EQ(summary.otherIncome[0].months[2], std::optional<Fen>(44000));
    EXPECT_EQ(summary.otherIncome[0].months[3], std::nullopt);
    // 4,000.01 less 20 %: 3,200.01 × 20 % = 640.00.
    EXPECT_EQ(summary.otherIncome[1].label, "特许权使用费所得");
    EXPECT_EQ(summary.otherIncome[1].months[4], std::optional<Fen>(64000));
    EXPECT_EQ(summary.otherIncome[2].label, "全部所得合计");
    EXPECT_EQ(summary.otherIncome[2].months[2], std::optional<Fen>(33000 + 44000));
    EXPECT_EQ(summary.otherIncome[2].months[0], std::optional<Fen>(33000));
    EXPECT_EQ(summary.otherIncome[2].year, 1068000 + 44000 + 64000);

    const QString book = path(QStringLiteral("results.xlsx"));
    ASSERT_EQ(writeResultsWorkbook(book, data), std::nullopt);
    const auto read = readXlsx(book);
    ASSERT_TRUE(read);
    const XlsxSheet& staff = read->at(QStringLiteral("全员汇总"));
    EXPECT_EQ(staff.cell(2, 0), QVariant(QStringLiteral("合计")));
    EXPECT_EQ(staff.cell(3, 0), QVariant(QStringLiteral("劳务报酬所得")));
    EXPECT_EQ(staff.cell(3, 3), QVariant(440.0));
    EXPECT_FALSE(staff.cell(3, 1).isValid());
    EXPECT_EQ(staff.cell(3, 13), QVariant(440.0));
    EXPECT_EQ(staff.cell(4, 5), QVariant(640.0));
    EXPECT_EQ(staff.cell(5, 0), QVariant(QStringLiteral("全部所得合计")));
    EXPECT_EQ(staff.cell(5, 3), QVariant(770.0));
    EXPECT_EQ(staff.cell(5, 13), QVariant(11760.0));

    QV_NEEDS_POPPLER_TOOLS();
    const QString pdf = path(QStringLiteral("summary.pdf"));
    ASSERT_TRUE(writeFile(pdf, unitSummaryPdf(summary, kMadeOn)));
    keep(pdf);
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    const QStringList labour = fields(lineStartingWith(pages[0], QStringLiteral("劳务报酬所得")));
    ASSERT_EQ(labour.size(), 3) << pages[0].toStdString(); // the label, March, the year
    EXPECT_EQ(labour[1], QStringLiteral("440.00"));
    EXPECT_EQ(labour[2], QStringLiteral("440.00"));
    const QStringList all = fields(lineStartingWith(pages[0], QStringLiteral("全部所得合计")));
    ASSERT_EQ(all.size(), 14);
    EXPECT_EQ(all[3], QStringLiteral("770.00"));
    EXPECT_EQ(all[13], QStringLiteral("11760.00"));
    EXPECT_TRUE(has(pages[0], QStringLiteral("全部所得合计含工资薪金")));
}

TEST(ReportFileNames, LikeTheSalaryExport) {
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"statement", statementFileName("测试单位", 2025, "张三"),
         "预扣明细_测试单位_2025_张三.pdf"},
        {"forbidden characters", statementFileName("a/b:c", 2025, "王*五"),
         "预扣明细_a_b_c_2025_王_五.pdf"},
        {"no unit name", unitSummaryFileName("", 2026), "全员预扣汇总_单位_2026.pdf"},
        {"all statements", allStatementsFileName("测试单位", 2025),
         "预扣明细_测试单位_2025_全员.pdf"},
        {"workbook", resultsWorkbookFileName("测试单位", 2025), "预扣结果_测试单位_2025.xlsx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

} // namespace qv::test
