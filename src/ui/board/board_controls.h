#pragma once

#include <QWidget>

class QToolButton;

namespace qv {

// The column of three small buttons at the board's lower left: zoom in, zoom out, fit view.
class BoardControls final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BoardControls)
public:
    explicit BoardControls(QWidget* parent = nullptr);

    // Enables each zoom button unless the zoom already sits at its limit.
    void setZoom(double zoom);

Q_SIGNALS:
    void zoomInRequested();
    void zoomOutRequested();
    void fitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* m_in = nullptr;
    QToolButton* m_out = nullptr;
    QToolButton* m_fit = nullptr;
};

} // namespace qv
