#include "ui/widgets/wheel_guard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <QWheelEvent>
#include <algorithm>

namespace qv {

namespace {

const QString kFilterName = QStringLiteral("qvClosedComboWheelFilter");

// Offers the turn to each parent in turn until one takes it. Done here rather than left to
// the application: it passes an ignored wheel event up only when the event came from the
// window system, and inside a board card every event is re-sent by the card's proxy.
void passToParents(QWidget* from, const QWheelEvent& event) {
    QPointF pos = event.position();
    for (QWidget* w = from; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        if (!parent)
            return;
        pos = w->mapToParent(pos);
        QWheelEvent copy(pos, event.globalPosition(), event.pixelDelta(), event.angleDelta(),
                         event.buttons(), event.modifiers(), event.phase(), event.inverted(),
                         event.source());
        copy.setTimestamp(event.timestamp());
        copy.setAccepted(true);
        QApplication::sendEvent(parent, &copy);
        if (copy.isAccepted())
            return;
    }
}

class ClosedComboWheelFilter final : public QObject {
public:
    explicit ClosedComboWheelFilter(QWidget* selector) : QObject(selector) {
        setObjectName(kFilterName);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* selector = static_cast<QWidget*>(watched);
        if (auto* combo = qobject_cast<QComboBox*>(selector);
            combo && combo->view() && combo->view()->isVisible())
            return false; // the open list scrolls
        passToParents(selector, *static_cast<QWheelEvent*>(event));
        // Taken care of: the combo box never sees it, and nobody gets it twice.
        event->accept();
        return true;
    }
};

const QString kPlacerName = QStringLiteral("qvListPlacer");

// Qt keeps a list on the screen only for a combo box that is itself on the screen; inside a
// card the combo box is drawn by the scene, so the list is placed here when it opens: below
// the box, or above it when there is no room below, never taller than the screen.
class ListPlacer final : public QObject {
public:
    ListPlacer(QComboBox* combo, QWidget* list) : QObject(list), m_combo(combo) {
        setObjectName(kPlacerName);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && m_combo)
            place(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void place(QWidget* list) const {
        const QPoint top = m_combo->mapToGlobal(QPoint(0, 0));
        const QPoint bottom = m_combo->mapToGlobal(QPoint(0, m_combo->height()));
        const QScreen* screen = QGuiApplication::screenAt(top);
        if (!screen)
            screen = m_combo->screen();
        if (!screen)
            return;
        const QRect room = screen->availableGeometry();
        QAbstractItemView* view = m_combo->view();
        const int rows = std::min(m_combo->count(), std::max(1, m_combo->maxVisibleItems()));
        const int frame = list->height() - view->viewport()->height();
        const int rowHeight = std::max(1, view->sizeHintForRow(0));
        const int height = std::min({list->height(), rows * rowHeight + frame, room.height()});
        const int width = std::min(list->width(), room.width());
        int y = bottom.y();
        if (y + height > room.bottom() + 1)
            y = top.y() - height >= room.top() ? top.y() - height : room.bottom() + 1 - height;
        const int x = std::clamp(list->x(), room.left(), room.right() + 1 - width);
        list->setGeometry(x, y, width, height);
        view->scrollTo(view->currentIndex(), QAbstractItemView::PositionAtCenter);
    }

    QPointer<QComboBox> m_combo;
};

} // namespace

namespace {

void guard(QWidget* selector) {
    if (!selector || isWheelGuarded(selector))
        return;
    selector->installEventFilter(new ClosedComboWheelFilter(selector));
    // The default policy lets a wheel turn take the focus away from the field being typed in.
    if (selector->focusPolicy() == Qt::WheelFocus)
        selector->setFocusPolicy(Qt::StrongFocus);
}

} // namespace

void ignoreWheelWhenClosed(QComboBox* combo) {
    guard(combo);
}

void keepListOnScreen(QComboBox* combo) {
    if (!combo || !combo->view())
        return;
    QWidget* list = combo->view()->window();
    if (!list || list == combo->window() || list->isVisible() ||
        list->findChild<QObject*>(kPlacerName, Qt::FindDirectChildrenOnly))
        return;
    list->setWindowFlag(Qt::BypassGraphicsProxyWidget, true);
    list->installEventFilter(new ListPlacer(combo, list));
}

void ignoreWheelWhenClosed(QAbstractSpinBox* spin) {
    guard(spin);
}

bool isWheelGuarded(const QWidget* widget) {
    return widget && widget->findChild<QObject*>(kFilterName, Qt::FindDirectChildrenOnly);
}

} // namespace qv
