#include "ui/widgets/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qv {

namespace {

QPainterPath iconPath(IconName name) {
    QPainterPath p;
    switch (name) {
    case IconName::Close:
        p.moveTo(6, 6);
        p.lineTo(18, 18);
        p.moveTo(18, 6);
        p.lineTo(6, 18);
        break;
    case IconName::ChevronDown:
        p.moveTo(6, 9);
        p.lineTo(12, 15);
        p.lineTo(18, 9);
        break;
    case IconName::ChevronUp:
        p.moveTo(6, 15);
        p.lineTo(12, 9);
        p.lineTo(18, 15);
        break;
    case IconName::Plus:
        p.moveTo(12, 5);
        p.lineTo(12, 19);
        p.moveTo(5, 12);
        p.lineTo(19, 12);
        break;
    case IconName::Trash:
        p.moveTo(4, 6);
        p.lineTo(20, 6);
        p.moveTo(9, 6);
        p.lineTo(9, 4);
        p.lineTo(15, 4);
        p.lineTo(15, 6);
        p.moveTo(6, 6);
        p.lineTo(7, 20);
        p.lineTo(17, 20);
        p.lineTo(18, 6);
        p.moveTo(10, 10);
        p.lineTo(10, 16);
        p.moveTo(14, 10);
        p.lineTo(14, 16);
        break;
    case IconName::Download:
        p.moveTo(12, 4);
        p.lineTo(12, 15);
        p.moveTo(7, 10);
        p.lineTo(12, 15);
        p.lineTo(17, 10);
        p.moveTo(4, 15);
        p.lineTo(4, 20);
        p.lineTo(20, 20);
        p.lineTo(20, 15);
        break;
    case IconName::Upload:
        p.moveTo(12, 15);
        p.lineTo(12, 4);
        p.moveTo(7, 9);
        p.lineTo(12, 4);
        p.lineTo(17, 9);
        p.moveTo(4, 15);
        p.lineTo(4, 20);
        p.lineTo(20, 20);
        p.lineTo(20, 15);
        break;
    case IconName::Save:
        p.moveTo(5, 4);
        p.lineTo(16, 4);
        p.lineTo(20, 8);
        p.lineTo(20, 20);
        p.lineTo(4, 20);
        p.lineTo(4, 4);
        p.closeSubpath();
        p.moveTo(8, 4);
        p.lineTo(8, 9);
        p.lineTo(15, 9);
        p.lineTo(15, 4);
        p.addRect(8, 13, 8, 7);
        break;
    case IconName::Building:
        p.addRect(5, 3, 14, 18);
        p.moveTo(9, 7);
        p.lineTo(10, 7);
        p.moveTo(14, 7);
        p.lineTo(15, 7);
        p.moveTo(9, 11);
        p.lineTo(10, 11);
        p.moveTo(14, 11);
        p.lineTo(15, 11);
        p.moveTo(10, 21);
        p.lineTo(10, 16);
        p.lineTo(14, 16);
        p.lineTo(14, 21);
        break;
    case IconName::Calendar:
        p.addRoundedRect(4, 5, 16, 15, 2, 2);
        p.moveTo(4, 10);
        p.lineTo(20, 10);
        p.moveTo(8, 3);
        p.lineTo(8, 7);
        p.moveTo(16, 3);
        p.lineTo(16, 7);
        break;
    case IconName::Database:
        p.addEllipse(QRectF(5, 3, 14, 5));
        p.moveTo(5, 5.5);
        p.lineTo(5, 18.5);
        p.cubicTo(5, 21.8, 19, 21.8, 19, 18.5);
        p.lineTo(19, 5.5);
        p.moveTo(5, 12);
        p.cubicTo(5, 15.3, 19, 15.3, 19, 12);
        break;
    case IconName::Undo:
        p.moveTo(9, 5);
        p.lineTo(4, 10);
        p.lineTo(9, 15);
        p.moveTo(4, 10);
        p.lineTo(14, 10);
        p.cubicTo(18, 10, 20, 12.5, 20, 15);
        p.cubicTo(20, 17.5, 18, 20, 14, 20);
        p.lineTo(11, 20);
        break;
    case IconName::Redo:
        p.moveTo(15, 5);
        p.lineTo(20, 10);
        p.lineTo(15, 15);
        p.moveTo(20, 10);
        p.lineTo(10, 10);
        p.cubicTo(6, 10, 4, 12.5, 4, 15);
        p.cubicTo(4, 17.5, 6, 20, 10, 20);
        p.lineTo(13, 20);
        break;
    case IconName::LogOut:
        p.moveTo(10, 4);
        p.lineTo(5, 4);
        p.lineTo(5, 20);
        p.lineTo(10, 20);
        p.moveTo(10, 12);
        p.lineTo(20, 12);
        p.moveTo(16, 8);
        p.lineTo(20, 12);
        p.lineTo(16, 16);
        break;
    case IconName::UserPlus:
        p.addEllipse(QRectF(6, 4, 7, 7));
        p.moveTo(3, 20);
        p.cubicTo(3, 14, 16, 14, 16, 20);
        p.moveTo(19, 8);
        p.lineTo(19, 14);
        p.moveTo(16, 11);
        p.lineTo(22, 11);
        break;
    case IconName::Calculator:
        p.addRoundedRect(5, 3, 14, 18, 2, 2);
        p.addRect(8, 6, 8, 4);
        p.moveTo(8.5, 14);
        p.lineTo(9.5, 14);
        p.moveTo(14.5, 14);
        p.lineTo(15.5, 14);
        p.moveTo(8.5, 17.5);
        p.lineTo(9.5, 17.5);
        p.moveTo(14.5, 17.5);
        p.lineTo(15.5, 17.5);
        break;
    case IconName::Info:
        p.addEllipse(QRectF(3, 3, 18, 18));
        p.moveTo(12, 11);
        p.lineTo(12, 16);
        p.moveTo(12, 8);
        p.lineTo(12, 8.2);
        break;
    case IconName::CheckCircle:
        p.addEllipse(QRectF(3, 3, 18, 18));
        p.moveTo(8, 12.5);
        p.lineTo(11, 15.5);
        p.lineTo(16.5, 9.5);
        break;
    case IconName::AlertCircle:
        p.addEllipse(QRectF(3, 3, 18, 18));
        p.moveTo(12, 7.5);
        p.lineTo(12, 13);
        p.moveTo(12, 16);
        p.lineTo(12, 16.2);
        break;
    case IconName::Copy:
        p.addRoundedRect(9, 9, 12, 12, 2, 2);
        p.moveTo(5, 15);
        p.lineTo(4, 15);
        p.lineTo(4, 4);
        p.lineTo(15, 4);
        p.lineTo(15, 5);
        break;
    case IconName::Spreadsheet:
        p.addRoundedRect(4, 4, 16, 16, 2, 2);
        p.moveTo(4, 9);
        p.lineTo(20, 9);
        p.moveTo(4, 14.5);
        p.lineTo(20, 14.5);
        p.moveTo(10, 9);
        p.lineTo(10, 20);
        break;
    }
    return p;
}

// Draws at whatever size and device pixel ratio Qt asks for, so the lines stay sharp on
// high-density screens and under the board's zoom.
class LineIconEngine final : public QIconEngine {
public:
    LineIconEngine(IconName name, QColor colour) : m_name(name), m_colour(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = m_colour;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.45);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        const double scale = std::min(rect.width(), rect.height()) / 24.0;
        painter->scale(scale, scale);
        QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(iconPath(m_name));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new LineIconEngine(m_name, m_colour); }

private:
    IconName m_name;
    QColor m_colour;
};

} // namespace

QIcon makeIcon(IconName name, const QColor& colour) {
    return QIcon(new LineIconEngine(name, colour));
}

} // namespace qv
