#pragma once

#include <optional>

#include <QPointF>
#include <Qt>

class QWidget;

namespace qv {

// Panning of the board by dragging and the space pan mode, apart from the view it moves: it
// says what a key or pointer event means for panning and how far a drag has gone; the Board
// applies the movement to its view.
class PanHelper {
public:
    enum class Verdict { PassOn, Swallow };

    // Space pressed. With the focus in editable text it types as usual; anywhere else its own
    // effect is swallowed (no scrolling, no pressing of the focused button) and, unless the
    // key-down is an automatic repeat, space pan mode begins.
    Verdict spacePressed(bool focusInEditableText, bool autoRepeat);
    // Space released: ends space pan mode. A release whose press was swallowed is swallowed too,
    // so a focused button never sees half a key click.
    Verdict spaceReleased(bool autoRepeat);
    // Focus loss, hiding: the mode ends without a key.
    void endSpaceMode();
    bool spaceMode() const { return m_spaceMode; }

    void beginDrag(QPointF pos);
    // Movement since the previous call, in screen pixels.
    QPointF dragTo(QPointF pos);
    // Ends the drag; true when the pointer moved at all while it lasted.
    bool endDrag();
    bool dragging() const { return m_dragging; }

    // The pointer shape panning asks for, or none when panning has no say.
    std::optional<Qt::CursorShape> cursor() const;

private:
    bool m_spaceMode = false;
    bool m_swallowRelease = false;
    bool m_dragging = false;
    bool m_moved = false;
    QPointF m_last;
};

// Text fields, text areas, selectors and spin boxes: where Space must keep its ordinary effect.
bool isEditableText(const QWidget* w);

} // namespace qv
