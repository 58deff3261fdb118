#pragma once

class QGraphicsProxyWidget;
class QWidget;

namespace qv {

// A widget on the board is drawn through its card's cached picture. When a view inside a
// card scrolls, Qt grows the part of that picture it redraws by the distance scrolled, so a
// jump over thousands of rows (choosing an employee far down the roster, dragging the
// scroll bar) would allocate and fill a picture as tall as the jump. For a jump longer than
// the view itself the card's picture is dropped instead and drawn once more at its own size.
// Outside the board this does nothing.
class LongScrollGuard {
public:
    LongScrollGuard(QWidget* viewport, int dx, int dy);
    ~LongScrollGuard();
    LongScrollGuard(const LongScrollGuard&) = delete;
    LongScrollGuard& operator=(const LongScrollGuard&) = delete;

private:
    QGraphicsProxyWidget* m_proxy = nullptr;
    int m_mode = 0;
};

} // namespace qv
