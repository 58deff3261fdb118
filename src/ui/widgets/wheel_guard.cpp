#include "ui/widgets/wheel_guard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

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

void ignoreWheelWhenClosed(QAbstractSpinBox* spin) {
    guard(spin);
}

bool isWheelGuarded(const QWidget* widget) {
    return widget && widget->findChild<QObject*>(kFilterName, Qt::FindDirectChildrenOnly);
}

} // namespace qv
