#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "domain/engine.h"
#include "domain/workspace.h"

namespace qv {

struct ScheduleRequest {
    const Employee& employee;
    const YearRecords& months;
    int taxYear = 0;
    std::int64_t revision = 0;
};

using SharedSchedule = std::shared_ptr<const Schedule>;

// Last computed schedule per employee, valid while its revision and tax year match.
class ScheduleCache {
public:
    SharedSchedule getOrCompute(const std::string& employeeId, const ScheduleRequest& request);
    void invalidate(const std::string& employeeId);
    void clear();
    int getInvokeCount(const std::string& employeeId) const;
    void resetInvokeCounts();
    // Number of employees with a valid entry.
    std::size_t size() const;

private:
    // One slot per employee id holds both the entry and the miss counter, so a miss costs
    // one lookup; the counter outlives the entry, as clear() must keep it.
    struct Slot {
        int invokeCount = 0;
        std::int64_t revision = 0;
        int taxYear = 0;
        SharedSchedule schedule; // null: no entry
    };
    std::unordered_map<std::string, Slot> m_slots;
};

} // namespace qv
