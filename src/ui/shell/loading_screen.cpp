/*
 * Switches between a turning ring with a loading text and a card that explains a failed start. One
 * flag picks the state: showFailure sets it and stops the timer, showLoading clears it, and
 * painting and the show event both read it. The ring is painted by hand, while the card is an
 * ordinary child widget that is shown or hidden. The timer is meant to run only while the widget
 * is visible and loading, and the card's buttons are merely forwarded as signals.
 */
#include "ui/shell/loading_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {
constexpr int kRing = 32;
constexpr int kFrameMs = 16;
constexpr qreal kTurnMs = 700; // one turn per 0.7 seconds
} // namespace

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loadingScreen"));
    m_tick.setInterval(kFrameMs);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // Each tick adds 360 * 16 / 700, about 8.23 degrees, and fmod wraps the sum: 355 becomes
        // about 3.23. The angle follows ticks, not elapsed time, so delayed ticks slow the ring
        // rather than make it jump.
        m_angle = std::fmod(m_angle + 360.0 * kFrameMs / kTurnMs, 360.0);
        update();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("startFailure"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setFixedWidth(480);
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(24, 20, 24, 20);
    card->setSpacing(10);
    m_title = new QLabel(m_card);
    m_title->setObjectName(QStringLiteral("startFailureTitle"));
    m_title->setWordWrap(true);
    setTextRole(m_title, TextRole::Title);
    m_reason = new QLabel(m_card);
    m_reason->setObjectName(QStringLiteral("startFailureReason"));
    m_reason->setWordWrap(true);
    // Selectable, so that the clerk can copy the wording when asking for help.
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(m_reason, TextRole::Secondary);
    m_detail = new QLabel(m_card);
    m_detail->setObjectName(QStringLiteral("startFailureDetail"));
    m_detail->setWordWrap(true);
    setTextRole(m_detail, TextRole::Subtitle);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card->addWidget(m_title);
    card->addWidget(m_reason);
    card->addWidget(m_detail);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_quit = new QPushButton(QStringLiteral("退出"), m_card);
    m_quit->setObjectName(QStringLiteral("startFailureQuit"));
    styleButton(m_quit, ButtonKind::Secondary);
    m_restore = new QPushButton(QStringLiteral("从备份恢复"), m_card);
    m_restore->setObjectName(QStringLiteral("startFailureRestore"));
    setButtonIcon(m_restore, IconName::Upload);
    styleButton(m_restore, ButtonKind::Secondary);
    m_retry = new QPushButton(QStringLiteral("重试"), m_card);
    m_retry->setObjectName(QStringLiteral("startFailureRetry"));
    styleButton(m_retry, ButtonKind::Primary);
    buttons->addWidget(m_quit);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_retry);
    card->addLayout(buttons);
    // Equal stretches above and below keep the card vertically centred as its height changes with
    // the text.
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    m_card->hide();

    connect(m_retry, &QPushButton::clicked, this, &LoadingScreen::retryRequested);
    connect(m_restore, &QPushButton::clicked, this, &LoadingScreen::restoreRequested);
    connect(m_quit, &QPushButton::clicked, this, &LoadingScreen::quitRequested);
}

// May be called again with another failure: every text and optional button is set anew, so nothing
// remains from the previous one. The quit button is offered regardless.
void LoadingScreen::showFailure(const Failure& failure) {
    m_failing = true;
    m_tick.stop();
    m_title->setText(failure.title);
    m_reason->setText(failure.reason);
    m_detail->setText(failure.detail.isEmpty() ? QString()
                                               : QStringLiteral("原因：%1").arg(failure.detail));
    // Compared without the prefix added above; a detail that merely repeats the reason is hidden,
    // as is an empty one.
    m_detail->setVisible(!failure.detail.isEmpty() && failure.detail != failure.reason);
    m_retry->setVisible(failure.offerRetry);
    m_restore->setVisible(failure.offerRestore);
    m_card->show();
    update();
}

void LoadingScreen::showLoading() {
    m_failing = false;
    m_card->hide();
    // When hidden, the timer is left alone; showEvent starts it once the widget appears, because
    // the flag is already cleared.
    if (isVisible())
        m_tick.start();
    update();
}

void LoadingScreen::showEvent(QShowEvent* event) {
    // Being shown again during a failure must not restart the animation behind the card.
    if (!m_failing)
        m_tick.start();
    QWidget::showEvent(event);
}

void LoadingScreen::hideEvent(QHideEvent* event) {
    // Saves needless ticks while hidden. The angle is kept, so the ring resumes where it stopped.
    m_tick.stop();
    QWidget::hideEvent(event);
}

void LoadingScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintWindowBackground(p, rect());
    if (m_failing)
        return;
    // Raised by 16 px to make room for the text. At a height of 600 the centre is at 284, the ring
    // spans 268 to 300 and the text starts at 312.
    const QPointF centre(width() / 2.0, height() / 2.0 - 16);
    const QRectF ring(centre.x() - kRing / 2.0, centre.y() - kRing / 2.0, kRing, kRing);
    QPen track(themeColor(ThemeColor::Border), 3);
    p.setPen(track);
    // Inset by half the 3 px pen, so the stroke stays inside the 32 px square.
    p.drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
    QPen arc(themeColor(ThemeColor::Primary), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock, so the minus sign
    // turns the arc clockwise. At 90 degrees the start is -1440, six o'clock, and the quarter arc
    // trails back to three o'clock.
    p.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), static_cast<int>(-m_angle * 16), 90 * 16);

    QFont f = interfaceFont(14);
    p.setFont(f);
    p.setPen(themeColor(ThemeColor::TextMuted));
    const QRectF textRect(0, centre.y() + kRing / 2.0 + 12, width(), 24);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("正在加载 Quorvane…"));
}

} // namespace qv
