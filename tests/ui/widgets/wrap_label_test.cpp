// The wrapped label that remembers its heights must lay out exactly as QLabel does, and must
// forget what it remembered as soon as its text, font or padding changes: a stale height
// would cut off a line of an explanation or leave a gap under it.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/widgets/theme.h"
#include "ui/widgets/wrap_label.h"

namespace qv {
namespace {

const char* const kTexts[] = {
    "5 月累计应纳税所得额 36920.00 元，适用预扣率 10%（速算扣除数 2520.00 元），本期应预扣 "
    "1171.20 元，较上月增加，因为累计所得跨入 10% 档。",
    "1 月：收入 <span style=\"font-weight:600\">12,345.00</span> · 免税 <b>0.00</b> · 专项 "
    "<b>1,200.00</b>",
    "6765.00",
    "",
};

TEST(WrapLabelTest, HeightsAndSmallestWidthMatchAWrappedQLabelAcrossTextChanges) {
    WrapLabel wrap;
    QLabel plain;
    plain.setWordWrap(true);
    for (QLabel* l : {static_cast<QLabel*>(&wrap), &plain})
        setTextRole(l, TextRole::Secondary);
    for (const char* text : kTexts) {
        for (QLabel* l : {static_cast<QLabel*>(&wrap), &plain})
            l->setText(QString::fromUtf8(text));
        for (int width : {60, 180, 320, 900}) {
            SCOPED_TRACE(std::string(text).substr(0, 24) + " at " + std::to_string(width));
            EXPECT_EQ(wrap.heightForWidth(width), plain.heightForWidth(width));
            EXPECT_EQ(wrap.heightForWidth(width), plain.heightForWidth(width)); // remembered
        }
        // Never wider than QLabel's smallest width: a card may be narrow.
        EXPECT_LE(wrap.minimumSizeHint().width(), plain.minimumSizeHint().width() + 1) << text;
        EXPECT_GT(wrap.minimumSizeHint().height(), 0);
    }
    // Wider padding, the same text: the remembered heights are dropped.
    wrap.setText(QString::fromUtf8(kTexts[0]));
    plain.setText(QString::fromUtf8(kTexts[0]));
    const int before = wrap.heightForWidth(180);
    for (QLabel* l : {static_cast<QLabel*>(&wrap), &plain})
        l->setContentsMargins(40, 0, 40, 0);
    EXPECT_GT(wrap.heightForWidth(180), before);
    EXPECT_EQ(wrap.heightForWidth(180), plain.heightForWidth(180));
}

// A label that prefers the width it was given must still be laid out exactly as QLabel in
// the same column, whatever the text becomes and however the column is resized.
TEST(WrapLabelTest, ALabelFollowingItsColumnGetsQLabelsHeightAfterEveryChange) {
    QWidget window;
    auto* columns = new QHBoxLayout(&window);
    auto* wrap = new WrapLabel;
    wrap->setFollowsColumnWidth(true);
    auto* plain = new QLabel;
    plain->setWordWrap(true);
    for (QLabel* l : {static_cast<QLabel*>(wrap), plain}) {
        auto* column = new QVBoxLayout;
        column->addWidget(l);
        column->addStretch(1);
        columns->addLayout(column, 1);
    }
    window.resize(700, 600);
    window.show();
    const auto settle = [&] {
        QApplication::processEvents();
        window.layout()->activate();
    };
    struct Step {
        int windowWidth;
        int text;
    };
    const Step steps[] = {{700, 0}, {700, 2}, {700, 0}, {360, 0}, {900, 1}, {300, 0}, {300, 3}};
    for (const Step& step : steps) {
        window.resize(step.windowWidth, 600);
        for (QLabel* l : {static_cast<QLabel*>(wrap), plain})
            l->setText(QString::fromUtf8(kTexts[step.text]));
        settle();
        SCOPED_TRACE("text " + std::to_string(step.text) + " in " +
                     std::to_string(step.windowWidth));
        EXPECT_EQ(wrap->width(), plain->width());
        EXPECT_EQ(wrap->height(), plain->height());
        EXPECT_EQ(wrap->height(), wrap->heightForWidth(wrap->width()));
    }
}

} // namespace
} // namespace qv
