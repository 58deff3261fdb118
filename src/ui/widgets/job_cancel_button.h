#pragma once

#include <QPushButton>

#include <optional>

#include "domain/cancellation.h"

namespace qv {

// The 取消 beside a long job (an export, a report) while it runs, shown as the import's is.
// start() takes the job's source from the registry, so quitting cancels the job as well;
// a press cancels it, and finish() hides the button again.
class JobCancelButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobCancelButton)
public:
    JobCancelButton(const QString& objectName, const QString& toolTip, QWidget* parent = nullptr);

    CancelSource start(CancelRegistry& jobs);
    void finish();

private:
    std::optional<CancelSource> m_running;
};

} // namespace qv
