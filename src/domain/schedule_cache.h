#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The schedules of a whole workspace, computed from its snapshot before it is installed:
// on the thread that read it rather than the one that shows it. A cache adopts them as the
// entries of revision 0, what every employee of a newly installed workspace has.
struct PrecomputedSchedules {
    struct Entry {
        std::string employeeId;
        bool rule60k = false;
        std::shared_ptr<Schedule> schedule;
    };
    int taxYear = 0;
    std::vector<Entry> entries;
};
// Split over a few threads when the roster is large.
PrecomputedSchedules precomputeSchedules(const WorkspaceSnapshot& snapshot);

// Last computed schedule per employee, valid while its revision, tax year and 60000 flag
// match.
class ScheduleCache {
public:
    SharedSchedule getOrCompute(const std::string& employeeId, const ScheduleRequest& request);
    // Takes the given schedules as valid entries (revision 0) of their tax year.
    void adopt(PrecomputedSchedules schedules);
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
        bool valid = false;
        int taxYear = 0;
        bool rule60k = false;
        std::int64_t revision = 0;
        // While nobody else holds it, the next computation overwrites it instead of
        // allocating anew.
        std::shared_ptr<Schedule> schedule;
    };

    // Slots in one dense array, found through an open-addressing index of positions and
    // hash bits: a whole roster computed after a workspace switch inserts thousands of ids,
    // and a node per id (an allocation each, scattered memory) cost more than the
    // schedules' arithmetic. Nothing is erased one by one; dropping slots rebuilds.
    class SlotTable {
    public:
        Slot& findOrInsert(const std::string& id);
        const Slot* find(std::string_view id) const;
        Slot* find(std::string_view id) { return const_cast<Slot*>(std::as_const(*this).find(id)); }
        template <typename F> void forEach(F&& f) {
            for (Entry& e : m_entries)
                f(e.slot);
        }
        template <typename F> void forEach(F&& f) const {
            for (const Entry& e : m_entries)
                f(e.slot);
        }
        // Keeps the slots for which keep(slot) is true.
        template <typename F> void retain(F&& keep) {
            std::vector<Entry> kept;
            for (Entry& e : m_entries)
                if (keep(e.slot))
                    kept.push_back(std::move(e));
            m_entries = std::move(kept);
            rebuildIndex(m_index.size());
        }

    private:
        struct Entry {
            std::size_t hash = 0;
            std::string id;
            Slot slot;
        };
        // Position of the id's entry in m_index; an empty index cell if absent.
        std::size_t probe(std::string_view id, std::size_t hash) const;
        void rebuildIndex(std::size_t cells);

        std::vector<Entry> m_entries;
        // 0 = empty cell, else (entry position + 1) in the low half and hash bits above.
        std::vector<std::uint64_t> m_index; // a power of two, at most half full
    };
    std::shared_ptr<Schedule> takeStorage(Slot& slot);
    void release(Slot& slot);

    SlotTable m_slots;
    // Schedules no longer held by anyone, from cleared or invalidated entries: switching
    // workspaces recomputes a whole roster without going back to the allocator.
    std::vector<std::shared_ptr<Schedule>> m_spare;
};

} // namespace qv
