#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/widgets/elided_label.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"
#include "widget_test_support.h"

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(Theme, ChineseTextPrefersTheSimplifiedChineseFace) {
    EXPECT_EQ(QApplication::font().families().value(0), u"Noto Sans CJK SC");
    EXPECT_TRUE(applicationStyleSheet().contains(u"font-family: \"Noto Sans CJK SC\""));
    // The style sheet's family list reaches an ordinary widget, first entry first.
    auto window = test::makeActiveWindow(QSize(300, 100));
    auto* label = new QLabel(u"单位管理"_s, window.get());
    label->show();
    test::settle();
    EXPECT_EQ(label->font().families().value(0), u"Noto Sans CJK SC");
    EXPECT_EQ(QFontInfo(label->font()).family(), u"Noto Sans CJK SC");
}

TEST(Theme, ColourTableValues) {
    EXPECT_EQ(themeColor(ThemeColor::Primary), QColor(0x61, 0x78, 0xc7));
    EXPECT_EQ(themeColor(ThemeColor::Elevated), QColor(0xff, 0xff, 0xff, 0xb8));
    EXPECT_EQ(themeColor(ThemeColor::Backdrop).alpha(), 71); // 28 %
    EXPECT_EQ(themeColorCss(ThemeColor::Border), u"rgba(205, 216, 239, 145)");
    EXPECT_FALSE(applicationStyleSheet().contains(u"$("));
}

TEST(PanelTest, FillModeKeepsTheCardSizeAndScrollsTheBody) {
    auto window = test::makeActiveWindow(QSize(360, 260));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new Panel(window.get());
    panel->setTitle(u"员工花名册"_s);
    panel->setSubtitle(u"选择员工以编辑工资与年终奖"_s);
    auto* body = new QWidget;
    body->setMinimumHeight(1200);
    panel->setBody(body);
    panel->setFill(true);
    layout->addWidget(panel);
    test::settle();
    EXPECT_EQ(panel->size(), window->size());
    ASSERT_NE(panel->bodyScrollArea(), nullptr);
    EXPECT_GT(panel->bodyScrollArea()->verticalScrollBar()->maximum(), 0);

    // Without fill the card follows its content.
    panel->setFill(false);
    EXPECT_EQ(panel->bodyScrollArea(), nullptr);
    EXPECT_GE(panel->sizeHint().height(), 1200);
}

TEST(PanelTest, HeaderOnlyWithTitleOrRightContentAndLongTitlesAreCut) {
    auto window = test::makeActiveWindow(QSize(240, 200));
    auto* layout = new QVBoxLayout(window.get());
    auto* panel = new Panel(window.get());
    panel->setFill(true);
    panel->setBody(new QLabel(u"内容"_s));
    layout->addWidget(panel);
    test::settle();
    auto* title = panel->findChild<ElidedLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->isVisible());

    panel->setHeaderRight(new QPushButton(u"添加"_s));
    test::settle();
    EXPECT_TRUE(panel->headerRight()->isVisible());

    panel->setTitle(u"字段归类对齐「正常工资薪金所得」申报表的月度工资录入"_s);
    test::settle();
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(title->isElided());
    EXPECT_EQ(title->toolTip(), panel->title());
}

} // namespace
} // namespace qv
