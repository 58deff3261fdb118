#include "ui/panels/status_banner_owner.h"

namespace qv {

StatusBannerOwner::StatusBannerOwner(AppStore& store, QObject* parent)
    : QObject(parent), m_store(store) {
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & (StoreChange::Pending | StoreChange::Roster | StoreChange::Banner))
            follow();
    });
    follow();
}

std::optional<std::string>
StatusBannerOwner::bannerFor(const std::optional<std::string>& employeeId) const {
    const std::optional<std::string>& banner = m_store.statusBanner();
    if (!banner || banner->empty() || !employeeId || m_owner != employeeId)
        return std::nullopt;
    return banner;
}

void StatusBannerOwner::follow() {
    const std::optional<PendingConfirm>& pending = m_store.pendingConfirm();
    if (m_pending && !pending && m_store.statusBanner()) {
        const std::shared_ptr<const Employee>* now =
            m_store.employees().find(m_pending->employeeId);
        if (now && *now != m_pendingEmployee) {
            const OptText& date =
                m_pending->type == DateKind::Hire ? (*now)->hireDate : (*now)->leaveDate;
            if (date == OptText(m_pending->proposedDate))
                m_owner = m_pending->employeeId;
        }
    }
    m_pending = pending;
    m_pendingEmployee.reset();
    if (pending)
        if (const auto* e = m_store.employees().find(pending->employeeId))
            m_pendingEmployee = *e;
}

} // namespace qv
