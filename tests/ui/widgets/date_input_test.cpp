#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/widgets/chinese_date_input.h"
#include "widget_test_support.h"

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;

QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

QStringList yearEntries(int from, int to) {
    QStringList out;
    for (int y = from; y <= to; ++y)
        out << QStringLiteral("%1年").arg(y);
    return out;
}

// What QComboBox does when the user picks an entry from its list.
void pick(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

class DateInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = test::makeActiveWindow(QSize(500, 120));
        field = new ChineseDateInput(window.get());
        field->resize(480, 60);
        field->show();
        QObject::connect(field, &ChineseDateInput::valueEdited,
                         [this](const QString& v) { reports << v; });
    }
    // The window goes first: its teardown still delivers focus changes to our slots.
    void TearDown() override { window.reset(); }

    std::unique_ptr<QWidget> window;
    ChineseDateInput* field = nullptr;
    QStringList reports;
};

TEST_F(DateInputTest, OffersElevenYearsAroundTheHintAndTheDatesOwnYear) {
    field->setHintYear(2025);
    field->setValue(QStringLiteral("2025-06-15"));
    EXPECT_EQ(entries(field->yearSelector()), yearEntries(2020, 2030));
    EXPECT_EQ(field->yearSelector()->currentText(), u"2025年");
    EXPECT_EQ(test::child<QComboBox>(field, "dateMonth")->currentText(), u"6月");
    EXPECT_EQ(test::child<QComboBox>(field, "dateDay")->currentText(), u"15日");
    EXPECT_EQ(test::child<QComboBox>(field, "dateMonth")->count(), 12);
    EXPECT_EQ(test::child<QComboBox>(field, "dateDay")->count(), 30);

    field->setValue(QStringLiteral("2012-05-06"));
    EXPECT_EQ(entries(field->yearSelector()), QStringList{u"2012年"_s} + yearEntries(2020, 2030));
    EXPECT_EQ(field->yearSelector()->currentText(), u"2012年");

    // Other written forms of a date read the same way.
    field->setValue(QStringLiteral("2035年2月3日"));
    EXPECT_EQ(entries(field->yearSelector()), yearEntries(2020, 2030) + QStringList{u"2035年"_s});
    EXPECT_EQ(test::child<QComboBox>(field, "dateDay")->count(), 28);

    EXPECT_EQ(field->yearSelector()->accessibleName(), u"年");
    EXPECT_EQ(test::child<QComboBox>(field, "dateMonth")->accessibleName(), u"月");
    EXPECT_EQ(test::child<QComboBox>(field, "dateDay")->accessibleName(), u"日");
    EXPECT_GE(field->yearSelector()->minimumWidth(), 68);
}

TEST_F(DateInputTest, MonthAndYearChangesPullTheDayBackIntoTheMonth) {
    struct Case {
        const char16_t* value;
        const char* selector; // the part picked, by its name
        const char16_t* choice;
        const char16_t* reported;
    } cases[] = {
        {u"2024-03-31", "dateMonth", u"2月", u"2024-02-29"},
        {u"2025-03-31", "dateMonth", u"2月", u"2025-02-28"},
        {u"2025-05-31", "dateMonth", u"4月", u"2025-04-30"},
        {u"2024-02-29", "dateYear", u"2025年", u"2025-02-28"},
        {u"2025-01-09", "dateDay", u"31日", u"2025-01-31"},
    };
    field->setHintYear(2025);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.value).toStdString());
        const QString value = QString::fromUtf16(c.value);
        field->setValue(value);
        QComboBox* selector = test::child<QComboBox>(field, c.selector);
        const QString shownBefore = selector->currentText();
        reports.clear();
        pick(selector, QString::fromUtf16(c.choice));
        EXPECT_EQ(reports, QStringList{QString::fromUtf16(c.reported)});
        // The field waits for its owner: it still shows the old date.
        EXPECT_EQ(field->value(), value);
        EXPECT_EQ(selector->currentText(), shownBefore);
    }
}

TEST_F(DateInputTest, KeyboardChoiceInTheRealSelectorReportsOnce) {
    field->setHintYear(2024);
    field->setValue(QStringLiteral("2024-03-31"));
    test::child<QComboBox>(field, "dateMonth")->setFocus();
    QTest::keyClick(test::child<QComboBox>(field, "dateMonth"), Qt::Key_Down);
    EXPECT_EQ(reports, QStringList{u"2024-04-30"_s});
    // The owner takes the change; the selectors follow it.
    field->setValue(reports.back());
    EXPECT_EQ(test::child<QComboBox>(field, "dateMonth")->currentText(), u"4月");
    EXPECT_EQ(test::child<QComboBox>(field, "dateDay")->currentText(), u"30日");
    EXPECT_EQ(test::child<QComboBox>(field, "dateDay")->count(), 30);
}

TEST_F(DateInputTest, EmptyAllowedWithoutDateTakesTheYearThenReportsTheMonth) {
    field->setHintYear(2025);
    field->setAllowEmpty(true);
    field->setValue(QString());
    EXPECT_EQ(field->yearSelector()->currentText(), u"年");
    EXPECT_EQ(field->yearSelector()->itemText(0), u"年");
    EXPECT_EQ(field->yearSelector()->count(), 12);
    EXPECT_FALSE(test::child<QComboBox>(field, "dateMonth")->isEnabled());
    EXPECT_FALSE(test::child<QComboBox>(field, "dateDay")->isEnabled());
    EXPECT_EQ(test::child<QComboBox>(field, "dateMonth")->currentText(), u"月");
    EXPECT_EQ(test::child<QComboBox>(field, "dateDay")->currentText(), u"日");
    EXPECT_EQ(test::child<QComboBox>(field, "dateDay")->count(),
              1 + 31); // January of the hint year
    EXPECT_TRUE(test::child<QPushButton>(field, "dateClear")->isHidden());

    // A year is no date yet: nothing is reported, the month opens up.
    pick(field->yearSelector(), QStringLiteral("2024年"));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(field->yearSelector()->currentText(), u"2024年");
    EXPECT_TRUE(test::child<QComboBox>(field, "dateMonth")->isEnabled());
    EXPECT_FALSE(test::child<QComboBox>(field, "dateDay")->isEnabled());
    EXPECT_TRUE(field->isEngaged());
    // The month makes the date: that year, that month, the first.
    pick(test::child<QComboBox>(field, "dateMonth"), QStringLiteral("9月"));
    EXPECT_EQ(reports, QStringList{u"2024-09-01"_s});
    // Until the owner takes it the field shows what it holds: nothing, year included.
    EXPECT_EQ(field->yearSelector()->currentText(), u"年");
    EXPECT_FALSE(test::child<QComboBox>(field, "dateMonth")->isEnabled());

    // The empty year entry drops a year chosen before; there is nothing to clear.
    reports.clear();
    pick(field->yearSelector(), QStringLiteral("2027年"));
    pick(field->yearSelector(), QStringLiteral("年"));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_FALSE(test::child<QComboBox>(field, "dateMonth")->isEnabled());

    // With a date the clear button appears; it reports the empty text.
    field->setValue(QStringLiteral("2025-07-08"));
    EXPECT_TRUE(test::child<QComboBox>(field, "dateMonth")->isEnabled());
    EXPECT_FALSE(test::child<QPushButton>(field, "dateClear")->isHidden());
    EXPECT_EQ(test::child<QPushButton>(field, "dateClear")->text(), u"清空");
    EXPECT_EQ(test::child<QPushButton>(field, "dateClear")->toolTip(), u"清空日期");
    EXPECT_EQ(field->yearSelector()->findText(QStringLiteral("年")), -1);
    QTest::mouseClick(test::child<QPushButton>(field, "dateClear"), Qt::LeftButton);
    EXPECT_EQ(reports, QStringList{QString()});
}

TEST_F(DateInputTest, ClearButtonKeepsItsRoomSoTheSelectorsStayPut) {
    field->setHintYear(2025);
    field->setAllowEmpty(true);
    field->setValue(QString());
    const QSize empty = field->sizeHint();
    field->setValue(QStringLiteral("2025-12-31"));
    ASSERT_FALSE(test::child<QPushButton>(field, "dateClear")->isHidden());
    // A field aligned to the right of its row (the salary card's header) would otherwise
    // grow by the button and push all three selectors out from under the pointer.
    EXPECT_EQ(field->sizeHint(), empty);
    // A field that never shows the button keeps no room for it.
    field->setAllowEmpty(false);
    EXPECT_LT(field->sizeHint().width(), empty.width());
}

TEST_F(DateInputTest, NoDateAndEmptyNotAllowedBuildsFromFirstJanuaryOfTheChosenYear) {
    field->setHintYear(2026);
    field->setAllowEmpty(false);
    // An unreadable text shows as no date until a part is chosen.
    field->setValue(QStringLiteral("不是日期"));
    EXPECT_EQ(field->yearSelector()->currentIndex(), -1);
    EXPECT_TRUE(test::child<QComboBox>(field, "dateMonth")->isEnabled());
    EXPECT_TRUE(test::child<QPushButton>(field, "dateClear")->isHidden());

    pick(test::child<QComboBox>(field, "dateMonth"), QStringLiteral("3月"));
    pick(test::child<QComboBox>(field, "dateDay"), QStringLiteral("15日"));
    // The year alone reports nothing here either; the next choice builds on it.
    pick(field->yearSelector(), QStringLiteral("2022年"));
    pick(test::child<QComboBox>(field, "dateMonth"), QStringLiteral("3月"));
    EXPECT_EQ(reports, (QStringList{u"2026-03-01"_s, u"2026-01-15"_s, u"2022-03-01"_s}));
}

TEST_F(DateInputTest, ChoosingTheShownEntryAgainIsNoChange) {
    field->setHintYear(2025);
    field->setValue(QStringLiteral("2025-03-05"));
    pick(test::child<QComboBox>(field, "dateMonth"), QStringLiteral("3月"));
    pick(field->yearSelector(), QStringLiteral("2025年"));
    EXPECT_TRUE(reports.isEmpty());
}

TEST(DateYearChoices, StayWithinTheYearsADateCanHold) {
    EXPECT_EQ(dateYearChoices(std::nullopt, 2098),
              (std::vector<int>{2093, 2094, 2095, 2096, 2097, 2098, 2099, 2100}));
    EXPECT_EQ(applyDateChoice(QString(), 2100, DatePart::Month, 2), u"2100-02-01");
}

TEST(DateYearChoices, HireAndLeaveDatesReachFrom1990ToTheYearAfterTheTaxYear) {
    struct Case {
        std::optional<DateParts> shown;
        int taxYear;
        int first, last;
        std::optional<int> extra;
    };
    const Case cases[] = {
        {std::nullopt, 2025, 1990, 2026, {}},
        {DateParts{2018, 6, 1}, 2025, 1990, 2026, {}},
        {DateParts{1985, 3, 1}, 2025, 1990, 2026, 1985}, // a stored year stays choosable
        {DateParts{2030, 1, 1}, 2025, 1990, 2026, 2030},
        {std::nullopt, 2100, 1990, 2100, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> want;
        for (int y = c.first; y <= c.last; ++y)
            want.push_back(y);
        if (c.extra) {
            want.push_back(*c.extra);
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(dateYearChoices(c.shown, c.taxYear, YearChoices::Employment), want) << c.taxYear;
    }
}

} // namespace
} // namespace qv
