#include "ui/widgets/wheel_guard.h"

#include <QAbstractItemView>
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
    explicit ClosedComboWheelFilter(QComboBox* combo) : QObject(combo) {
        setObjectName(kFilterName);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* combo = static_cast<QComboBox*>(watched);
        if (combo->view() && combo->view()->isVisible())
            return false; // the open list scrolls
        passToParents(combo, *static_cast<QWheelEvent*>(event));
        // Taken care of: the combo box never sees it, and nobody gets it twice.
        event->accept();
        return true;
    }
};

} // namespace

void ignoreWheelWhenClosed(QComboBox* combo) {
    if (!combo || combo->findChild<QObject*>(kFilterName, Qt::FindDirectChildrenOnly))
        return;
    combo->installEventFilter(new ClosedComboWheelFilter(combo));
    // The default policy lets a wheel turn take the focus away from the field being typed in.
    if (combo->focusPolicy() == Qt::WheelFocus)
        combo->setFocusPolicy(Qt::StrongFocus);
}

} // namespace qv
