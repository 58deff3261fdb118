#include "ui/panels/result_bonus_card.h"

#include <QBoxLayout>
#include <QLabel>

#include "ui/widgets/theme.h"

namespace qv {

namespace {

// The amount is a number: it takes the monospaced families like every other amount.
QString monoFamilies() {
    QStringList quoted;
    for (const QString& family : monospaceFontFamilies())
        quoted << (family == u"monospace" ? family : u'"' + family + u'"');
    return quoted.join(QStringLiteral(", "));
}

QString cardStyleSheet() {
    return QStringLiteral(
               "qv--BonusMethodCard { background: rgba(255, 255, 255, 190); border: 1px solid %1; "
               "border-radius: 16px; }"
               "qv--BonusMethodCard[recommended=\"true\"] { border: 1px solid %2; background: "
               "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eef2ff, stop:1 #ffffff); }"
               "QLabel#qvBonusCardTitle { font-size: 13px; font-weight: 600; color: %3; }"
               "QLabel#qvBonusCardBadge { font-size: 11px; font-weight: 600; color: #ffffff; "
               "background: %2; border-radius: 8px; padding: 1px 7px; }"
               "QLabel#qvBonusCardAmount { font-family: %5; font-size: 22px; font-weight: 600; "
               "color: %3; }"
               "QLabel#qvBonusCardLine { font-size: 12px; color: %4; }")
        .arg(themeColorCss(ThemeColor::Border), themeColorCss(ThemeColor::Primary),
             themeColorCss(ThemeColor::Text), themeColorCss(ThemeColor::TextMuted), monoFamilies());
}

} // namespace

BonusMethodCard::BonusMethodCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(cardStyleSheet());
    setProperty("recommended", false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(6);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("qvBonusCardTitle"));
    head->addWidget(m_title);
    m_badge = new QLabel(QStringLiteral("推荐"), this);
    m_badge->setObjectName(QStringLiteral("qvBonusCardBadge"));
    m_badge->hide();
    head->addWidget(m_badge);
    head->addStretch(1);
    layout->addLayout(head);

    m_amount = new QLabel(this);
    m_amount->setObjectName(QStringLiteral("qvBonusCardAmount"));
    m_amount->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_amount);

    m_first = new QLabel(this);
    m_first->setObjectName(QStringLiteral("qvBonusCardLine"));
    m_first->setWordWrap(true);
    layout->addWidget(m_first);
    m_second = new QLabel(this);
    m_second->setObjectName(QStringLiteral("qvBonusCardLine"));
    m_second->setWordWrap(true);
    layout->addWidget(m_second);
    layout->addStretch(1);
}

void BonusMethodCard::setAmount(const QString& amount) {
    m_amount->setText(amount);
}

void BonusMethodCard::setLines(const QString& first, const QString& second) {
    m_first->setText(first);
    m_second->setText(second);
}

void BonusMethodCard::setRecommended(bool recommended) {
    m_badge->setVisible(recommended);
    if (recommended == m_recommended)
        return;
    m_recommended = recommended;
    setProperty("recommended", recommended);
    repolish(this);
}

QString BonusMethodCard::title() const {
    return m_title->text();
}

QString BonusMethodCard::amountText() const {
    return m_amount->text();
}

QString BonusMethodCard::firstLine() const {
    return m_first->text();
}

QString BonusMethodCard::secondLine() const {
    return m_second->text();
}

} // namespace qv
