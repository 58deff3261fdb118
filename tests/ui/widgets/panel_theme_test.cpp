#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ui/widgets/elided_label.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/wheel_guard.h"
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

TEST(Theme, FontsCarriedBesideTheProgramAreLoaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString carried = dir.filePath(u"fonts"_s);
    ASSERT_TRUE(QDir().mkpath(carried));
    // Any font file of the system will do: the first there is of these.
    const std::pair<QString, QString> candidates[] = {
        {u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"_s, u"DejaVu Sans"_s},
        {u"C:/Windows/Fonts/tahoma.ttf"_s, u"Tahoma"_s},
        {qEnvironmentVariable("QUORVANE_FONT_DIR") + u"/NotoSansCJK-Bold.ttc"_s,
         u"Noto Sans CJK SC"_s},
        // Under wine, which has no fonts of Windows: the build machine's, on drive Z:.
        {u"Z:/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"_s, u"Noto Sans CJK SC"_s},
    };
    QString family;
    for (const auto& [path, name] : candidates) {
        if (QFile::copy(path, carried + u"/face."_s + QFileInfo(path).suffix())) {
            family = name;
            break;
        }
    }
    if (family.isEmpty())
        GTEST_SKIP() << "no font file on this system to carry";
    QFile broken(carried + u"/broken.ttf"_s);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();

    const QStringList loaded = loadBundledFonts(carried);
    EXPECT_TRUE(loaded.contains(family)) << loaded.join(u", "_s).toStdString();
    EXPECT_EQ(loadBundledFonts(dir.filePath(u"missing"_s)), QStringList());
}

TEST(Theme, ColourTableValues) {
    EXPECT_EQ(themeColor(ThemeColor::Primary), QColor(0x61, 0x78, 0xc7));
    EXPECT_EQ(themeColor(ThemeColor::Elevated), QColor(0xff, 0xff, 0xff, 0xb8));
    EXPECT_EQ(themeColor(ThemeColor::Backdrop).alpha(), 71); // 28 %
    EXPECT_EQ(themeColorCss(ThemeColor::Border), u"rgba(205, 216, 239, 145)");
    EXPECT_FALSE(applicationStyleSheet().contains(u"$("));
}

// The darkest pixel of a region: where something is drawn on a light field.
int darkestIn(const QImage& image, const QRect& region) {
    int darkest = 255;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

TEST(Theme, ColoursAreWrittenTheWayQtReadsThem) {
    // Qt reads #RRGGBBAA as #AARRGGBB: translucent colours must be written rgba(…).
    const QRegularExpression eightDigits(QStringLiteral("#[0-9a-fA-F]{8}\\b"));
    EXPECT_FALSE(eightDigits.match(applicationStyleSheet()).hasMatch())
        << eightDigits.match(applicationStyleSheet()).captured().toStdString();

    // The hovered zoom button gets the theme's muted blue-grey wash, not yellow-green.
    auto window = test::makeActiveWindow(QSize(80, 80));
    auto* button = new QToolButton(window.get());
    button->setProperty("qvRole", QStringLiteral("zoom"));
    button->setAutoRaise(true);
    button->setGeometry(20, 20, 28, 28);
    button->show();
    test::settle();
    QTest::mouseMove(button, button->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return button->underMouse(); }));
    test::settle();
    const QImage shot = window->grab().toImage();
    const QColor around = shot.pixelColor(8, 8);
    const QColor wash = shot.pixelColor(button->geometry().topLeft() + QPoint(4, 14));
    EXPECT_NE(wash, around) << "no hover background drawn";
    EXPECT_GT(wash.blue(), wash.red() + 4) << wash.name().toStdString();
    EXPECT_GE(wash.blue(), wash.green()) << wash.name().toStdString();
}

TEST(Theme, DropDownsShowTheirArrow) {
    auto window = test::makeActiveWindow(QSize(240, 80));
    auto* combo = new QComboBox(window.get());
    combo->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
    ignoreWheelWhenClosed(combo); // as every drop-down of the program
    combo->setGeometry(10, 10, 160, 32);
    combo->show();
    test::settle();
    const QImage image = combo->grab().toImage();
    // The right end, clear of the text and the border: the chevron is the only ink there.
    const QRect arrowArea(image.width() - 22, 8, 16, image.height() - 16);
    EXPECT_LT(darkestIn(image, arrowArea), 190);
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
