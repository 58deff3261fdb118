#include "domain/schedule_cache.h"

namespace qv {

SharedSchedule ScheduleCache::getOrCompute(const std::string& employeeId,
                                           const ScheduleRequest& request) {
    auto it = m_entries.find(employeeId);
    if (it != m_entries.end() && it->second.revision == request.revision &&
        it->second.taxYear == request.taxYear)
        return it->second.schedule;

    ++m_invokeCounts[employeeId];
    const EmploymentPeriod period =
        deriveEmploymentPeriod(request.employee.hireDate, request.employee.leaveDate,
                               request.taxYear, request.employee.isFirstTime);
    static const YearRecords kEmptyYear = emptyYear();
    const YearRecords& months = request.months.size() == static_cast<std::size_t>(kMonthsPerYear)
                                    ? request.months
                                    : kEmptyYear;
    auto schedule = std::make_shared<const Schedule>(computeWithholdingSchedule(
        period.hireMonth, period.leaveMonth, period.isFirstTime, months));
    if (it != m_entries.end())
        it->second = Entry{request.revision, request.taxYear, schedule};
    else
        m_entries.emplace(employeeId, Entry{request.revision, request.taxYear, schedule});
    return schedule;
}

void ScheduleCache::invalidate(const std::string& employeeId) {
    m_entries.erase(employeeId);
}

void ScheduleCache::clear() {
    m_entries.clear();
}

int ScheduleCache::getInvokeCount(const std::string& employeeId) const {
    auto it = m_invokeCounts.find(employeeId);
    return it == m_invokeCounts.end() ? 0 : it->second;
}

void ScheduleCache::resetInvokeCounts() {
    m_invokeCounts.clear();
}

} // namespace qv
