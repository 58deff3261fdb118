// The month's payslips as their readers get them: the PDF's text through pdftotext, one
// strip at a time, and the spreadsheet unzipped and read back.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "domain/amount_capitals.h"
#include "report_test_support.h"
#include "reports/payslip_book.h"
#include "reports/payslip_pdf.h"
#include "reports/payslip_workbook.h"
#include "reports/report_data.h"
#include "reports/report_files.h"
#include "state/app_store.h"
#include "xlsx_test_reader.h"

namespace qv::test {

namespace {

const QDate kMadeOn(2025, 3, 28);

ReportStaff staffMember(std::string name, double salary, double pension = 0) {
    ReportStaff s;
    s.name = std::move(name);
    s.salary = salary;
    s.pension = pension;
    return s;
}

// March of 2025. 张三: 20000, pension 2000, payslip tax 300 entered: net 17700.00; his bonus
// of 30000 costs 900.00 taxed on its own. 李四: 10000 and nothing entered: the program's
// 150.00 (15000 × 3 % − 300), net 9850.00. 王五: 1000 with a pension of 2000: net −1000.00.
// Paid out with the bonus: 17700 + 29100 + 9850 − 1000 = 55650.00.
std::vector<ReportStaff> threeStaff() {
    ReportStaff zhang = staffMember("张三", 20000, 2000);
    zhang.payslipTax = {{3, 300}};
    zhang.bonus = 30000;
    return {zhang, staffMember("李四", 10000), staffMember("王五", 1000, 2000)};
}

QString squeeze(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

class PayslipsTest : public ::testing::Test {
protected:
    PayslipsTest() : store(nullptr) {
        store.setCurrentYearSource([] { return 2025; });
    }

    PayslipBook book(const std::vector<ReportStaff>& staff, bool bonusPaid,
                     std::vector<std::string> deductions = defaultPayslipDeductions()) {
        WorkspaceSnapshot snapshot = reportWorkspace(staff);
        // 张三's 工号 starts with zeros, which the strip and the sheet keep as written.
        for (Employee& e : snapshot.employees) {
            if (e.name == "张三")
                e.identity.employeeNumber = "007";
        }
        store.hydrateFromSnapshot(snapshot);
        return buildPayslipBook(collectReportData(store), {3, std::move(deductions), bonusPaid});
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // With QUORVANE_KEEP_REPORTS set to a folder, the documents are also left there to be
    // looked at.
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

} // namespace

TEST_F(PayslipsTest, BookHoldsEachEmployeesFiguresAndTheTotals) {
    const PayslipBook b = book(threeStaff(), true);
    ASSERT_EQ(b.entries.size(), 3u);
    EXPECT_EQ(b.entries[0].name, "李四"); // pinyin order
    EXPECT_EQ(b.entries[0].slip.tax, 15000);
    EXPECT_EQ(b.entries[0].slip.taxSource, PayslipTaxSource::Computed);
    EXPECT_EQ(b.entries[2].name, "张三");
    EXPECT_EQ(b.entries[2].slip.taxSource, PayslipTaxSource::Payroll);
    EXPECT_EQ(b.entries[2].slip.net, 1770000);
    ASSERT_TRUE(b.entries[2].slip.bonus);
    EXPECT_EQ(b.entries[2].slip.bonus->tax, 90000);
    EXPECT_FALSE(b.entries[0].slip.bonus); // no bonus of his own
    EXPECT_EQ(b.entries[1].slip.net, -100000);
    EXPECT_EQ(b.negativeNets, 1);
    EXPECT_EQ(b.payrollTaxes, 1);
    EXPECT_EQ(b.totalNet, 1770000 + 985000 - 100000);
    EXPECT_EQ(b.totalNetTotal, 5565000);
    ASSERT_EQ(b.deductions.size(), 5u);
    EXPECT_EQ(b.deductions[0].label, "基本养老保险费");
    EXPECT_EQ(b.deductions[0].total, 400000);

    // Without the bonus and with nothing but the tax taken from pay.
    const PayslipBook plain = book(threeStaff(), false, {});
    EXPECT_FALSE(plain.withBonus);
    EXPECT_TRUE(plain.deductions.empty());
    EXPECT_EQ(plain.entries[1].slip.net, 100000);
    EXPECT_EQ(plain.totalNetTotal, 1970000 + 985000 + 100000);
}

TEST_F(PayslipsTest, PdfStripsCarryOnlyTheirEmployeesFigures) {
    QV_NEEDS_POPPLER_TOOLS();
    const PayslipBook b = book(threeStaff(), true);
    const auto pdf = payslipsPdf(b, kMadeOn);
    ASSERT_TRUE(pdf);
    const QString file = path(QStringLiteral("payslips.pdf"));
    ASSERT_TRUE(writeFile(file, *pdf));
    keep(file);
    EXPECT_EQ(pdfPageCount(file), 2); // one page of strips, the summary
    const QStringList pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 2);

    // Cut the page where each strip names its employee; every strip is headed by the unit
    // and the month.
    const QString strip = squeeze(pages[0]);
    // The running header reads the same, squeezed: it and three strips.
    EXPECT_EQ(strip.count(QStringLiteral("测试单位·2025年3月工资条")), 4);
    QStringList strips = strip.split(QStringLiteral("姓名："));
    strips.removeFirst(); // the running header and the first heading
    ASSERT_EQ(strips.size(), 3) << pages[0].toStdString();
    struct Expected {
        const char* name;
        const char* number;
        std::vector<const char*> figures;
        const char* not1;
        const char* not2;
    };
    const Expected expected[] = {
        {"李四",
         "—",
         {"10000.00", "150.00", "9850.00", "本期应预扣（未录入工资单扣缴）"},
         "张三",
         "王五"},
        {"王五", "—", {"1000.00", "2000.00", "-1000.00", "实发为负数"}, "张三", "李四"},
        {"张三",
         "007",
         {"20000.00", "2000.00", "300.00", "2300.00", "17700.00", "30000.00", "900.00", "46800.00",
          "工资单扣缴数", "单独计税"},
         "李四",
         "王五"},
    };
    for (int i = 0; i < 3; ++i) {
        const Expected& e = expected[i];
        const QString& one = strips[i];
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(
            one.startsWith(QStringLiteral("%1工号：%2")
                               .arg(QString::fromUtf8(e.name), QString::fromUtf8(e.number))))
            << one.toStdString();
        for (const char* f : e.figures)
            EXPECT_TRUE(one.contains(QString::fromUtf8(f))) << f << " in " << one.toStdString();
        EXPECT_FALSE(one.contains(QString::fromUtf8(e.not1)));
        EXPECT_FALSE(one.contains(QString::fromUtf8(e.not2)));
        EXPECT_TRUE(one.contains(QStringLiteral("基本养老保险费")));
        EXPECT_TRUE(one.contains(QStringLiteral("企业(职业)年金")));
        EXPECT_FALSE(one.contains(QStringLiteral("商业健康保险")));
    }
    EXPECT_FALSE(strips[0].contains(QStringLiteral("全年一次性奖金")));

    const QString summary = squeeze(pages[1]);
    EXPECT_TRUE(summary.contains(QStringLiteral("工资条汇总")));
    EXPECT_TRUE(summary.contains(QStringLiteral("共3人")));
    EXPECT_TRUE(summary.contains(QStringLiteral("实发合计55650.00")));
    EXPECT_TRUE(summary.contains(QStringLiteral("实发合计（人民币大写）：伍万伍仟陆佰伍拾元整")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("1人实发工资为负数")));
    EXPECT_TRUE(summary.contains(QStringLiteral("王五")));
}

TEST_F(PayslipsTest, PdfPagesHoldWholeStripsAndStopWhenCancelled) {
    QV_NEEDS_POPPLER_TOOLS();
    std::vector<ReportStaff> staff;
    for (int i = 0; i < 25; ++i)
        staff.push_back(staffMember("员工" + std::to_string(100 + i), 8000 + i, 800));
    const PayslipBook b = book(staff, false);
    const PayslipPageLayout layout = layoutPayslipPages(b);
    ASSERT_GE(layout.stripsPerPage, 5); // several strips on an A4 page
    const int stripPages = (25 + layout.stripsPerPage - 1) / layout.stripsPerPage;
    const auto pdf = payslipsPdf(b, kMadeOn);
    ASSERT_TRUE(pdf);
    const QString file = path(QStringLiteral("many.pdf"));
    ASSERT_TRUE(writeFile(file, *pdf));
    EXPECT_EQ(pdfPageCount(file), stripPages + 1);
    const QStringList pages = pdfPages(file);
    ASSERT_EQ(pages.size(), stripPages + 1);
    for (int p = 0; p < stripPages; ++p) {
        const int onPage = std::min(layout.stripsPerPage, 25 - p * layout.stripsPerPage);
        EXPECT_EQ(squeeze(pages[p]).count(QStringLiteral("姓名：")), onPage) << "page " << p + 1;
    }
    EXPECT_TRUE(squeeze(pages.back()).contains(QStringLiteral("共25人")));

    int calls = 0;
    EXPECT_EQ(payslipsPdf(b, kMadeOn,
                          [&](int done, int total) {
                              ++calls;
                              EXPECT_EQ(total, 25);
                              return done < layout.stripsPerPage;
                          }),
              std::nullopt);
    EXPECT_EQ(calls, 1);
}

TEST_F(PayslipsTest, WorkbookRepeatsTheHeaderAboveEveryRowWithNumbersAsNumbers) {
    const PayslipBook b = book(threeStaff(), true);
    const QString file = path(QStringLiteral("payslips.xlsx"));
    ASSERT_EQ(writePayslipWorkbook(file, b), std::nullopt);
    keep(file);
#ifdef Q_OS_UNIX
    EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    const auto xlsx = readXlsx(file);
    ASSERT_TRUE(xlsx);
    ASSERT_TRUE(xlsx->count(QStringLiteral("工资条")));
    const XlsxSheet& sheet = xlsx->at(QStringLiteral("工资条"));
    const QStringList header{QStringLiteral("月份"),
                             QStringLiteral("姓名"),
                             QStringLiteral("工号"),
                             QStringLiteral("应发工资"),
                             QStringLiteral("基本养老保险费"),
                             QStringLiteral("基本医疗保险费"),
                             QStringLiteral("失业保险费"),
                             QStringLiteral("住房公积金"),
                             QStringLiteral("企业(职业)年金"),
                             QStringLiteral("个人所得税"),
                             QStringLiteral("扣款合计"),
                             QStringLiteral("实发工资"),
                             QStringLiteral("全年一次性奖金"),
                             QStringLiteral("奖金个税(单独计税)"),
                             QStringLiteral("实发合计"),
                             QStringLiteral("个税来源"),
                             QStringLiteral("备注")};
    // Header, employee, blank; three times (the last blank row is not written).
    ASSERT_GE(sheet.rows.size(), 8u);
    const char* names[] = {"李四", "王五", "张三"};
    for (int i = 0; i < 3; ++i) {
        const int top = i * 3;
        SCOPED_TRACE(names[i]);
        for (int c = 0; c < header.size(); ++c)
            EXPECT_EQ(sheet.cell(top, c), QVariant(header[c])) << "column " << c;
        EXPECT_EQ(sheet.cell(top + 1, 0), QVariant(QStringLiteral("2025年3月")));
        EXPECT_EQ(sheet.cell(top + 1, 1), QVariant(QString::fromUtf8(names[i])));
        if (i < 2) {
            for (int c = 0; c < header.size(); ++c)
                EXPECT_FALSE(sheet.cell(top + 2, c).isValid()) << "blank row, column " << c;
        }
    }
    // Numbers are numbers.
    EXPECT_EQ(sheet.cell(1, 3), QVariant(10000.0));
    EXPECT_EQ(sheet.cell(1, 9), QVariant(150.0));
    EXPECT_EQ(sheet.cell(1, 11), QVariant(9850.0));
    EXPECT_FALSE(sheet.cell(1, 12).isValid()); // no bonus of his own
    EXPECT_EQ(sheet.cell(1, 15), QVariant(QStringLiteral("本期应预扣")));
    EXPECT_EQ(sheet.cell(4, 11), QVariant(-1000.0));
    EXPECT_EQ(sheet.cell(4, 16), QVariant(QStringLiteral("实发为负数，请核对")));
    EXPECT_EQ(sheet.cell(7, 2), QVariant(QStringLiteral("007"))); // text, zeros kept
    EXPECT_EQ(sheet.cell(7, 4), QVariant(2000.0));
    EXPECT_EQ(sheet.cell(7, 9), QVariant(300.0));
    EXPECT_EQ(sheet.cell(7, 11), QVariant(17700.0));
    EXPECT_EQ(sheet.cell(7, 12), QVariant(30000.0));
    EXPECT_EQ(sheet.cell(7, 13), QVariant(900.0));
    EXPECT_EQ(sheet.cell(7, 14), QVariant(46800.0));
    EXPECT_EQ(sheet.cell(7, 15), QVariant(QStringLiteral("工资单扣缴")));

    const XlsxSheet& totals = xlsx->at(QStringLiteral("汇总"));
    bool capitals = false;
    for (const auto& row : totals.rows) {
        if (row.size() >= 2 && row[0] == QVariant(QStringLiteral("实发合计（人民币大写）"))) {
            EXPECT_EQ(row[1], QVariant(QStringLiteral("伍万伍仟陆佰伍拾元整")));
            capitals = true;
        }
    }
    EXPECT_TRUE(capitals);

    // Cancelled, nothing is left behind.
    CancelSource cancel;
    cancel.cancel();
    const QString cancelled = path(QStringLiteral("cancelled.xlsx"));
    EXPECT_THROW(writePayslipWorkbook(cancelled, b, cancel.token()), Cancelled);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(PayslipFileNames, NameTheMonth) {
    EXPECT_EQ(payslipFileName("测试单位", 2025, 3, ".pdf"), "工资条_测试单位_2025_3月.pdf");
    EXPECT_EQ(payslipFileName("a/b", 2026, 12, ".xlsx"), "工资条_a_b_2026_12月.xlsx");
}

} // namespace qv::test
