#include "ui/widgets/long_scroll.h"

#include <cstdlib>

#include <QGraphicsProxyWidget>
#include <QWidget>

namespace qv {

LongScrollGuard::LongScrollGuard(QWidget* viewport, int dx, int dy) {
    if (std::abs(dx) <= viewport->width() && std::abs(dy) <= viewport->height())
        return;
    QGraphicsProxyWidget* proxy = viewport->window()->graphicsProxyWidget();
    if (!proxy || proxy->cacheMode() == QGraphicsItem::NoCache)
        return;
    m_proxy = proxy;
    m_mode = proxy->cacheMode();
    proxy->setCacheMode(QGraphicsItem::NoCache);
}

LongScrollGuard::~LongScrollGuard() {
    if (m_proxy)
        m_proxy->setCacheMode(static_cast<QGraphicsItem::CacheMode>(m_mode));
}

} // namespace qv
