#include "ui/shell/loading_screen.h"

#include <QPainter>
#include <QPainterPath>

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
        m_angle = std::fmod(m_angle + 360.0 * kFrameMs / kTurnMs, 360.0);
        update();
    });
}

void LoadingScreen::showEvent(QShowEvent* event) {
    m_tick.start();
    QWidget::showEvent(event);
}

void LoadingScreen::hideEvent(QHideEvent* event) {
    m_tick.stop();
    QWidget::hideEvent(event);
}

void LoadingScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintWindowBackground(p, rect());
    const QPointF centre(width() / 2.0, height() / 2.0 - 16);
    const QRectF ring(centre.x() - kRing / 2.0, centre.y() - kRing / 2.0, kRing, kRing);
    QPen track(themeColor(ThemeColor::Border), 3);
    p.setPen(track);
    p.drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
    QPen arc(themeColor(ThemeColor::Primary), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    p.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), static_cast<int>(-m_angle * 16), 90 * 16);

    QFont f = interfaceFont(14);
    p.setFont(f);
    p.setPen(themeColor(ThemeColor::TextMuted));
    const QRectF textRect(0, centre.y() + kRing / 2.0 + 12, width(), 24);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("正在加载 Quorvane…"));
}

} // namespace qv
