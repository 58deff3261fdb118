#include "ui/board/board_controls.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/board/zoom.h"
#include "ui/widgets/theme.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {

enum class Glyph { Plus, Minus, Fit };

// Line icons drawn here rather than shipped as files: three simple shapes in the theme's
// zoom glyph colour.
QIcon glyphIcon(Glyph g) {
    QIcon icon;
    for (const auto& [mode, colour] :
         {std::pair{QIcon::Normal, themeColor(ThemeColor::ZoomGlyph)},
          std::pair{QIcon::Disabled, themeColor(ThemeColor::ZoomGlyphDisabled)}}) {
        for (int scale : {1, 2}) {
            QPixmap pm(16 * scale, 16 * scale);
            pm.setDevicePixelRatio(scale);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(colour, 1.6);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            switch (g) {
            case Glyph::Plus:
                p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
                p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
                break;
            case Glyph::Minus:
                p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
                break;
            case Glyph::Fit: {
                QPainterPath path;
                for (const auto& [corner, dx, dy] :
                     {std::tuple{QPointF(3, 3), 1, 1}, std::tuple{QPointF(13, 3), -1, 1},
                      std::tuple{QPointF(3, 13), 1, -1}, std::tuple{QPointF(13, 13), -1, -1}}) {
                    path.moveTo(corner + QPointF(0, 3.5 * dy));
                    path.lineTo(corner);
                    path.lineTo(corner + QPointF(3.5 * dx, 0));
                }
                p.drawPath(path);
                break;
            }
            }
            icon.addPixmap(pm, mode);
        }
    }
    return icon;
}

QToolButton* makeButton(QWidget* parent, Glyph g, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setIcon(glyphIcon(g));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(28, 28);
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

BoardControls::BoardControls(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    m_in = makeButton(this, Glyph::Plus, u"放大"_s);
    m_out = makeButton(this, Glyph::Minus, u"缩小"_s);
    m_fit = makeButton(this, Glyph::Fit, u"适应视图"_s);
    m_in->setObjectName(u"boardZoomIn"_s);
    m_out->setObjectName(u"boardZoomOut"_s);
    m_fit->setObjectName(u"boardFit"_s);
    for (QToolButton* b : {m_in, m_out, m_fit}) {
        // The theme styles them by this role (hover and pressed backgrounds).
        b->setProperty("qvRole", u"zoom"_s);
        layout->addWidget(b);
    }
    connect(m_in, &QToolButton::clicked, this, &BoardControls::zoomInRequested);
    connect(m_out, &QToolButton::clicked, this, &BoardControls::zoomOutRequested);
    connect(m_fit, &QToolButton::clicked, this, &BoardControls::fitRequested);
    adjustSize();
}

void BoardControls::setZoom(double zoom) {
    m_in->setEnabled(canZoomIn(zoom));
    m_out->setEnabled(canZoomOut(zoom));
}

void BoardControls::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(themeColor(ThemeColor::ZoomControlsBorder), 1));
    p.setBrush(themeColor(ThemeColor::ZoomControlsFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
}

} // namespace qv
