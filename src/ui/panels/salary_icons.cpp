/*
 * Draws two icons as vector strokes through a custom QIconEngine, so they stay sharp at any size.
 * makeSalaryIcon wraps an engine in a QIcon; Qt then calls paint directly, or pixmap, which runs
 * the same paint on a transparent image.
 */
#include "ui/panels/salary_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace qv {

namespace {

QPainterPath iconPath(SalaryIcon icon) {
    QPainterPath p;
    switch (icon) {
    case SalaryIcon::Copy:
        p.addRoundedRect(9, 9, 12, 12, 2, 2);
        // The back sheet is an open line that stops short of the front one; with no fill, nothing
        // would hide strokes running behind it.
        p.moveTo(5, 15);
        p.lineTo(4, 15);
        p.lineTo(4, 4);
        p.lineTo(15, 4);
        p.lineTo(15, 5);
        break;
    case SalaryIcon::Spreadsheet:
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

class SalaryIconEngine final : public QIconEngine {
public:
    SalaryIconEngine(SalaryIcon icon, QColor colour) : m_icon(icon), m_colour(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = m_colour;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.45);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // The shorter side sets the scale: 48 by 48 pixels gives 2, so the pen is 4 pixels wide.
        const double scale = std::min(rect.width(), rect.height()) / 24.0;
        painter->scale(scale, scale);
        painter->setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(iconPath(m_icon));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new QPixmap has undefined content until it is filled.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new SalaryIconEngine(m_icon, m_colour); }

private:
    SalaryIcon m_icon;
    QColor m_colour;
};

} // namespace

QIcon makeSalaryIcon(SalaryIcon icon, const QColor& colour) {
    // The QIcon takes ownership of the engine.
    return QIcon(new SalaryIconEngine(icon, colour));
}

} // namespace qv
