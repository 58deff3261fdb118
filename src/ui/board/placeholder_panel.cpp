#include "ui/board/placeholder_panel.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

PlaceholderPanel::PlaceholderPanel(const QString& title, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    m_title = new QLabel(title, this);
    QFont f = m_title->font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    m_title->setFont(f);
    m_title->setStyleSheet(u"color: #25314b;"_s);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(m_title);

    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background: #cdd8ef;"_s);
    layout->addWidget(rule);
    layout->addStretch(1);
}

QString PlaceholderPanel::title() const {
    return m_title->text();
}

} // namespace qv
