#include "ui/panels/results/bonus_method_card.h"

#include <QBoxLayout>
#include <QLabel>

#include "ui/widgets/theme.h"
#include "ui/widgets/wrap_label.h"

namespace qv {

BonusMethodCard::BonusMethodCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setProperty("qvRecommended", false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(6);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("qvBonusCardTitle"));
    setTextRole(m_title, TextRole::SectionHeading);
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

    m_first = new WrapLabel(this);
    m_first->setObjectName(QStringLiteral("qvBonusCardLine"));
    m_first->setWordWrap(true);
    layout->addWidget(m_first);
    m_second = new WrapLabel(this);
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
    setProperty("qvRecommended", recommended);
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
