#include "ui/widgets/overlay.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace qv {

namespace {

constexpr char kLayerProperty[] = "qvOverlayLayer";
constexpr char kSequenceProperty[] = "qvOverlaySequence";
constexpr char kReservedBottomProperty[] = "qvReservedBottom";

// Only ever touched on the interface thread.
qint64 nextSequence() {
    static qint64 counter = 0;
    return ++counter;
}

} // namespace

void markOverlay(QWidget* overlay, OverlayLayer layer) {
    overlay->setProperty(kLayerProperty, static_cast<int>(layer));
    overlay->setProperty(kSequenceProperty, nextSequence());
}

void restackOverlays(QWidget* parent) {
    if (!parent)
        return;
    struct Entry {
        int layer;
        qint64 sequence;
        QWidget* widget;
    };
    std::vector<Entry> overlays;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        const QVariant layer = w->property(kLayerProperty);
        if (!layer.isValid())
            continue;
        overlays.push_back({layer.toInt(), w->property(kSequenceProperty).toLongLong(), w});
    }
    std::sort(overlays.begin(), overlays.end(), [](const Entry& a, const Entry& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.sequence < b.sequence;
    });
    for (const Entry& e : overlays)
        e.widget->raise();
}

void setReservedBottom(QWidget* window, int pixels) {
    if (window)
        window->setProperty(kReservedBottomProperty, std::max(0, pixels));
}

int reservedBottom(const QWidget* window) {
    return window ? std::max(0, window->property(kReservedBottomProperty).toInt()) : 0;
}

QWidget* visibleWindow(const QWidget* widget) {
    const QWidget* w = widget ? widget->window() : nullptr;
    // A card's content sits in a proxy; follow it out to the view showing the scene.
    for (int depth = 0; w && depth < 8; ++depth) {
        QGraphicsProxyWidget* proxy = w->graphicsProxyWidget();
        if (!proxy || !proxy->scene())
            break;
        const QList<QGraphicsView*> views = proxy->scene()->views();
        if (views.isEmpty())
            break;
        w = views.first()->window();
    }
    return const_cast<QWidget*>(w);
}

int visibleWindowWidth(const QWidget* widget) {
    const QWidget* w = visibleWindow(widget);
    return w ? w->width() : 0;
}

} // namespace qv
