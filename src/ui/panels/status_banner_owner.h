#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "state/app_store.h"

namespace qv {

// Tells which employee the store's status banner ("该员工…离职…") was written for. The
// banner speaks of "该员工" without a name, so under another employee it reads as a note
// about that one; the salary entry and insights panels show it only for its own employee.
//
// The store keeps the text alone. The owner is the employee of the pending date change
// that was confirmed: the proposal went away and that employee was replaced with the
// proposed date (a cancel leaves the employee as it was).
class StatusBannerOwner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusBannerOwner)
public:
    // Create it before connecting the panel's own refresh to the store, so that it has
    // followed a change when the panel reads it.
    StatusBannerOwner(AppStore& store, QObject* parent);

    // The banner text when it is about this employee, else none.
    std::optional<std::string> bannerFor(const std::optional<std::string>& employeeId) const;

private:
    void follow();

    AppStore& m_store;
    std::optional<PendingConfirm> m_pending;
    std::shared_ptr<const Employee> m_pendingEmployee;
    std::optional<std::string> m_owner;
};

} // namespace qv
