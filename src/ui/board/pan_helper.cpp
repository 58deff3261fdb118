#include "ui/board/pan_helper.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace qv {

PanHelper::Verdict PanHelper::spacePressed(bool focusInEditableText, bool autoRepeat) {
    if (focusInEditableText && !m_spaceMode)
        return Verdict::PassOn;
    m_swallowRelease = true;
    if (!autoRepeat)
        m_spaceMode = true;
    return Verdict::Swallow;
}

PanHelper::Verdict PanHelper::spaceReleased(bool autoRepeat) {
    if (!m_swallowRelease && !m_spaceMode)
        return Verdict::PassOn;
    // Auto-repeat sends release/press pairs while the key is held; only the real release counts.
    if (!autoRepeat) {
        m_spaceMode = false;
        m_swallowRelease = false;
    }
    return Verdict::Swallow;
}

void PanHelper::endSpaceMode() {
    m_spaceMode = false;
    m_swallowRelease = false;
}

void PanHelper::beginDrag(QPointF pos) {
    m_dragging = true;
    m_moved = false;
    m_last = pos;
}

QPointF PanHelper::dragTo(QPointF pos) {
    if (!m_dragging)
        return {};
    const QPointF d = pos - m_last;
    m_last = pos;
    if (!d.isNull())
        m_moved = true;
    return d;
}

bool PanHelper::endDrag() {
    const bool moved = m_dragging && m_moved;
    m_dragging = false;
    m_moved = false;
    return moved;
}

std::optional<Qt::CursorShape> PanHelper::cursor() const {
    if (m_dragging)
        return Qt::ClosedHandCursor;
    if (m_spaceMode)
        return Qt::OpenHandCursor;
    return std::nullopt;
}

bool isEditableText(const QWidget* w) {
    if (!w)
        return false;
    // An editable combo box hands the focus to its line edit; a plain one is a selector.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QKeySequenceEdit*>(w);
}

} // namespace qv
