#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>

namespace qv {

// Twelve bars of equal width, one per month, each as tall as the month's withholding
// relative to the year's largest (at least 1 yuan, so an all-zero year still draws), and
// never lower than 4 % of the chart, so that every month stays visible and hoverable.
class MonthBarChart final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonthBarChart)
public:
    static constexpr int kMonths = 12;
    static constexpr double kMinimumShare = 0.04;

    explicit MonthBarChart(QWidget* parent = nullptr);

    void setValues(const std::array<double, kMonths>& values);
    const std::array<double, kMonths>& values() const { return m_values; }

    // Height of the bar as a share of the chart's bar area (0.04 … 1).
    double barShare(int monthIndex) const;
    // Where the bar of month index 0–11 is drawn, in widget coordinates.
    QRectF barRect(int monthIndex) const;
    // Month index 0–11 of the column under the point, or -1.
    int monthAt(QPointF pos) const;
    // "{month}月: {amount}"
    QString barToolTip(int monthIndex) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plotArea() const;

    std::array<double, kMonths> m_values{};
};

} // namespace qv
