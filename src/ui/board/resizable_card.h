#pragma once

#include <functional>

#include <QGraphicsItem>
#include <QPixmap>
#include <QSizeF>

#include "ui/board/board_cards.h"

class QGraphicsProxyWidget;
class QObject;
class QWidget;

namespace qv {

// The frame of one card on the board: rounded corners, a soft shadow that turns into a blue
// glow under the pointer, and the card's panel embedded through a QGraphicsProxyWidget so that
// zooming scales the panel with the card. The grips are not items: the Board measures them in
// screen pixels so they keep their size at any zoom.
class ResizableCard : public QGraphicsItem {
public:
    enum { Type = UserType + 0x51 };

    // Takes ownership of `panel`. Without one the card is hidden until setPanel gives it
    // its panel.
    ResizableCard(BoardCard card, QWidget* panel);
    ~ResizableCard() override;

    const BoardCard& card() const { return m_card; }
    // Takes a new place, size and data; the panel stays.
    void setCard(const BoardCard& card);
    void moveTo(BoardPosition position);
    void setCardRect(const QRectF& boardRect);
    // The card in board units.
    QRectF boardRect() const;

    // While a zoom gesture runs the card is drawn from its kept picture (the panel as last
    // drawn), scaled, with the panel itself left undrawn; a picture that no longer shows the
    // panel is drawn again first, at `pixelScale` device pixels per board unit. Leaving the
    // gesture makes the card sharp again; the board does that one card per frame.
    void setZooming(bool zooming, double pixelScale = 1);
    bool showsPicture() const { return m_showsPicture; }
    // The panel changed since its picture was drawn (or it has none yet).
    bool pictureStale() const {
        return m_pictureStale || m_pictureCard != QSizeF(m_card.width, m_card.height);
    }
    // Stale, drawn under another hover look, or at a scale so far from `pixelScale` that it
    // would look blurred: worth drawing again when the board is quiet.
    bool pictureWanted(double pixelScale) const;
    void refreshPicture(double pixelScale);
    // Told whenever the picture stops showing the card as it is (the panel asks to be
    // repainted, the hover changes, the pictures are dropped).
    void setPictureStaleHandler(std::function<void()> handler) {
        m_onPictureStale = std::move(handler);
    }
    // Forgets the cached pictures of the panel; the next paint draws it afresh.
    void dropPicture();

    void setHovered(bool hovered);
    bool hovered() const { return m_hovered; }

    void setPanel(QWidget* panel);
    bool built() const { return m_panel != nullptr; }
    QWidget* panel() const { return m_panel; }
    QGraphicsProxyWidget* proxy() const { return m_proxy; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    friend class PanelWatch;
    void applySize();
    void panelChanged();
    void paintCard(QPainter* painter, bool hovered) const;

    BoardCard m_card;
    QWidget* m_host = nullptr;  // transparent top level inside the proxy
    QWidget* m_panel = nullptr; // child of m_host, kept at the card's size
    QGraphicsProxyWidget* m_proxy = nullptr;
    QObject* m_watch = nullptr; // sees the panel's repaint requests
    bool m_hovered = false;

    QPixmap m_picture; // the card as drawn, shadow and panel, over its bounding rectangle
    double m_pictureScale = 0;
    QSizeF m_pictureCard; // the card's size when the picture was drawn
    bool m_pictureStale = true;
    bool m_pictureHovered = false; // the card's look under the pointer, in the picture
    bool m_showsPicture = false;
    bool m_drawingPicture = false;
    std::function<void()> m_onPictureStale;
};

} // namespace qv
