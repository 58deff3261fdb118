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
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::int64_t revision = 0;
        int taxYear = 0;
        SharedSchedule schedule;
    };
    std::unordered_map<std::string, Entry> m_entries;
    std::unordered_map<std::string, int> m_invokeCounts;
};

} // namespace qv
