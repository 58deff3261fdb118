// The insights panel: one explanation per month of the selected employee, under the
// banner of the last confirmed date change.
#include <QLabel>

#include "domain/month_explanation.h"
#include "result_panel_support.h"
#include "ui/panels/insights/insights_panel.h"
#include "ui/widgets/panel.h"

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::staffId;

class InsightsPanelTest : public test::PanelTest {
protected:
    void build(const std::vector<test::StaffMember>& staff) {
        store.hydrateFromSnapshot(test::makeWorkspace(staff));
        panel = new InsightsPanel(store);
        show(panel, QSize(620, 700));
    }
    QStringList expectedTexts(const std::string& id) const {
        QStringList texts;
        for (const std::string& t : explainSchedule(*store.getEmployeeCalc(id)))
            texts << QString::fromStdString(t);
        return texts;
    }
    InsightsPanel* panel = nullptr;
};

TEST_F(InsightsPanelTest, AsksForAnEmployeeWhenNoneIsSelected) {
    build({{"张三"}});
    store.selectEmployee(std::nullopt);
    EXPECT_EQ(test::child<Panel>(panel, "insightsFrame")->title(), u"智能解读");
    EXPECT_EQ(test::child<QLabel>(panel, "insightsMessage")->text(),
              u"选择员工后显示各月税额变化解读。");
    EXPECT_TRUE(test::child<QLabel>(panel, "insightsMessage")->isVisible());
    EXPECT_FALSE(test::child<QLabel>(panel, "insightsBanner")->isVisible());
    // At the top of the card, not in the middle of it.
    settle();
    EXPECT_LE(test::child<QLabel>(panel, "insightsMessage")->height(), 60);
    render();
}

TEST_F(InsightsPanelTest, ExplainsEveryMonthAndFollowsEdits) {
    build({{"张三", 10000}, {"七月入职", 10000, "2025-07-01"}});
    EXPECT_EQ(test::child<Panel>(panel, "insightsFrame")->title(), u"智能解读 · 张三");
    EXPECT_EQ(test::child<Panel>(panel, "insightsFrame")->subtitle(), u"为什么这个月税变了？");
    EXPECT_FALSE(test::child<QLabel>(panel, "insightsBanner")->isVisible());
    const QStringList texts = panel->monthTexts();
    EXPECT_EQ(texts, expectedTexts(staffId(0)));
    EXPECT_EQ(panel->monthBadge(1)->text(), u"1月");
    EXPECT_EQ(panel->monthBadge(12)->text(), u"12月");
    EXPECT_TRUE(texts[7].contains(u"税率档由 3% 升至 10%"));
    render();

    store.updateMonthSalary(staffId(0), 9, 30000.0);
    EXPECT_EQ(panel->monthTexts(), expectedTexts(staffId(0)));
    EXPECT_NE(panel->monthTexts()[8], texts[8]);

    store.selectEmployee(staffId(1));
    EXPECT_EQ(test::child<Panel>(panel, "insightsFrame")->title(), u"智能解读 · 七月入职");
    EXPECT_TRUE(panel->monthTexts()[0].startsWith(u"1 月尚未入职或未在职"));
    EXPECT_EQ(panel->monthTexts(), expectedTexts(staffId(1)));
}

TEST_F(InsightsPanelTest, ShowsTheStatusBannerOfAConfirmedDateChange) {
    build({{"张三", 10000}});
    store.setLeaveDate(staffId(0), "2025-06-15");
    store.confirmPendingAction();
    ASSERT_TRUE(store.statusBanner().has_value());
    EXPECT_TRUE(test::child<QLabel>(panel, "insightsBanner")->isVisible());
    EXPECT_EQ(test::child<QLabel>(panel, "insightsBanner")->text(),
              QString::fromStdString(*store.statusBanner()));
    // After leaving in June the later months have no taxable income.
    EXPECT_TRUE(panel->monthTexts()[6].startsWith(u"7 月无应税工资收入"));
    EXPECT_TRUE(panel->monthTexts()[11].startsWith(u"12 月无应税工资收入"));
    render();
}

TEST_F(InsightsPanelTest, EstimatesTheAnnualSettlementOfTheSelectedEmployee) {
    build({{"张三", 10000},
           {"七月入职", 10000, "2025-07-01"},
           {"王五", 4000},
           {"少扣", 20000},
           {"低收入", 8000}});
    // The payslips of these two show no tax withheld in any month.
    for (const int staff : {3, 4})
        for (int m = 1; m <= 12; ++m)
            store.updateMonthPayrollTaxWithheld(staffId(staff), m, 0.0);
    QLabel* settlement = test::child<QLabel>(panel, "insightsSettlement");
    QLabel* basis = test::child<QLabel>(panel, "insightsSettlementBasis");
    QLabel* note = test::child<QLabel>(panel, "insightsSettlementNote");
    const struct {
        const char* name;
        int staff;
        double bonus;
        QString text;
        QString note;
    } rows[] = {
        // wages (10000 − 5000) × 12 × 10% − 2520 = 3480 withheld and due; the bonus
        // 36000 × 3% = 1080 withheld and due
        {"steady full year", 0, 36000, u"预计汇算无需退补"_s, {}},
        // withheld (60000 − 6 × 5000) × 3% = 900; the year's 60000 of deduction leaves
        // nothing due
        {"July hire, no other income", 1, 0, u"预计汇算应退 900.00 元"_s, {}},
        // merged (48000 + 20000 − 60000) × 3% = 240, withheld so with December's wages
        {"merging the bonus is better", 2, 20000, u"预计汇算无需退补"_s, {}},
        // (240000 − 60000) × 20% − 16920 = 19080 due, nothing on the payslips
        {"under-withheld", 3, 0, u"预计汇算应补 19080.00 元"_s, {}},
        // (96000 − 60000) × 3% = 1080 due on an income of 96000
        {"under-withheld on a low income", 4, 0, u"预计汇算应补 1080.00 元"_s,
         u"汇算需补税但综合所得收入全年不超过12万元，依规无需办理汇算。"_s},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        store.selectEmployee(staffId(r.staff));
        store.setBonus(staffId(r.staff), r.bonus);
        EXPECT_TRUE(settlement->isVisible());
        EXPECT_EQ(settlement->text(), r.text);
        EXPECT_TRUE(basis->isVisible());
        EXPECT_EQ(note->isVisible(), !r.note.isEmpty());
        EXPECT_EQ(note->text(), r.note);
    }
    EXPECT_TRUE(
        basis->text().startsWith(u"已预扣预缴 0.00 元：工资 0.00 元（12 个月按工资单个税扣缴，"
                                 u"0 个月按本程序计算）"))
        << basis->text().toStdString();

    // Entering the payslip tax moves the estimate, though the schedule stays.
    store.updateMonthPayrollTaxWithheld(staffId(4), 1, 90.0);
    EXPECT_EQ(settlement->text(), u"预计汇算应补 990.00 元");
    store.updateMonthPayrollTaxWithheld(staffId(4), 1, std::nullopt);
    EXPECT_EQ(settlement->text(), u"预计汇算应补 990.00 元"); // January now at the program's 90
    render();
}

TEST_F(InsightsPanelTest, NamesTheYearsAmountsBeyondTheDeductionStandards) {
    build({{"张三", 20000}});
    auto* warning = test::child<QLabel>(panel, "insightsStandardsWarning");
    EXPECT_FALSE(warning->isVisible());
    for (int m = 1; m <= 12; ++m)
        store.updateMonthSpecialAddl(staffId(0), m, "personalPension", 2000.0);
    store.updateMonthSpecialAddl(staffId(0), 3, "elderlySupport", 4000.0);
    store.updateMonthSpecialAddl(staffId(0), 4, "housingLoan", 1000.0);
    store.updateMonthSpecialAddl(staffId(0), 4, "housingRent", 1500.0);
    ASSERT_TRUE(warning->isVisible());
    EXPECT_EQ(
        warning->text(),
        QStringLiteral("超出扣除标准（仅提示，金额照常计算，可能少预扣）：\n"
                       "3月赡养老人 4000.00 元超过标准：每月最多 3000 元\n"
                       "4月住房租金 1500.00 元与住房贷款利息 1000.00 元同月扣除：两项只能选其一\n"
                       "7月个人养老金累计 14000.00 元超过标准：每年最多 12000 元"));
    render();
}

} // namespace
} // namespace qv
