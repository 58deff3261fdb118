#include "ui/widgets/flow.h"

#include "ui/widgets/notifications.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <utility>

Q_LOGGING_CATEGORY(lcFlow, "quorvane.flow")

namespace qv {

namespace {

QCoro::Task<> guarded(QCoro::Task<> flow, QPointer<NotificationHost> notifications) {
    QString reason;
    try {
        co_await std::move(flow);
        co_return;
    } catch (const OwnerGone&) {
        co_return;
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
    } catch (...) {
        reason = QStringLiteral("unknown failure");
    }
    qCCritical(lcFlow).noquote() << "a flow ended with an unexpected failure:" << reason;
    if (notifications)
        notifications->notify(NotifyKind::Error,
                              QStringLiteral("操作未完成，出现意外错误：%1").arg(reason), 8000);
}

} // namespace

void startFlow(QCoro::Task<> flow, NotificationHost* notifications) {
    // Runs on by itself: a task let go of before its end finishes all the same.
    (void)guarded(std::move(flow), notifications);
}

} // namespace qv
