#include "domain/schedule_cache.h"

namespace qv {

SharedSchedule ScheduleCache::getOrCompute(const std::string& employeeId,
                                           const ScheduleRequest& request) {
    Slot& slot = m_slots[employeeId];
    if (slot.schedule && slot.revision == request.revision && slot.taxYear == request.taxYear)
        return slot.schedule;

    ++slot.invokeCount;
    const EmploymentPeriod period =
        deriveEmploymentPeriod(request.employee.hireDate, request.employee.leaveDate,
                               request.taxYear, request.employee.isFirstTime);
    static const YearRecords kEmptyYear = emptyYear();
    const YearRecords& months = request.months.size() == static_cast<std::size_t>(kMonthsPerYear)
                                    ? request.months
                                    : kEmptyYear;
    slot.schedule = std::make_shared<const Schedule>(computeWithholdingSchedule(
        period.hireMonth, period.leaveMonth, period.isFirstTime, months));
    slot.revision = request.revision;
    slot.taxYear = request.taxYear;
    return slot.schedule;
}

void ScheduleCache::invalidate(const std::string& employeeId) {
    if (auto it = m_slots.find(employeeId); it != m_slots.end())
        it->second.schedule.reset();
}

void ScheduleCache::clear() {
    for (auto& [id, slot] : m_slots)
        slot.schedule.reset();
}

std::size_t ScheduleCache::size() const {
    std::size_t n = 0;
    for (const auto& [id, slot] : m_slots)
        n += slot.schedule ? 1 : 0;
    return n;
}

int ScheduleCache::getInvokeCount(const std::string& employeeId) const {
    auto it = m_slots.find(employeeId);
    return it == m_slots.end() ? 0 : it->second.invokeCount;
}

void ScheduleCache::resetInvokeCounts() {
    // Slots without an entry exist only for their counter.
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (!it->second.schedule) {
            it = m_slots.erase(it);
        } else {
            it->second.invokeCount = 0;
            ++it;
        }
    }
}

} // namespace qv
