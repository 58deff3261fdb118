#include "ui/widgets/panel.h"

#include <QBoxLayout>
#include <QScrollArea>

#include "ui/widgets/elided_label.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {
constexpr int kInnerMargin = 16;
constexpr int kSectionGap = 12;
} // namespace

Panel::Panel(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_StyledBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);
    m_layout->setSpacing(kSectionGap);

    m_header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(kSectionGap);
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    m_title = new ElidedLabel(m_header);
    setTextRole(m_title, TextRole::Title);
    m_subtitle = new ElidedLabel(m_header);
    setTextRole(m_subtitle, TextRole::Subtitle);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    m_headerRightSlot = new QHBoxLayout;
    m_headerRightSlot->setContentsMargins(0, 0, 0, 0);
    headerRow->addLayout(m_headerRightSlot, 0);
    m_layout->addWidget(m_header, 0);

    m_rule = new QFrame(this);
    m_rule->setObjectName(QStringLiteral("qvPanelHeaderRule"));
    m_rule->setFixedHeight(1);
    m_layout->addWidget(m_rule, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->hide();

    refreshHeader();
}

void Panel::setTitle(const QString& title) {
    m_title->setText(title);
    refreshHeader();
}

QString Panel::title() const {
    return m_title->text();
}

void Panel::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    refreshHeader();
}

QString Panel::subtitle() const {
    return m_subtitle->text();
}

void Panel::setHeaderRight(QWidget* widget) {
    if (m_headerRight == widget)
        return;
    delete m_headerRight.data();
    m_headerRight = widget;
    if (widget)
        m_headerRightSlot->addWidget(widget);
    refreshHeader();
}

void Panel::setBody(QWidget* body) {
    if (m_body == body)
        return;
    if (m_body) {
        if (m_scroll->widget() == m_body)
            m_scroll->takeWidget();
        delete m_body.data();
    }
    m_body = body;
    if (m_body)
        m_body->setObjectName(QStringLiteral("qvPanelBody"));
    placeBody();
}

void Panel::setFill(bool fill) {
    if (m_fill == fill)
        return;
    m_fill = fill;
    placeBody();
}

void Panel::refreshHeader() {
    const bool hasHeader = !m_title->text().isEmpty() || m_headerRight;
    m_header->setVisible(hasHeader);
    m_rule->setVisible(hasHeader);
    m_title->setVisible(!m_title->text().isEmpty());
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
}

void Panel::placeBody() {
    // Take the body out of wherever it is and put it where the mode wants it.
    if (m_scroll->widget())
        m_scroll->takeWidget();
    m_layout->removeWidget(m_scroll);
    if (m_body)
        m_layout->removeWidget(m_body);

    if (m_fill) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_layout->addWidget(m_scroll, 1);
        m_scroll->show();
        if (m_body) {
            m_scroll->setWidget(m_body);
            // setWidget turns background filling on; the card's gradient should show through.
            m_body->setAutoFillBackground(false);
            m_body->show();
        }
    } else {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        m_scroll->hide();
        if (m_body) {
            m_body->setParent(this);
            m_layout->addWidget(m_body, 1);
            m_body->show();
        }
    }
}

} // namespace qv
