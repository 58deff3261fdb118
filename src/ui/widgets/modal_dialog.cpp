#include "ui/widgets/modal_dialog.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFormLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

#include "ui/widgets/elided_label.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {
constexpr int kWindowMargin = 16;
constexpr int kIconBox = 32;
} // namespace

// A scroll area that asks for its content's full height: the dialog, not the scroll area's
// built-in size cap, decides when the body starts to scroll.
class DialogScrollArea : public QScrollArea {
public:
    explicit DialogScrollArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        viewport()->setObjectName(QStringLiteral("qvDialogBodyViewport"));
    }
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(0, 0); }
    QSize minimumSizeHint() const override { return {0, 40}; }
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        return widget() ? widget()->heightForWidth(width) : 0;
    }

protected:
    bool viewportEvent(QEvent* event) override {
        // The body's layout changed (an error line appeared, rows were added): our size
        // hint follows the body, so tell the panel's layout to ask again.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::viewportEvent(event);
    }
};

QLabel* makeErrorLine(QWidget* parent, const QString& objectName) {
    auto* line = new QLabel(parent);
    line->setObjectName(objectName);
    line->setWordWrap(true);
    setTextRole(line, TextRole::Error);
    line->hide();
    return line;
}

FormBody makeFormBody() {
    FormBody made;
    made.body = new QWidget;
    made.layout = new QVBoxLayout(made.body);
    made.layout->setContentsMargins(0, 0, 0, 0);
    made.layout->setSpacing(8);
    made.form = new QFormLayout;
    made.form->setHorizontalSpacing(12);
    made.form->setVerticalSpacing(8);
    made.form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return made;
}

QLabel* FormBody::label(const QString& caption) const {
    auto* l = new QLabel(caption, body);
    setTextRole(l, TextRole::Label);
    return l;
}

int dialogWidthPixels(DialogWidth width) {
    switch (width) {
    case DialogWidth::Small:
        return 384;
    case DialogWidth::Medium:
        return 448;
    case DialogWidth::Large:
        return 512;
    }
    return 448;
}

ModalDialog::ModalDialog(QWidget* host) : QWidget(host) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    hide();

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("qvDialogPanel"));
    m_panel->setFocusPolicy(Qt::ClickFocus);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    m_header = new QWidget(m_panel);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(20, 18, 14, 8);
    headerRow->setSpacing(12);
    m_icon = new QLabel(m_header);
    m_icon->setObjectName(QStringLiteral("qvDialogIcon"));
    m_icon->setFixedSize(kIconBox, kIconBox);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->hide();
    headerRow->addWidget(m_icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new ElidedLabel(m_header);
    setTextRole(m_title, TextRole::Title);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setWordWrap(true);
    setTextRole(m_subtitle, TextRole::Subtitle);
    m_subtitle->hide();
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    m_closeButton = new QToolButton(m_header);
    m_closeButton->setObjectName(QStringLiteral("qvCloseButton"));
    setButtonIcon(m_closeButton, IconName::Close);
    m_closeButton->setIconSize(QSize(16, 16));
    m_closeButton->setAccessibleName(QStringLiteral("关闭"));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->hide();
    connect(m_closeButton, &QToolButton::clicked, this, &ModalDialog::requestClose);
    headerRow->addWidget(m_closeButton, 0, Qt::AlignTop);
    panelLayout->addWidget(m_header);

    m_scroll = new DialogScrollArea(m_panel);
    m_bodyHolder = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_bodyHolder);
    m_bodyLayout->setContentsMargins(20, 8, 20, 18);
    m_scroll->setWidget(m_bodyHolder);
    // setWidget turns background filling on; the panel's gradient should show through.
    m_bodyHolder->setAutoFillBackground(false);
    panelLayout->addWidget(m_scroll, 1);

    m_footer = new QWidget(m_panel);
    m_footer->setObjectName(QStringLiteral("qvDialogFooter"));
    m_footer->setAttribute(Qt::WA_StyledBackground);
    m_footerLayout = new QHBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(20, 12, 20, 12);
    m_footerLayout->setSpacing(8);
    m_footerLayout->addStretch(1);
    m_footer->hide();
    panelLayout->addWidget(m_footer);

    if (host)
        host->installEventFilter(this);
    refreshHeader();
}

ModalDialog::~ModalDialog() = default;

void ModalDialog::setDialogWidth(DialogWidth width) {
    m_width = width;
    layoutPanel();
}

void ModalDialog::setLayer(OverlayLayer layer) {
    m_layer = layer;
    if (m_open) {
        markOverlay(this, m_layer);
        restackOverlays(parentWidget());
    }
}

void ModalDialog::setTitle(const QString& title) {
    m_title->setText(title);
    refreshHeader();
}

QString ModalDialog::title() const {
    return m_title->text();
}

void ModalDialog::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    refreshHeader();
}

void ModalDialog::setIcon(std::optional<IconName> icon) {
    if (icon) {
        const QIcon i = makeIcon(*icon, themeColor(ThemeColor::Primary));
        m_icon->setPixmap(i.pixmap(QSize(18, 18), devicePixelRatioF()));
    }
    m_icon->setVisible(icon.has_value());
    refreshHeader();
}

void ModalDialog::setClosable(bool closable) {
    m_closeButton->setVisible(closable);
    refreshHeader();
}

bool ModalDialog::isClosable() const {
    return !m_closeButton->isHidden();
}

void ModalDialog::setBody(QWidget* body) {
    if (m_body == body)
        return;
    delete m_body.data();
    m_body = body;
    if (body)
        m_bodyLayout->addWidget(body);
    layoutPanel();
}

void ModalDialog::addFooterButton(QAbstractButton* button) {
    m_footerLayout->addWidget(button);
    m_footer->show();
    layoutPanel();
}

ModalDialog::FormButtons ModalDialog::addCancelAndConfirm(const QString& confirmText,
                                                          const QString& cancelName,
                                                          const QString& confirmName,
                                                          bool cancelCloses) {
    FormButtons buttons;
    buttons.cancel = new QPushButton(QStringLiteral("取消"));
    buttons.cancel->setObjectName(cancelName);
    styleButton(buttons.cancel, ButtonKind::Secondary);
    addFooterButton(buttons.cancel);
    buttons.confirm = new QPushButton(confirmText);
    buttons.confirm->setObjectName(confirmName);
    styleButton(buttons.confirm, ButtonKind::Primary);
    addFooterButton(buttons.confirm);
    if (cancelCloses)
        connect(buttons.cancel, &QPushButton::clicked, this, [this] { close(); });
    return buttons;
}

void ModalDialog::setHeightLimit(double windowFraction, int maxPixels) {
    m_heightFraction = std::clamp(windowFraction, 0.1, 1.0);
    m_heightMaxPixels = std::max(80, maxPixels);
    layoutPanel();
}

void ModalDialog::open() {
    if (!m_open) {
        m_open = true;
        if (QWidget* w = window()->focusWidget(); w && !isAncestorOf(w))
            m_focusBefore = w;
        else
            m_focusBefore = nullptr;
    }
    markOverlay(this, m_layer);
    // Shown first: Qt leaves the children of a hidden widget out of its size hints.
    show();
    layoutPanel();
    restackOverlays(parentWidget());
    QWidget* target = m_initialFocus ? m_initialFocus.data() : m_panel;
    target->setFocus(Qt::OtherFocusReason);
}

void ModalDialog::requestClose() {
    Q_EMIT closeRequested();
    if (m_closeOnRequest)
        close();
}

bool ModalDialog::isInsidePanel(const QWidget* widget) const {
    return widget && (widget == m_panel || m_panel->isAncestorOf(widget));
}

void ModalDialog::refreshHeader() {
    const bool any = !m_title->text().isEmpty() || !m_subtitle->text().isEmpty() ||
                     !m_icon->isHidden() || !m_closeButton->isHidden();
    m_header->setVisible(any);
    layoutPanel();
}

void ModalDialog::layoutPanel() {
    QWidget* host = parentWidget();
    if (!host)
        return;
    if (geometry() != host->rect())
        setGeometry(host->rect());
    // The backdrop covers the whole window; the panel keeps above the notifications' band.
    const int band = std::min(reservedBottom(host), height() / 4);
    const int availWidth = std::max(0, width() - 2 * kWindowMargin);
    const int availHeight = std::max(0, height() - band - 2 * kWindowMargin);
    const int w = std::min(dialogWidthPixels(m_width), availWidth);
    const int limit =
        std::min({availHeight, static_cast<int>(height() * m_heightFraction), m_heightMaxPixels});
    // Measured part by part: the panel's own layout may still hold an old size of the
    // scroll area after the body changed.
    const QMargins frame = m_panel->contentsMargins();
    const int inner = w - frame.left() - frame.right();
    auto heightOf = [inner](const QWidget* part) {
        return part->hasHeightForWidth() ? part->heightForWidth(inner) : part->sizeHint().height();
    };
    int wanted = heightOf(m_bodyHolder) + frame.top() + frame.bottom();
    if (!m_header->isHidden())
        wanted += heightOf(m_header);
    if (!m_footer->isHidden())
        wanted += heightOf(m_footer);
    const int h = std::max(0, std::min(wanted, limit));
    const QRect r((width() - w) / 2, (height() - band - h) / 2, w, h);
    if (m_panel->geometry() != r) {
        m_panel->setGeometry(r);
        update();
    }
}

bool ModalDialog::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
        layoutPanel();
        return true;
    case QEvent::ShortcutOverride:
        // Claim every key that nothing inside took, so that the window's shortcuts stay
        // quiet while a dialog is open.
        event->accept();
        return true;
    case QEvent::Wheel:
        event->accept();
        return true;
    case QEvent::Hide:
        if (m_open && isHidden()) {
            m_open = false;
            // Give the focus back before Qt picks some widget behind on its own.
            if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled())
                m_focusBefore->setFocus(Qt::OtherFocusReason);
            else if (QWidget* f = window()->focusWidget(); f && isAncestorOf(f))
                f->clearFocus();
            m_focusBefore = nullptr;
            const bool result = QWidget::event(event);
            Q_EMIT closed();
            return result;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool ModalDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        layoutPanel();
    return QWidget::eventFilter(watched, event);
}

void ModalDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), themeColor(ThemeColor::Backdrop));
    // A soft shadow under the panel: a few widening, fading rounded rectangles.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panelRect = QRectF(m_panel->geometry()).translated(0, 8);
    p.setPen(Qt::NoPen);
    constexpr int kSteps = 10;
    for (int i = kSteps; i >= 1; --i) {
        const double spread = i * 2.2;
        QColor c(0x1e, 0x2a, 0x4a, 6);
        p.setBrush(c);
        p.drawRoundedRect(panelRect.adjusted(-spread, -spread, spread, spread),
                          kRadiusCard + spread, kRadiusCard + spread);
    }
}

void ModalDialog::mousePressEvent(QMouseEvent* event) {
    m_pressOnBackdrop = !m_panel->geometry().contains(event->position().toPoint());
    event->accept();
}

void ModalDialog::mouseReleaseEvent(QMouseEvent* event) {
    const bool outside = !m_panel->geometry().contains(event->position().toPoint());
    const bool closeIt =
        m_pressOnBackdrop && outside && m_backdropCloses && event->button() == Qt::LeftButton;
    m_pressOnBackdrop = false;
    event->accept();
    if (closeIt)
        requestClose();
}

void ModalDialog::keyPressEvent(QKeyEvent* event) {
    // Escape included: no dialog answers to a key, and nothing behind may.
    event->accept();
}

bool ModalDialog::focusNextPrevChild(bool next) {
    if (!m_open)
        return QWidget::focusNextPrevChild(next);
    // Tab and Shift+Tab go round the panel's own controls and never behind the backdrop.
    QWidget* start = window()->focusWidget();
    if (!isInsidePanel(start))
        start = m_panel;
    QWidget* w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != m_panel && isInsidePanel(w) && (w->focusPolicy() & Qt::TabFocus) &&
            w->isVisible() && w->isEnabled() && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return true;
}

} // namespace qv
