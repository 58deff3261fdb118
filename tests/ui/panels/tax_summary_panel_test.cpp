// The withholding summary of one employee: its three states, the table and chart of the
// schedule, and the payroll differences with their summary line.
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "result_panel_support.h"
#include "ui/panels/results/month_bar_chart.h"
#include "ui/panels/results/month_table_model.h"
#include "ui/panels/results/tax_summary_panel.h"
#include "ui/widgets/employee_combobox.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::staffId;

class TaxSummaryPanelTest : public test::PanelTest {
protected:
    QString cell(int month, int column) const {
        return test::child<MonthTableModel>(panel, "taxSummaryModel")
            ->index(month - 1, column)
            .data()
            .toString();
    }
    QVariant cellRole(int month, int column, int role) const {
        return test::child<MonthTableModel>(panel, "taxSummaryModel")
            ->index(month - 1, column)
            .data(role);
    }
    QLabel* summary() const { return test::child<QLabel>(panel, "taxSummaryDifference"); }

    TaxSummaryPanel* panel = nullptr;
};

enum Col { Month, Salary, CumTaxable, Rate, ThisMonth, Withheld, Difference, CumTax };

TEST_F(TaxSummaryPanelTest, FollowsTheRosterAndTheSelectionThroughItsThreeStates) {
    store.enterEmptyState();
    panel = new TaxSummaryPanel(store);
    show(panel);
    EXPECT_EQ(panel->state(), TaxSummaryPanel::State::NoEmployees);
    EXPECT_EQ(test::child<Panel>(panel, "taxSummaryFrame")->title(), u"预扣税额汇总");
    EXPECT_EQ(test::child<QLabel>(panel, "taxSummaryMessage")->text(),
              u"请先在「员工花名册」中添加员工。");
    EXPECT_EQ(test::child<EmployeeCombobox>(panel, "taxSummaryPicker")->label(), u"查看员工");
    EXPECT_FALSE(test::child<QLineEdit>(test::child<EmployeeCombobox>(panel, "taxSummaryPicker"),
                                        "qvPickerEdit")
                     ->isEnabled());
    EXPECT_FALSE(test::child<MonthBarChart>(panel, "taxSummaryChart")->isVisible());
    render();

    store.hydrateFromSnapshot(test::makeWorkspace({{"张三"}, {"李四"}}));
    EXPECT_EQ(panel->state(), TaxSummaryPanel::State::Months);
    EXPECT_TRUE(test::child<QLineEdit>(test::child<EmployeeCombobox>(panel, "taxSummaryPicker"),
                                       "qvPickerEdit")
                    ->isEnabled());
    EXPECT_EQ(test::child<QLineEdit>(test::child<EmployeeCombobox>(panel, "taxSummaryPicker"),
                                     "qvPickerEdit")
                  ->text(),
              u"张三");
    EXPECT_TRUE(test::child<MonthBarChart>(panel, "taxSummaryChart")->isVisible());
    EXPECT_FALSE(test::child<QLabel>(panel, "taxSummaryMessage")->isVisible());
    render();

    store.selectEmployee(std::nullopt);
    EXPECT_EQ(panel->state(), TaxSummaryPanel::State::NoSelection);
    EXPECT_EQ(test::child<QLabel>(panel, "taxSummaryMessage")->text(),
              u"请从上方搜索或选择员工，查看 12 个月预扣税额。");
    EXPECT_TRUE(test::child<Panel>(panel, "taxSummaryFrame")->subtitle().isEmpty());
    EXPECT_FALSE(test::child<QTableView>(panel, "taxSummaryTable")->isVisible());
    render();

    store.selectEmployee(staffId(1));
    EXPECT_EQ(panel->state(), TaxSummaryPanel::State::Months);
    EXPECT_TRUE(test::child<Panel>(panel, "taxSummaryFrame")->subtitle().startsWith(u"李四 · "));
    render();
}

TEST_F(TaxSummaryPanelTest, ChoosingInThePickerSelectsForTheWholeBoard) {
    store.hydrateFromSnapshot(test::makeWorkspace({{"张三"}, {"李四"}, {"王五"}}));
    panel = new TaxSummaryPanel(store);
    show(panel);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QLineEdit* field = test::child<QLineEdit>(
        test::child<EmployeeCombobox>(panel, "taxSummaryPicker"), "qvPickerEdit");
    field->setFocus();
    field->selectAll();
    QInputMethodEvent typed;
    typed.setCommitString(u"王"_s);
    QApplication::sendEvent(field, &typed);
    QTest::keyClick(field, Qt::Key_Enter);

    EXPECT_EQ(store.selectedEmployeeId(), staffId(2));
    EXPECT_TRUE(test::child<Panel>(panel, "taxSummaryFrame")->subtitle().startsWith(u"王五 · "));
}

TEST_F(TaxSummaryPanelTest, ShowsTheYearOfTenThousandAMonth) {
    store.hydrateFromSnapshot(test::makeWorkspace({{"张三", 10000}}));
    panel = new TaxSummaryPanel(store);
    show(panel);

    EXPECT_EQ(test::child<Panel>(panel, "taxSummaryFrame")->subtitle(),
              u"张三 · 全年累计预扣约 3480.00 元");
    const QStringList headers = [&] {
        QStringList h;
        for (int c = 0; c < test::child<MonthTableModel>(panel, "taxSummaryModel")->columnCount();
             ++c)
            h << test::child<MonthTableModel>(panel, "taxSummaryModel")
                     ->headerData(c, Qt::Horizontal, Qt::DisplayRole)
                     .toString();
        return h;
    }();
    EXPECT_EQ(headers, (QStringList{u"月份"_s, u"工资"_s, u"累计应纳税所得"_s, u"税率"_s,
                                    u"本期预扣"_s, u"工资单扣缴"_s, u"差异"_s, u"累计预扣"_s}));

    struct Row {
        int month;
        QStringList cells;
    };
    const Row rows[] = {
        {1,
         {u"1月"_s, u"10000.00"_s, u"5000.00"_s, u"3%"_s, u"150.00"_s, u"—"_s, u"—"_s,
          u"150.00"_s}},
        {8,
         {u"8月"_s, u"10000.00"_s, u"40000.00"_s, u"10%"_s, u"430.00"_s, u"—"_s, u"—"_s,
          u"1480.00"_s}},
        {12,
         {u"12月"_s, u"10000.00"_s, u"60000.00"_s, u"10%"_s, u"500.00"_s, u"—"_s, u"—"_s,
          u"3480.00"_s}},
    };
    for (const Row& row : rows) {
        QStringList shown;
        for (int c = 0; c < test::child<MonthTableModel>(panel, "taxSummaryModel")->columnCount();
             ++c)
            shown << cell(row.month, c);
        EXPECT_EQ(shown, row.cells) << row.month;
    }
    // Amounts right-aligned, the month's withholding emphasised.
    EXPECT_EQ(cellRole(1, Salary, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_GT(cellRole(1, ThisMonth, Qt::FontRole).value<QFont>().weight(), QFont::Normal);

    // The chart: bars relative to the largest month (500.00), hover text per month.
    EXPECT_DOUBLE_EQ(test::child<MonthBarChart>(panel, "taxSummaryChart")->barShare(0),
                     150.0 / 500.0);
    EXPECT_DOUBLE_EQ(test::child<MonthBarChart>(panel, "taxSummaryChart")->barShare(11), 1.0);
    EXPECT_EQ(test::child<MonthBarChart>(panel, "taxSummaryChart")->barToolTip(7), u"8月: 430.00");
    EXPECT_LT(test::child<MonthBarChart>(panel, "taxSummaryChart")->barRect(0).height(),
              test::child<MonthBarChart>(panel, "taxSummaryChart")->barRect(11).height());
    EXPECT_EQ(
        test::child<MonthBarChart>(panel, "taxSummaryChart")
            ->monthAt(test::child<MonthBarChart>(panel, "taxSummaryChart")->barRect(7).center()),
        7);

    EXPECT_EQ(summary()->text(),
              u"在「个人月工资」中录入「工资单个税扣缴」后，此处显示与本期应预扣的差异（正数=多扣，"
              u"负数=少扣）。");
    render();
}

TEST_F(TaxSummaryPanelTest, AYearWithoutTaxStillDrawsTwelveMinimalBars) {
    store.hydrateFromSnapshot(test::makeWorkspace({{"低薪", 3000}}));
    panel = new TaxSummaryPanel(store);
    show(panel);
    for (int i = 0; i < 12; ++i) {
        EXPECT_DOUBLE_EQ(test::child<MonthBarChart>(panel, "taxSummaryChart")->barShare(i),
                         MonthBarChart::kMinimumShare);
        EXPECT_GT(test::child<MonthBarChart>(panel, "taxSummaryChart")->barRect(i).height(), 0);
    }
    EXPECT_EQ(test::child<Panel>(panel, "taxSummaryFrame")->subtitle(),
              u"低薪 · 全年累计预扣约 0.00 元");
    render();
}

TEST_F(TaxSummaryPanelTest, ComparesThePayslipWithTheWithholdingMonthByMonth) {
    store.hydrateFromSnapshot(test::makeWorkspace({{"张三", 10000}}));
    panel = new TaxSummaryPanel(store);
    show(panel);
    const std::string id = staffId(0);
    const QColor indigo = themeColor(ThemeColor::OverWithheld);
    const QColor amber = themeColor(ThemeColor::Warning);
    const QColor plain = themeColor(ThemeColor::Text);

    // +0.10 +0.20 −0.30 add up to exactly 0.00 in fen.
    store.updateMonthPayrollTaxWithheld(id, 1, 150.10);
    store.updateMonthPayrollTaxWithheld(id, 2, 150.20);
    store.updateMonthPayrollTaxWithheld(id, 3, 149.70);
    EXPECT_EQ(summary()->text(),
              u"已录入 3 个月工资单扣缴 · 差异合计 （扣缴 \u2212 应预扣）0.00 · 与本期应预扣一致");
    EXPECT_EQ(summary()->palette().color(QPalette::WindowText), plain);
    EXPECT_EQ(test::child<Panel>(panel, "taxSummaryFrame")->subtitle(),
              u"张三 · 全年累计预扣约 3480.00 元 · 扣缴差异合计 0.00");

    // An entered 0 counts; a month never entered does not.
    store.updateMonthPayrollTaxWithheld(id, 4, 0.0);
    store.updateMonthPayrollTaxWithheld(id, 5, 173.45);

    struct Expect {
        int month;
        const char16_t* withheld;
        const char16_t* difference;
        QColor colour;
        const char16_t* tip; // nullptr: no hover text
    };
    const Expect cells[] = {
        {1, u"150.10", u"+0.10", indigo,
         u"多扣 0.10 元，累计预扣法下以后月份预扣时自动抵减；已申报缴纳的税款只能通过更正申报退还"},
        {3, u"149.70", u"-0.30", amber, u"少扣 0.30 元，建议在未来工资单扣回"},
        {4, u"0.00", u"-150.00", amber, u"少扣 150.00 元，建议在未来工资单扣回"},
        {5, u"173.45", u"+23.45", indigo,
         u"多扣 23.45 "
         u"元，累计预扣法下以后月份预扣时自动抵减；已申报缴纳的税款只能通过更正申报退还"},
        {6, u"—", u"—", plain, nullptr},
    };
    for (const Expect& e : cells) {
        SCOPED_TRACE(e.month);
        EXPECT_EQ(cell(e.month, Withheld), QString::fromUtf16(e.withheld));
        EXPECT_EQ(cell(e.month, Difference), QString::fromUtf16(e.difference));
        EXPECT_EQ(cellRole(e.month, Difference, Qt::ForegroundRole).value<QColor>(), e.colour);
        if (e.tip)
            EXPECT_EQ(cellRole(e.month, Difference, Qt::ToolTipRole).toString(),
                      QString::fromUtf16(e.tip));
        else
            EXPECT_FALSE(cellRole(e.month, Difference, Qt::ToolTipRole).isValid());
    }
    EXPECT_EQ(summary()->text(),
              u"已录入 5 个月工资单扣缴 · 差异合计 （扣缴 \u2212 应预扣）-126.55 · 少扣 126.55 元，"
              u"建议在未来工资单扣回");
    EXPECT_EQ(summary()->palette().color(QPalette::WindowText), amber);

    // Clearing every payslip brings the hint back.
    for (int m = 1; m <= 5; ++m)
        store.updateMonthPayrollTaxWithheld(id, m, std::nullopt);
    EXPECT_TRUE(summary()->text().startsWith(u"在「个人月工资」中录入"));
    EXPECT_EQ(summary()->palette().color(QPalette::WindowText), themeColor(ThemeColor::TextFaint));
    EXPECT_EQ(test::child<Panel>(panel, "taxSummaryFrame")->subtitle(),
              u"张三 · 全年累计预扣约 3480.00 元");
    render();
}

TEST_F(TaxSummaryPanelTest, APayslipOutsideEmploymentIsComparedWithZero) {
    store.hydrateFromSnapshot(test::makeWorkspace({{"七月入职", 10000, "2025-07-01"}}));
    panel = new TaxSummaryPanel(store);
    show(panel);
    store.updateMonthPayrollTaxWithheld(staffId(0), 3, 20.0);
    EXPECT_EQ(cell(3, Salary), u"0.00");
    EXPECT_EQ(cell(3, ThisMonth), u"0.00");
    EXPECT_EQ(cell(3, Difference), u"+20.00");
    EXPECT_TRUE(summary()->text().endsWith(
        u"+20.00 · 多扣 20.00 "
        u"元，累计预扣法下以后月份预扣时自动抵减；已申报缴纳的税款只能通过更正申报退还"));
}

TEST_F(TaxSummaryPanelTest, AnotherEmployeesEditRedrawsNothing) {
    store.hydrateFromSnapshot(test::makeWorkspace({{"张三"}, {"李四"}}));
    panel = new TaxSummaryPanel(store);
    show(panel);
    int notices = 0;
    QObject::connect(test::child<MonthTableModel>(panel, "taxSummaryModel"),
                     &QAbstractItemModel::dataChanged, panel, [&notices] { ++notices; });
    const int computed = store.scheduleCache().getInvokeCount(staffId(0));

    store.updateMonthSalary(staffId(1), 3, 20000.0);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(store.scheduleCache().getInvokeCount(staffId(0)), computed);

    store.updateMonthSalary(staffId(0), 3, 20000.0);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(cell(3, Salary), u"20000.00");
}

} // namespace
} // namespace qv
