#include "ui/widgets/job_cancel_button.h"

#include "ui/widgets/theme.h"

namespace qv {

JobCancelButton::JobCancelButton(const QString& objectName, const QString& toolTip, QWidget* parent)
    : QPushButton(QStringLiteral("取消"), parent) {
    setObjectName(objectName);
    setToolTip(toolTip);
    styleButton(this, ButtonKind::Secondary, ButtonSize::Small);
    hide();
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_running)
            m_running->cancel();
        // Pressed once is enough: the job stops at its next step.
        setEnabled(false);
    });
}

CancelSource JobCancelButton::start(CancelRegistry& jobs) {
    m_running = jobs.begin();
    setEnabled(true);
    show();
    return *m_running;
}

void JobCancelButton::finish() {
    m_running.reset();
    hide();
}

} // namespace qv
