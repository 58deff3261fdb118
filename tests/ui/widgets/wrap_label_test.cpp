// The wrapped label that remembers its heights must lay out exactly as QLabel does, and must
// forget what it remembered as soon as its text, font or padding changes: a stale height
// would cut off a line of an explanation or leave a gap under it.
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// Plain text QLabel shapes itself; rich text, and text the user may select, it keeps in a text
// document, which this label lays out in one of its own: both ways must give QLabel's heights.
class WrapLabelKinds : public ::testing::TestWithParam<Qt::TextInteractionFlags> {};

INSTANTIATE_TEST_SUITE_P(PlainAndSelectable, WrapLabelKinds,
                         ::testing::Values(Qt::TextInteractionFlags(Qt::LinksAccessibleByMouse),
                                           Qt::TextInteractionFlags(Qt::TextSelectableByMouse)));

TEST_P(WrapLabelKinds, HeightsAndSmallestWidthMatchAWrappedQLabelAcrossTextChanges) {
    WrapLabel wrap;
    QLabel plain;
    plain.setWordWrap(true);
    for (QLabel* l : {static_cast<QLabel*>(&wrap), &plain}) {
        setTextRole(l, TextRole::Secondary);
        l->setTextInteractionFlags(GetParam());
    }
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
    // A larger font, the same text and width: laid out again.
    const int small = wrap.heightForWidth(300);
    for (QLabel* l : {static_cast<QLabel*>(&wrap), &plain})
        setTextRole(l, TextRole::Title);
    EXPECT_GT(wrap.heightForWidth(300), small);
    EXPECT_EQ(wrap.heightForWidth(300), plain.heightForWidth(300));
}

QImage picture(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

bool drawsSomething(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

// What the label paints from its own layout must be QLabel's picture, pixel for pixel, after
// every change: a new text at the same width (no stale lines), a narrower or wider label
// (wrapped anew), another tone, and with a selection (then QLabel itself paints it).
TEST_P(WrapLabelKinds, PaintsWhatQLabelPaintsAfterEveryChange) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* wrap = new WrapLabel;
    auto* plain = new QLabel;
    plain->setWordWrap(true);
    for (QLabel* l : {static_cast<QLabel*>(wrap), plain}) {
        setTextRole(l, TextRole::Label);
        l->setTextInteractionFlags(GetParam());
        auto* column = new QVBoxLayout;
        column->addWidget(l);
        column->addStretch(1);
        row->addLayout(column, 1);
    }
    window.resize(640, 400);
    window.show();
    struct Step {
        int windowWidth;
        int text;
        TextTone tone;
    };
    const Step steps[] = {{640, 0, TextTone::Role},         {640, 1, TextTone::Role},
                          {640, 0, TextTone::Role},         {360, 0, TextTone::Role},
                          {360, 1, TextTone::OverWithheld}, {900, 1, TextTone::Warning},
                          {900, 2, TextTone::Role},         {300, 3, TextTone::Role}};
    for (const Step& step : steps) {
        window.resize(step.windowWidth, 400);
        for (QLabel* l : {static_cast<QLabel*>(wrap), plain}) {
            l->setText(QString::fromUtf8(kTexts[step.text]));
            setTextTone(l, step.tone);
        }
        QApplication::processEvents();
        window.layout()->activate();
        SCOPED_TRACE("text " + std::to_string(step.text) + " in " +
                     std::to_string(step.windowWidth));
        ASSERT_EQ(wrap->size(), plain->size());
        EXPECT_EQ(wrap->height(), wrap->heightForWidth(wrap->width()));
        // Asked about other widths in between (as a scroll area does with its scroll bar),
        // it still paints the width it has.
        for (int other : {wrap->width() - 10, wrap->width() + 2})
            EXPECT_EQ(wrap->heightForWidth(other), plain->heightForWidth(other)) << other;
        const QImage shown = picture(*wrap);
        EXPECT_TRUE(shown == picture(*plain));
        if (step.text != 3) {
            EXPECT_TRUE(drawsSomething(shown));
        }
    }
    if (GetParam() & Qt::TextSelectableByMouse) {
        for (QLabel* l : {static_cast<QLabel*>(wrap), plain}) {
            l->setText(QString::fromUtf8(kTexts[0]));
            l->setSelection(2, 6);
        }
        QApplication::processEvents();
        ASSERT_TRUE(wrap->hasSelectedText());
        EXPECT_TRUE(picture(*wrap) == picture(*plain));
    }
}

// A label that prefers the width it was given must still be laid out exactly as QLabel in
// the same column, whatever the text becomes and however the column is resized.
// The sums around the text as QLabel does them: a banner's border and padding, an indent, a
// margin, a smallest width, the text at the top.
TEST_P(WrapLabelKinds, FramedIndentedAndPaddedLabelsMeasureAndPaintAsQLabel) {
    const std::vector<std::pair<const char*, std::function<void(QLabel*)>>> setups = {
        {"banner", [](QLabel* l) { styleBanner(l, BannerKind::Info); }},
        {"indent", [](QLabel* l) { l->setIndent(9); }},
        {"margin", [](QLabel* l) { l->setMargin(5); }},
        {"smallest width", [](QLabel* l) { l->setMinimumWidth(260); }},
        {"top", [](QLabel* l) { l->setAlignment(Qt::AlignTop | Qt::AlignRight); }},
    };
    for (const auto& [name, setup] : setups) {
        WrapLabel wrap;
        QLabel plain;
        plain.setWordWrap(true);
        for (QLabel* l : {static_cast<QLabel*>(&wrap), &plain}) {
            setTextRole(l, TextRole::Secondary);
            l->setTextInteractionFlags(GetParam());
            setup(l);
        }
        for (const char* text : {kTexts[0], kTexts[1]}) {
            for (QLabel* l : {static_cast<QLabel*>(&wrap), &plain})
                l->setText(QString::fromUtf8(text));
            SCOPED_TRACE(std::string(name) + ": " + std::string(text).substr(0, 24));
            for (int width : {120, 300, 700})
                EXPECT_EQ(wrap.heightForWidth(width), plain.heightForWidth(width)) << width;
            for (QLabel* l : {static_cast<QLabel*>(&wrap), &plain})
                l->resize(300, plain.heightForWidth(300) + 14);
            EXPECT_TRUE(picture(wrap) == picture(plain));
        }
    }
}

TEST_P(WrapLabelKinds, ALabelFollowingItsColumnGetsQLabelsHeightAfterEveryChange) {
    QWidget window;
    auto* columns = new QHBoxLayout(&window);
    auto* wrap = new WrapLabel;
    wrap->setFollowsColumnWidth(true);
    auto* plain = new QLabel;
    plain->setWordWrap(true);
    for (QLabel* l : {static_cast<QLabel*>(wrap), plain}) {
        l->setTextInteractionFlags(GetParam());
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
