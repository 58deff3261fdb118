#pragma once

#include <QGraphicsItem>

#include "ui/board/board_cards.h"

class QGraphicsProxyWidget;
class QWidget;

namespace qv {

// The frame of one card on the board: rounded corners, a soft shadow that turns into a blue
// glow under the pointer, and the card's panel embedded through a QGraphicsProxyWidget so that
// zooming scales the panel with the card. The grips are not items: the Board measures them in
// screen pixels so they keep their size at any zoom.
class ResizableCard : public QGraphicsItem {
public:
    enum { Type = UserType + 0x51 };

    // Takes ownership of `panel`.
    ResizableCard(BoardCard card, QWidget* panel);
    ~ResizableCard() override;

    const BoardCard& card() const { return m_card; }
    // Takes a new place, size and data; the panel stays.
    void setCard(const BoardCard& card);
    void moveTo(BoardPosition position);
    void setCardRect(const QRectF& boardRect);
    // The card in board units.
    QRectF boardRect() const;

    // While a zoom gesture runs the panel is drawn from one picture at its own resolution,
    // scaled, instead of being drawn afresh at every step; afterwards it is sharp again.
    void setZooming(bool zooming);
    // Forgets the cached picture of the panel; the next paint draws it afresh.
    void dropPicture();

    void setHovered(bool hovered);
    bool hovered() const { return m_hovered; }

    QWidget* panel() const { return m_panel; }
    QGraphicsProxyWidget* proxy() const { return m_proxy; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void applySize();

    BoardCard m_card;
    QWidget* m_host = nullptr;  // transparent top level inside the proxy
    QWidget* m_panel = nullptr; // child of m_host, kept at the card's size
    QGraphicsProxyWidget* m_proxy = nullptr;
    bool m_hovered = false;
};

} // namespace qv
