#include "ui/board/placeholder_panel.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/widgets/theme.h"

namespace qv {

PlaceholderPanel::PlaceholderPanel(const QString& title, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("qvPlaceholderTitle"));
    setTextRole(m_title, TextRole::Title);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(m_title);

    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setObjectName(QStringLiteral("qvPlaceholderRule"));
    layout->addWidget(rule);
    layout->addStretch(1);
}

QString PlaceholderPanel::title() const {
    return m_title->text();
}

} // namespace qv
