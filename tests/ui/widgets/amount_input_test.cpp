#include <QBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "ui/widgets/amount_input.h"
#include "ui/widgets/theme.h"
#include "widget_test_support.h"

namespace qv {
namespace {

using Reports = std::vector<std::optional<double>>;

TEST(FormatAmountInput, ShowsShortestTextAndKeepsZeroApartInNullableFields) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> value;
        bool nullable;
        const char16_t* shown;
    } cases[] = {
        {std::nullopt, false, u""},
        {std::nullopt, true, u""},
        {nan, true, u""},
        {inf, false, u""},
        {0.0, false, u""},
        {0.0, true, u"0"},
        {-0.0, true, u"0"},
        {2.5, false, u"2.5"},
        {100.0, false, u"100"},
        {0.1 + 0.2, false, u"0.30000000000000004"},
        {1234567.89, true, u"1234567.89"},
        {0.000001, false, u"0.000001"},
        {0.0000001, false, u"0.00"},
        {1e21, false, u"1000000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatAmountInput(c.value, c.nullable), QString::fromUtf16(c.shown))
            << "value " << (c.value ? *c.value : -1) << " nullable " << c.nullable;
}

// A field with a neighbour to move the focus to, and every report recorded.
class AmountInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = test::makeActiveWindow(QSize(400, 200));
        auto* layout = new QVBoxLayout(window.get());
        field = new AmountInput(window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(field);
        layout->addWidget(other);
        field->show();
        other->show();
        QObject::connect(field, &AmountInput::valueEdited,
                         [this](std::optional<double> v) { reports.push_back(v); });
    }
    // The window goes first: its teardown still delivers focus changes to our slots.
    void TearDown() override { window.reset(); }

    void enter() {
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasFocus());
    }
    void leave() {
        other->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(field->hasFocus());
    }

    std::unique_ptr<QWidget> window;
    AmountInput* field = nullptr;
    QLineEdit* other = nullptr;
    Reports reports;
};

TEST_F(AmountInputTest, TypingAndLeavingFollowTheRules) {
    const std::optional<double> none;
    struct Case {
        const char* typed;
        bool nullable;
        const char16_t* shownWhileTyping;
        std::optional<double> lastTypedReport;
        const char16_t* shownAfterLeaving;
        std::optional<double> leavingReport;
        const char16_t* refusal = u""; // what the field said of the last refused keystroke
    } cases[] = {
        // The second point is refused, whatever comes after it may still be typed.
        {"12.5.", false, u"12.5", 12.5, u"12.5", 12.5, u"只能有一个小数点"},
        {"12.5.3", false, u"12.53", 12.53, u"12.53", 12.53, u"只能有一个小数点"},
        // A minus sign into an empty field leaves it empty; among digits it is refused.
        {"-", false, u"", 0.0, u"", 0.0},
        {"-", true, u"", none, u"", none},
        {"1-2", false, u"12", 12.0, u"12", 12.0, u"金额不能为负数"},
        // Separators, spaces, exponents and letters cannot be typed.
        {"1,234", false, u"1234", 1234.0, u"1234", 1234.0, u"只能输入数字和小数点"},
        {" 5", false, u"5", 5.0, u"5", 5.0, u"只能输入数字和小数点"},
        {"1e5", false, u"15", 15.0, u"15", 15.0,
         u"只能输入数字和小数点，不能用科学计数法（如 1e9）"},
        {"12a", false, u"12", 12.0, u"12", 12.0, u"只能输入数字和小数点"},
        // Half-typed numbers read as what they will become, and are tidied on leaving.
        {"12.", false, u"12.", 12.0, u"12", 12.0},
        {".5", false, u".5", 0.5, u"0.5", 0.5},
        {".", false, u".", 0.0, u"", 0.0},
        {".", true, u".", none, u"", none},
        {"007.50", false, u"007.50", 7.5, u"7.5", 7.5},
        // Fen are rounded from the digits typed, an exact half upward.
        {"36000.005", false, u"36000.005", 36000.01, u"36000.01", 36000.01},
        {"1.005", true, u"1.005", 1.01, u"1.01", 1.01},
        {"0.004", false, u"0.004", 0.0, u"", 0.0},
        // Past the ceiling of 1,000,000,000 yuan a keystroke is refused.
        {"10000000001", false, u"1000000000", 1e9, u"1000000000", 1e9,
         u"金额不能超过 1,000,000,000 元"},
        {"1000000000.005", false, u"1000000000.00", 1e9, u"1000000000", 1e9,
         u"金额不能超过 1,000,000,000 元"},
        // Zero: gone from an ordinary field, kept in a nullable one.
        {"0", false, u"0", 0.0, u"", 0.0},
        {"0", true, u"0", 0.0, u"0", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        field->setNullable(c.nullable);
        field->setValue(std::nullopt);
        enter();
        reports.clear();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromUtf16(c.shownWhileTyping));
        auto* refusal = window->findChild<QLabel*>(QStringLiteral("amountRefusal"));
        EXPECT_EQ(refusal && refusal->isVisible() ? refusal->text() : QString(),
                  QString::fromUtf16(c.refusal));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), c.lastTypedReport);
        reports.clear();
        leave();
        EXPECT_EQ(field->text(), QString::fromUtf16(c.shownAfterLeaving));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.front(), c.leavingReport);
    }
}

TEST_F(AmountInputTest, ClearingReportsZeroOrNothing) {
    for (bool nullable : {false, true}) {
        SCOPED_TRACE(nullable);
        field->setNullable(nullable);
        field->setValue(250.0);
        EXPECT_EQ(field->text(), u"250");
        enter();
        field->selectAll();
        reports.clear();
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->text(), u"");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.back(), nullable ? std::nullopt : std::optional<double>(0.0));
        reports.clear();
        leave();
        EXPECT_EQ(field->text(), u"");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.back(), nullable ? std::nullopt : std::optional<double>(0.0));
    }
}

TEST_F(AmountInputTest, PastedOrCommittedTextIsCheckedLikeTypedText) {
    field->setValue(8.0);
    enter();
    field->selectAll();
    reports.clear();
    // A Chinese input method in full-width mode, or a paste with a currency sign: refused.
    test::commitText(field, QStringLiteral("１２"));
    test::commitText(field, QStringLiteral("¥30"));
    EXPECT_EQ(field->text(), u"8");
    EXPECT_TRUE(reports.empty());
    test::commitText(field, QStringLiteral("30.25"));
    EXPECT_EQ(field->text(), u"30.25");
    EXPECT_EQ(reports, Reports{30.25});
}

TEST_F(AmountInputTest, OutsideValuesWaitWhileTypingAndEveryVisitEndsWithOneReport) {
    field->setValue(250.0);
    enter();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));
    // The store answers with a recomputed value while the user is still typing.
    field->setValue(99.0);
    EXPECT_EQ(field->text(), u"12");
    leave();
    EXPECT_EQ(field->text(), u"12");
    field->setValue(99.0);
    EXPECT_EQ(field->text(), u"99");

    // A visit without typing still reports, so the owner's action runs once per visit.
    reports.clear();
    enter();
    leave();
    EXPECT_EQ(reports, Reports{99.0});
    EXPECT_EQ(field->text(), u"99");
}

TEST_F(AmountInputTest, IsRightAlignedAndItsDigitsLineUp) {
    EXPECT_TRUE(field->alignment() & Qt::AlignRight);
    EXPECT_TRUE(field->placeholderText().isEmpty());
    // What a clerk needs from the monospaced font: 1111.11 under 8888.88, digit by digit.
    // (Some monospaced faces do not call themselves fixed-pitch, so that is not asked.)
    for (const QFont& font : {field->font(), numericFont(13), numericFont(15)}) {
        SCOPED_TRACE(QFontInfo(font).family().toStdString());
        const QFontMetricsF metrics(font);
        const qreal zero = metrics.horizontalAdvance(u'0');
        EXPECT_GT(zero, 0);
        for (char16_t d = u'1'; d <= u'9'; ++d)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QChar(d)), zero) << char(d);
    }
}

} // namespace
} // namespace qv
