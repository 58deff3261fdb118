#pragma once

#include <QTimer>
#include <QWidget>

namespace qv {

// Shown until the store is ready: a spinning ring above "正在加载 Quorvane…".
class LoadingScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoadingScreen(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_tick;
    qreal m_angle = 0;
};

} // namespace qv
