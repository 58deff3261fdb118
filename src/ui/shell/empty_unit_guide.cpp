/*
 * Shows a centred card with an introduction and one button, over a painted background with a soft
 * glow. The constructor builds the whole card once, and a click is passed on as
 * createUnitRequested; the widget creates nothing itself and leaves the reaction to whoever is
 * connected.
 */
#include "ui/shell/empty_unit_guide.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace qv {

EmptyUnitGuide::EmptyUnitGuide(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyUnitGuide"));
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("emptyUnitGuideCard"));
    // With the 32 px margins on both sides, at most 352 px remain for the text, which wraps within
    // them.
    card->setMaximumWidth(416);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(14);
    layout->setAlignment(Qt::AlignHCenter);

    auto* icon = new QLabel(card);
    // The 28 px icon is centred in a 56 px label, which leaves 14 px free on each side.
    icon->setFixedSize(56, 56);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(makeIcon(IconName::Building, themeColor(ThemeColor::Primary)).pixmap(28, 28));
    icon->setObjectName(QStringLiteral("emptyUnitGuideIcon"));
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("开始使用 Quorvane"), card);
    setTextRole(title, TextRole::Title);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto* text = new QLabel(
        QStringLiteral("当前没有任何单位。请先创建核算单位，再在「员工花名册」中新建员工并录入"
                       "工资。 不会自动生成默认单位或示例员工。"),
        card);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    setTextRole(text, TextRole::Secondary);
    layout->addWidget(text);

    m_create = new QPushButton(QStringLiteral("创建单位"), card);
    setButtonIcon(m_create, IconName::Building);
    styleButton(m_create, ButtonKind::Primary);
    // Connected signal to signal; the button's checked argument is dropped.
    connect(m_create, &QPushButton::clicked, this, &EmptyUnitGuide::createUnitRequested);
    layout->addWidget(m_create, 0, Qt::AlignHCenter);

    outer->addWidget(card);
}

void EmptyUnitGuide::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintWindowBackground(p, rect());
    // A faint glow of the primary colour behind the card.
    QRadialGradient glow(rect().center(), std::max(width(), height()) * 0.45);
    // Both stops share one colour and differ in alpha alone, so the glow fades out without a
    // visible rim. In a 1000 by 600 widget the radius is 450 px, and beyond it the last, fully
    // transparent stop continues.
    QColor c = themeColor(ThemeColor::Primary);
    c.setAlphaF(0.08);
    glow.setColorAt(0, c);
    c.setAlphaF(0);
    glow.setColorAt(1, c);
    p.fillRect(rect(), glow);
}

} // namespace qv
