#include "ui/panels/results/month_bar_chart.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "domain/money.h"
#include "ui/panels/result_format.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {
constexpr int kChartHeight = 132;
constexpr int kLabelHeight = 18;   // month numbers under the bars
constexpr double kGapShare = 0.28; // of one column, between neighbouring bars
constexpr double kTopRadius = 4;
} // namespace

MonthBarChart::MonthBarChart(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("各月本期预扣柱状图"));
}

void MonthBarChart::setValues(const std::array<double, kMonths>& values) {
    if (values == m_values)
        return;
    m_values = values;
    update();
}

double MonthBarChart::barShare(int monthIndex) const {
    if (monthIndex < 0 || monthIndex >= kMonths)
        return 0;
    double reference = 1.0;
    for (double v : m_values) {
        if (std::isfinite(v))
            reference = std::max(reference, v);
    }
    const double v = m_values[static_cast<std::size_t>(monthIndex)];
    const double share = std::isfinite(v) ? v / reference : 0.0;
    return std::clamp(share, kMinimumShare, 1.0);
}

QRectF MonthBarChart::plotArea() const {
    return QRectF(rect()).adjusted(2, 6, -2, -kLabelHeight);
}

QRectF MonthBarChart::barRect(int monthIndex) const {
    const QRectF area = plotArea();
    const double column = area.width() / kMonths;
    const double gap = column * kGapShare;
    const double h = area.height() * barShare(monthIndex);
    return QRectF(area.left() + column * monthIndex + gap / 2, area.bottom() - h, column - gap, h);
}

int MonthBarChart::monthAt(QPointF pos) const {
    const QRectF area = plotArea();
    if (area.width() <= 0 || pos.x() < area.left() || pos.x() >= area.right() || pos.y() < 0 ||
        pos.y() > height())
        return -1;
    const int i = static_cast<int>((pos.x() - area.left()) / (area.width() / kMonths));
    return std::clamp(i, 0, kMonths - 1);
}

QString MonthBarChart::barToolTip(int monthIndex) const {
    if (monthIndex < 0 || monthIndex >= kMonths)
        return {};
    return monthLabel(monthIndex + 1) + QStringLiteral(": ") +
           toQString(formatAmount(m_values[static_cast<std::size_t>(monthIndex)]));
}

QSize MonthBarChart::sizeHint() const {
    return {360, kChartHeight};
}

QSize MonthBarChart::minimumSizeHint() const {
    return {120, kChartHeight};
}

bool MonthBarChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = monthAt(help->pos());
        if (i < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // The whole column answers, not only the bar: a 4 % bar is hard to hit.
        const QRectF area = plotArea();
        const double column = area.width() / kMonths;
        const QRect zone(static_cast<int>(area.left() + column * i), 0,
                         static_cast<int>(std::ceil(column)), height());
        QToolTip::showText(help->globalPos(), barToolTip(i), this, zone);
        return true;
    }
    return QWidget::event(event);
}

void MonthBarChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plotArea();

    // Baseline hairline.
    p.setPen(QPen(themeColor(ThemeColor::Border), 1));
    p.drawLine(QPointF(area.left(), area.bottom() + 0.5),
               QPointF(area.right(), area.bottom() + 0.5));

    QLinearGradient fill(0, area.top(), 0, area.bottom());
    fill.setColorAt(0, themeColor(ThemeColor::ChartBarTop));
    fill.setColorAt(1, themeColor(ThemeColor::Primary));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    for (int i = 0; i < kMonths; ++i) {
        const QRectF bar = barRect(i);
        const double r = std::min({kTopRadius, bar.width() / 2, bar.height()});
        // Rounded at the top only: the bar stands on the baseline.
        QPainterPath path;
        path.moveTo(bar.bottomLeft());
        path.lineTo(bar.left(), bar.top() + r);
        path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
        path.lineTo(bar.right() - r, bar.top());
        path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
        path.lineTo(bar.bottomRight());
        path.closeSubpath();
        p.drawPath(path);
    }

    p.setPen(themeColor(ThemeColor::TextFaint));
    p.setFont(numericFont(10));
    const double column = area.width() / kMonths;
    for (int i = 0; i < kMonths; ++i) {
        const QRectF label(area.left() + column * i, area.bottom() + 2, column, kLabelHeight - 2);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::number(i + 1));
    }
}

} // namespace qv
