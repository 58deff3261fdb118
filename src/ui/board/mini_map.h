#pragma once

#include <vector>

#include <QRectF>
#include <QWidget>

namespace qv {

// How the mini-map lays the board out: board point = origin + widget point × scale.
struct MiniMapFrame {
    QPointF origin;
    double scale = 1;
    QPointF toBoard(QPointF p) const { return origin + p * scale; }
    QRectF toWidget(const QRectF& board) const {
        return {(board.topLeft() - origin) / scale, board.size() / scale};
    }
};

// Fits `content` (the cards and the visible area together) centred into `size` with a
// 5-pixel border.
MiniMapFrame miniMapFrame(const QRectF& content, QSizeF size);

// The 200 × 150 overview at the board's lower right: the cards, the area outside the view
// shaded. Dragging in it moves the view along, the wheel over it zooms.
class MiniMap final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MiniMap)
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;

    explicit MiniMap(QWidget* parent = nullptr);

    void setContent(std::vector<QRectF> cards, const QRectF& view);
    MiniMapFrame frame() const;

Q_SIGNALS:
    // Move the visible area by this many board units.
    void panRequested(QPointF boardDelta);
    void panFinished();
    void zoomRequested(double factor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::vector<QRectF> m_cards;
    QRectF m_view;
    bool m_dragging = false;
    QPointF m_last;
};

} // namespace qv
