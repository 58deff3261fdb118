// The bonus optimizer: the bonus field edits the store, the two ways of taxing the bonus
// are compared with the recommendation, the banner and the explanation.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>

#include "result_panel_support.h"
#include "ui/panels/bonus/bonus_optimizer_panel.h"
#include "ui/panels/results/bonus_method_card.h"
#include "ui/widgets/amount_input.h"
#include "ui/widgets/panel.h"

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::staffId;

// As with any panel fixture here, panel is null until build() has run. Tests then drive the store
// or the input field and read the cards, banner and explanation back from the panel.
class BonusOptimizerPanelTest : public test::PanelTest {
protected:
    // The workspace is loaded before the panel is constructed, so the panel starts from complete
    // data. Some tests load another workspace later, and the same panel must follow.
    void build(const std::vector<test::StaffMember>& staff) {
        store.hydrateFromSnapshot(test::makeWorkspace(staff));
        panel = new BonusOptimizerPanel(store);
        show(panel);
    }
    BonusOptimizerPanel* panel = nullptr;
};

TEST_F(BonusOptimizerPanelTest, AsksForAnEmployeeWhenNoneIsSelected) {
    build({{"张三"}});
    store.selectEmployee(std::nullopt);
    EXPECT_FALSE(panel->showsEmployee());
    EXPECT_EQ(test::child<Panel>(panel, "bonusFrame")->title(), u"年终奖优化器");
    EXPECT_TRUE(test::child<Panel>(panel, "bonusFrame")->subtitle().isEmpty());
    EXPECT_EQ(test::child<QLabel>(panel, "bonusMessage")->text(),
              u"选择员工后对比「单独计税」与「并入综合所得」。");
    EXPECT_TRUE(test::child<QLabel>(panel, "bonusMessage")->isVisible());
    EXPECT_FALSE(test::child<AmountInput>(panel, "bonusAmount")->isVisible());
    render();
}

TEST_F(BonusOptimizerPanelTest, ABonusOfZeroRecommendsTaxingItSeparately) {
    build({{"张三", 10000}});
    EXPECT_TRUE(panel->showsEmployee());
    EXPECT_EQ(test::child<Panel>(panel, "bonusFrame")->title(), u"年终奖优化 · 张三");
    EXPECT_EQ(test::child<Panel>(panel, "bonusFrame")->subtitle(), u"单独计税 vs 并入综合所得");
    EXPECT_EQ(test::child<AmountInput>(panel, "bonusAmount")->accessibleName(), u"年终奖金额");
    EXPECT_EQ(test::child<AmountInput>(panel, "bonusAmount")->width(), 144);

    ASSERT_TRUE(panel->comparison().has_value());
    EXPECT_EQ(panel->comparison()->recommended, BonusMethod::Separate);
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusSeparateCard")->amountText(), u"0.00");
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusMergeCard")->amountText(), u"0.00");
    EXPECT_TRUE(test::child<BonusMethodCard>(panel, "bonusSeparateCard")->isRecommended());
    EXPECT_TRUE(test::child<QLabel>(test::child<BonusMethodCard>(panel, "bonusSeparateCard"),
                                    "qvBonusCardBadge")
                    ->isVisible());
    EXPECT_FALSE(test::child<BonusMethodCard>(panel, "bonusMergeCard")->isRecommended());
    EXPECT_FALSE(test::child<QLabel>(test::child<BonusMethodCard>(panel, "bonusMergeCard"),
                                     "qvBonusCardBadge")
                     ->isVisible());
    EXPECT_EQ(panel->bannerText(), u"税额差（单独 \u2212 并入） 0.00元 · 推荐方案约省 0.00 元");
    render();
}

TEST_F(BonusOptimizerPanelTest, TypingABonusForFourThousandAMonthRecommendsMerging) {
    build({{"张三", 4000}});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    AmountInput* field = test::child<AmountInput>(panel, "bonusAmount");
    field->setFocus();
    QTest::keyClicks(field, u"20000"_s);
    EXPECT_EQ(store.bonusOf(staffId(0)), 20000.0);

    ASSERT_TRUE(panel->comparison().has_value());
    EXPECT_EQ(panel->comparison()->recommended, BonusMethod::Merge);
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusSeparateCard")->title(), u"单独计税");
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusSeparateCard")->amountText(), u"600.00");
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusSeparateCard")->firstLine(),
              u"奖金税额 · 税率 3%");
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusSeparateCard")->secondLine(),
              u"工资+奖金总税 600.00");
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusMergeCard")->title(), u"并入综合所得");
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusMergeCard")->amountText(), u"240.00");
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusMergeCard")->firstLine(), u"奖金边际税额");
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusMergeCard")->secondLine(),
              u"全年总税 240.00");
    EXPECT_TRUE(test::child<BonusMethodCard>(panel, "bonusMergeCard")->isRecommended());
    EXPECT_FALSE(test::child<BonusMethodCard>(panel, "bonusSeparateCard")->isRecommended());
    EXPECT_EQ(panel->bannerText(), u"税额差（单独 \u2212 并入） 360.00元 · 推荐方案约省 360.00 元");

    QStringList expected;
    for (const std::string& line : explainBonusComparison(*panel->comparison()))
        expected << QString::fromStdString(line);
    EXPECT_EQ(panel->explanationLines(), expected);
    EXPECT_EQ(expected.size(), 6);
    // The text being typed stays as typed while the store answers every keystroke.
    EXPECT_EQ(field->text(), u"20000");
    render();

    // An emptied field counts as 0.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(store.bonusOf(staffId(0)), 0.0);
    EXPECT_EQ(panel->comparison()->recommended, BonusMethod::Separate);
}

TEST_F(BonusOptimizerPanelTest, FollowsTheSelectionAndTheStoredBonus) {
    build({{"张三", 10000}, {"李四", 4000}});
    store.setBonus(staffId(1), 20000.0);
    EXPECT_EQ(panel->comparison()->recommended, BonusMethod::Separate); // 张三, bonus 0
    store.selectEmployee(staffId(1));
    EXPECT_EQ(test::child<Panel>(panel, "bonusFrame")->title(), u"年终奖优化 · 李四");
    EXPECT_EQ(test::child<AmountInput>(panel, "bonusAmount")->text(), u"20000");
    EXPECT_EQ(panel->comparison()->recommended, BonusMethod::Merge);
    store.setBonus(staffId(1), 36000.0);
    EXPECT_EQ(test::child<AmountInput>(panel, "bonusAmount")->text(), u"36000");
    EXPECT_EQ(test::child<BonusMethodCard>(panel, "bonusSeparateCard")->amountText(), u"1080.00");
}

// After the last year the separate taxation is announced for, the comparison stays and
// the explanation ends with the note; up to that year it does not.
TEST_F(BonusOptimizerPanelTest, YearsAfterTheAnnouncedRuleEndWithThePolicyNote) {
    build({{"张三", 10000}});
    for (const int year : {2027, 2028}) {
        SCOPED_TRACE(year);
        // The year changes by loading a whole new workspace under the existing panel, which must
        // drop the state of the previous one.
        store.hydrateFromSnapshot(test::makeWorkspace({{"张三", 10000}}, year));
        ASSERT_TRUE(panel->comparison().has_value());
        const QStringList lines = panel->explanationLines();
        ASSERT_FALSE(lines.isEmpty());
        // Comparing the two booleans tests both directions in one line: the note must be there for
        // 2028 and must be absent for 2027.
        EXPECT_EQ(lines.back().contains(u"单独计税政策目前明确执行至2027年12月31日"), year == 2028);
        if (year == 2028) {
            EXPECT_EQ(lines.back().toStdString(), separateBonusTaxPolicyNote(2028));
        }
    }
}

// A trap zone of separate taxation is no reason to pay less when the split (or merging)
// taxes the bonus more cheaply: the warning is measured against the best way.
TEST_F(BonusOptimizerPanelTest, ShowsTheBestSplitAndNoTrapWarningTheBestWayBeats) {
    build({{"张三", 20000}, {"李四", 10000}, {"王五", 3000}});
    BonusMethodCard* split = test::child<BonusMethodCard>(panel, "bonusSplitCard");
    QLabel* trap = test::child<QLabel>(panel, "bonusTrapWarning");
    EXPECT_EQ(split->title(), u"最优拆分");
    const struct {
        const char* name;
        int staff;
        double bonus;
        bool splitShown;
        QString total, parts, saving;
    } rows[] = {
        // wages taxable (20000 − 5000) × 12 = 180000. 150000 lies in (144000, 160500]:
        // 150000 − (150000 × 20% − 1410) = 121410 against 144000 − (14400 − 210) = 129810.
        // Best split 144000: 14190 + (186000 × 20% − 16920) = 34470, against all separate
        // 28590 + 19080 = 47670 and all merged 330000 × 25% − 31920 = 50580. Paid so, the
        // employee keeps 150000 − (34470 − 19080) = 134610, more than 144000 would leave
        // (144000 − 14190 = 129810): no warning.
        {"in a trap zone, split", 0, 150000, true, u"34470.00"_s,
         u"单独计税 144000.00 元 + 并入综合所得 6000.00 元"_s,
         u"全年总税 · 较更优单一方案省 13200.00 元"_s},
        {"top of the zone", 0, 160500, true, u"36570.00"_s,
         u"单独计税 144000.00 元 + 并入综合所得 16500.00 元"_s,
         u"全年总税 · 较更优单一方案省 13200.00 元"_s},
        // on the edge, no zone; wages (10000 − 5000) × 12 × 10% − 2520 = 3480, the bonus
        // 36000 × 3% = 1080: all separate is best, and a split saving nothing is not shown
        {"all separate is best", 1, 36000, false, {}, {}, {}},
        // merging is recommended: 14000 taxable, 420; paying 36000 would leave 35640
        // against 37580
        {"merging recommended in a trap zone", 2, 38000, false, {}, {}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        store.selectEmployee(staffId(r.staff));
        store.setBonus(staffId(r.staff), r.bonus);
        EXPECT_FALSE(trap->isVisible());
        EXPECT_EQ(split->isVisible(), r.splitShown);
        if (r.splitShown) {
            EXPECT_EQ(split->amountText(), r.total);
            EXPECT_EQ(split->firstLine(), r.parts);
            EXPECT_EQ(split->secondLine(), r.saving);
        }
        // The split never costs more than the better of the two ways the cards show.
        const BonusComparison& c = *panel->comparison();
        if (r.splitShown) {
            EXPECT_LT(toFen(r.total.toDouble()),
                      std::min(toFen(c.annualTaxWithoutBonus) + toFen(c.separateTax),
                               toFen(c.annualTaxWithBonus)));
        }
        render();
    }
}

// The explanation's average takes the decimals that decide the row: 144000.01 ÷ 12 lies just
// above 12000, in the 20 % row.
TEST_F(BonusOptimizerPanelTest, TheAverageShownLiesInTheRowThatTaxesTheBonus) {
    build({{"张三", 10000}});
    store.setBonus(staffId(0), 144000.01);
    ASSERT_FALSE(panel->explanationLines().isEmpty());
    EXPECT_TRUE(panel->explanationLines().front().contains(
        u"按奖金÷12=12000.0008 元查按月换算表，税率 20%"))
        << panel->explanationLines().front().toStdString();
    render();
}

} // namespace
} // namespace qv
