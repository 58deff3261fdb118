#include "domain/schedule_cache.h"

#include <algorithm>
#include <functional>

#include "domain/parallel_ranges.h"
#include "domain/rollover.h"

namespace qv {

namespace {
constexpr std::uint64_t kPositionMask = 0xffffffffu;
std::uint64_t hashBits(std::size_t hash) {
    return static_cast<std::uint64_t>(hash) & ~kPositionMask;
}
// The one computation behind both a cache miss and a precomputed workspace.
void computeInto(const Employee& employee, const YearRecords& given, int taxYear, bool rule60k,
                 Schedule& out) {
    const EmploymentPeriod period = deriveEmploymentPeriod(employee.hireDate, employee.leaveDate,
                                                           taxYear, employee.isFirstTime);
    static const YearRecords kEmptyYear = emptyYear();
    const YearRecords& months =
        given.size() == static_cast<std::size_t>(kMonthsPerYear) ? given : kEmptyYear;
    computeWithholdingSchedule(period.hireMonth, period.leaveMonth, period.isFirstTime, months, out,
                               rule60k);
}

} // namespace

PrecomputedSchedules precomputeSchedules(const WorkspaceSnapshot& snapshot) {
    PrecomputedSchedules out;
    out.taxYear = snapshot.workspace.year;
    const std::size_t n = snapshot.employees.size();
    out.entries.resize(n);
    static const YearRecords kNoMonths;
    const auto computeRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const Employee& employee = snapshot.employees[i];
            const auto months = snapshot.monthlyRecords.find(employee.id);
            PrecomputedSchedules::Entry& entry = out.entries[i];
            entry.employeeId = employee.id;
            entry.rule60k = rule60kApplies(employee, out.taxYear);
            entry.schedule = std::make_shared<Schedule>();
            computeInto(employee,
                        months != snapshot.monthlyRecords.end() ? months->second : kNoMonths,
                        out.taxYear, entry.rule60k, *entry.schedule);
        }
    };
    // A few thousand schedules take a few milliseconds; past that a start-up or year switch
    // waits on them, so they are shared among up to four threads.
    runInRanges(n, 4000, computeRange);
    return out;
}

void ScheduleCache::adopt(PrecomputedSchedules schedules) {
    for (PrecomputedSchedules::Entry& entry : schedules.entries) {
        Slot& slot = m_slots.findOrInsert(entry.employeeId);
        release(slot);
        ++slot.invokeCount; // computed, only elsewhere
        slot.schedule = std::move(entry.schedule);
        slot.valid = true;
        slot.revision = 0;
        slot.taxYear = schedules.taxYear;
        slot.rule60k = entry.rule60k;
    }
}

std::size_t ScheduleCache::SlotTable::probe(std::string_view id, std::size_t hash) const {
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t cell = m_index[i];
        if (cell == 0)
            return i;
        if ((cell & ~kPositionMask) == hashBits(hash)) {
            const Entry& e = m_entries[(cell & kPositionMask) - 1];
            if (e.hash == hash && e.id == id)
                return i;
        }
    }
}

const ScheduleCache::Slot* ScheduleCache::SlotTable::find(std::string_view id) const {
    if (m_index.empty())
        return nullptr;
    const std::uint64_t cell = m_index[probe(id, std::hash<std::string_view>{}(id))];
    return cell == 0 ? nullptr : &m_entries[(cell & kPositionMask) - 1].slot;
}

ScheduleCache::Slot& ScheduleCache::SlotTable::findOrInsert(const std::string& id) {
    const std::size_t hash = std::hash<std::string_view>{}(id);
    if ((m_entries.size() + 1) * 2 > m_index.size())
        rebuildIndex(m_index.empty() ? 64 : m_index.size() * 2);
    const std::size_t cell = probe(id, hash);
    if (m_index[cell] != 0)
        return m_entries[(m_index[cell] & kPositionMask) - 1].slot;
    m_entries.push_back(Entry{hash, id, Slot{}});
    m_index[cell] = hashBits(hash) | m_entries.size();
    return m_entries.back().slot;
}

void ScheduleCache::SlotTable::rebuildIndex(std::size_t cells) {
    m_index.assign(cells, 0);
    const std::size_t mask = cells - 1;
    for (std::size_t pos = 0; pos < m_entries.size(); ++pos) {
        std::size_t i = m_entries[pos].hash & mask;
        while (m_index[i] != 0)
            i = (i + 1) & mask;
        m_index[i] = hashBits(m_entries[pos].hash) | (pos + 1);
    }
}

SharedSchedule ScheduleCache::getOrCompute(const std::string& employeeId,
                                           const ScheduleRequest& request) {
    Slot& slot = m_slots.findOrInsert(employeeId);
    // A flag stored before the hire date ruled it out is not applied.
    const bool rule60k = rule60kApplies(request.employee, request.taxYear);
    if (slot.valid && slot.revision == request.revision && slot.taxYear == request.taxYear &&
        slot.rule60k == rule60k)
        return slot.schedule;

    ++slot.invokeCount;
    slot.schedule = takeStorage(slot);
    computeInto(request.employee, request.months, request.taxYear, rule60k, *slot.schedule);
    slot.valid = true;
    slot.revision = request.revision;
    slot.taxYear = request.taxYear;
    slot.rule60k = rule60k;
    return slot.schedule;
}

// A schedule handed out must never change under its holder: storage is reused only when
// the cache holds the last reference. Schedules stay on the thread that owns the cache.
std::shared_ptr<Schedule> ScheduleCache::takeStorage(Slot& slot) {
    if (slot.schedule && slot.schedule.use_count() == 1)
        return std::move(slot.schedule);
    slot.schedule.reset();
    if (!m_spare.empty()) {
        std::shared_ptr<Schedule> s = std::move(m_spare.back());
        m_spare.pop_back();
        return s;
    }
    return std::make_shared<Schedule>();
}

void ScheduleCache::release(Slot& slot) {
    slot.valid = false;
    if (slot.schedule && slot.schedule.use_count() == 1)
        m_spare.push_back(std::move(slot.schedule));
    slot.schedule.reset();
}

void ScheduleCache::invalidate(const std::string& employeeId) {
    if (Slot* found = m_slots.find(employeeId))
        release(*found);
}

void ScheduleCache::clear() {
    m_slots.forEach([this](Slot& slot) { release(slot); });
    // Handed out from the back: reversed, a roster recomputed in its usual order walks
    // the storage forwards, as memory prefetching expects.
    std::reverse(m_spare.begin(), m_spare.end());
}

std::size_t ScheduleCache::size() const {
    std::size_t n = 0;
    m_slots.forEach([&n](const Slot& slot) { n += slot.valid ? 1 : 0; });
    return n;
}

int ScheduleCache::getInvokeCount(const std::string& employeeId) const {
    const Slot* slot = m_slots.find(employeeId);
    return slot ? slot->invokeCount : 0;
}

void ScheduleCache::resetInvokeCounts() {
    // Slots without an entry exist only for their counter.
    m_slots.retain([this](Slot& slot) {
        if (!slot.valid) {
            release(slot);
            return false;
        }
        slot.invokeCount = 0;
        return true;
    });
}

} // namespace qv
