#include "ui/widgets/notifications.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "ui/widgets/icons.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {

constexpr int kCardWidth = 360;    // at least, so short texts do not make a tiny card
constexpr int kCardMaxWidth = 640; // at most: longer texts wrap
// The band the notifications sit in: one card of one line, with the two behind it peeking out.
constexpr int kBandHeight = 46;
constexpr int kBandPadding = 2;
// Without a band, the stack rises from the bottom centre of the window.
constexpr int kBottomMargin = 16;
constexpr int kGap = 8;
constexpr int kPeek = 4;       // how far each card behind the front one shows above it
constexpr int kPeekInset = 12; // and how much narrower it is on each side

QString kindName(NotifyKind kind) {
    switch (kind) {
    case NotifyKind::Message:
        return QStringLiteral("message");
    case NotifyKind::Success:
        return QStringLiteral("success");
    case NotifyKind::Error:
        return QStringLiteral("error");
    }
    return QStringLiteral("message");
}

QIcon kindIcon(NotifyKind kind) {
    switch (kind) {
    case NotifyKind::Message:
        return makeIcon(IconName::Info, themeColor(ThemeColor::Primary));
    case NotifyKind::Success:
        return makeIcon(IconName::CheckCircle, themeColor(ThemeColor::Success));
    case NotifyKind::Error:
        return makeIcon(IconName::AlertCircle, themeColor(ThemeColor::Danger));
    }
    return {};
}

} // namespace

Notification::Notification(NotifyKind kind, const QString& text, QWidget* parent)
    : QFrame(parent), m_kind(kind) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StyledBackground);
    setProperty("qvKind", kindName(kind));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setFixedSize(16, 16);
    icon->setPixmap(kindIcon(kind).pixmap(QSize(16, 16), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("qvNotificationText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_text, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("qvCloseButton"));
    m_close->setFocusPolicy(Qt::NoFocus);
    setButtonIcon(m_close, IconName::Close);
    m_close->setIconSize(QSize(12, 12));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, &Notification::closeClicked);
}

QString Notification::text() const {
    return m_text->text();
}

int Notification::oneLineWidth() const {
    const QMargins m = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    return m.left() + 16 + spacing + m_text->fontMetrics().horizontalAdvance(m_text->text()) + 2 +
           spacing + m_close->sizeHint().width() + m.right();
}

NotificationHost::NotificationHost(QWidget* window) : QWidget(window) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    markOverlay(this, OverlayLayer::Notifications);
    if (window)
        window->installEventFilter(this);
    hide();
}

QWidget* NotificationHost::createBand(QWidget* parent) {
    auto* band = new QFrame(parent);
    band->setObjectName(QStringLiteral("notificationBand"));
    band->setFocusPolicy(Qt::NoFocus);
    band->setFixedHeight(kBandHeight);
    band->installEventFilter(this);
    m_band = band;
    connect(band, &QObject::destroyed, this, [this, band] {
        if (m_band == band)
            m_band = nullptr;
    });
    setReservedBottom(parentWidget(), kBandHeight);
    return band;
}

void NotificationHost::notify(NotifyKind kind, const QString& text, int durationMs) {
    auto* card = new Notification(kind, text, this);
    auto* timer = new QTimer(card);
    timer->setSingleShot(true);
    const int duration = durationMs > 0 ? durationMs : kNotifyDefaultMs;
    connect(timer, &QTimer::timeout, this, [this, card] { dismiss(card); });
    connect(card, &Notification::closeClicked, this, [this, card] { dismiss(card); });
    m_entries.prepend(Entry{card, timer, duration});
    if (!m_expanded)
        timer->start(duration);
    // Placed before showing, so that a pointer resting at the window's corner does not
    // count as hovering; then measured again once shown, as a hidden card's text counts as
    // empty.
    relayout();
    show();
    card->show();
    relayout();
    restackOverlays(parentWidget());
}

QList<Notification*> NotificationHost::visibleNotifications() const {
    QList<Notification*> out;
    for (const Entry& e : m_entries)
        if (!e.card->isHidden())
            out << e.card;
    return out;
}

QList<Notification*> NotificationHost::allNotifications() const {
    QList<Notification*> out;
    for (const Entry& e : m_entries)
        out << e.card;
    return out;
}

void NotificationHost::setExpanded(bool expanded) {
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    // Nobody loses a notification while reading the spread-out stack.
    if (expanded)
        pauseTimers();
    else
        resumeTimers();
    relayout();
}

void NotificationHost::dismiss(Notification* card) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [card](const Entry& e) { return e.card == card; });
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    card->hide();
    card->deleteLater();
    if (m_entries.isEmpty()) {
        m_expanded = false;
        hide();
        return;
    }
    relayout();
}

void NotificationHost::pauseTimers() {
    for (Entry& e : m_entries) {
        if (e.timer->isActive()) {
            e.remainingMs = std::max(1, e.timer->remainingTime());
            e.timer->stop();
        }
    }
}

void NotificationHost::resumeTimers() {
    for (Entry& e : m_entries)
        if (!e.timer->isActive())
            e.timer->start(std::max(1, e.remainingMs));
}

void NotificationHost::relayout() {
    QWidget* window = parentWidget();
    if (!window || m_entries.isEmpty())
        return;
    const int shown = std::min<int>(kNotifyMaxVisible, static_cast<int>(m_entries.size()));
    // As wide as the longest text needs to stay on one line, within the limits.
    int wanted = kCardWidth;
    for (int i = 0; i < shown; ++i)
        wanted = std::max(wanted, m_entries[i].card->oneLineWidth());
    const int width = std::max(120, std::min({wanted, kCardMaxWidth, window->width() - 32}));
    auto heightOf = [width](QWidget* card) {
        return card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    };

    int total = 0;
    if (m_expanded) {
        // The newest at the bottom, older ones above it.
        for (int i = 0; i < shown; ++i)
            total += heightOf(m_entries[i].card) + (i > 0 ? kGap : 0);
        int bottom = total;
        for (int i = 0; i < shown; ++i) {
            QWidget* card = m_entries[i].card;
            const int h = heightOf(card);
            card->setGeometry(0, bottom - h, width, h);
            bottom -= h + kGap;
        }
    } else {
        const int frontHeight = heightOf(m_entries[0].card);
        total = frontHeight + (shown - 1) * kPeek;
        for (int i = 0; i < shown; ++i) {
            QWidget* card = m_entries[i].card;
            const int inset = i * kPeekInset;
            card->setGeometry(inset, (shown - 1 - i) * kPeek, width - 2 * inset, frontHeight);
        }
    }
    for (int i = 0; i < m_entries.size(); ++i)
        m_entries[i].card->setVisible(i < shown);
    // The newest lies in front.
    for (int i = shown - 1; i >= 0; --i)
        m_entries[i].card->raise();
    if (m_band && m_band->isVisible() && window->isAncestorOf(m_band)) {
        // Centred in the band; a stack taller than the band (a long text, or spread out under
        // the pointer) keeps its foot in the band and grows upwards.
        const QRect band(m_band->mapTo(window, QPoint(0, 0)), m_band->size());
        const int bottom = total <= band.height() - 2 * kBandPadding
                               ? band.bottom() + 1 - (band.height() - total) / 2
                               : band.bottom() + 1 - kBandPadding;
        setGeometry(band.left() + (band.width() - width) / 2, bottom - total, width, total);
        return;
    }
    setGeometry((window->width() - width) / 2, window->height() - kBottomMargin - total, width,
                total);
}

bool NotificationHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_band && !m_entries.isEmpty() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Show || event->type() == QEvent::Hide))
        relayout();
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            relayout();
        } else if (event->type() == QEvent::ChildAdded && !isHidden() &&
                   static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
            // Whatever the window adds later must not cover the notifications.
            QTimer::singleShot(0, this, [this] { restackOverlays(parentWidget()); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotificationHost::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setExpanded(true);
}

void NotificationHost::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setExpanded(false);
}

} // namespace qv
