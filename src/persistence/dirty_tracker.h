#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

// The marks one save covered, taken from the tracker when the save captured the store and
// handed back after a successful write so that exactly those marks are cleared.
struct WrittenMarks {
    std::vector<std::string> dirtyIds;
    std::vector<std::string> removedIds;
    bool layout = false;
    // The payees and payments, written as a whole.
    bool payees = false;
    std::int64_t payeesMarkAtCapture = 0;
    std::unordered_map<std::string, std::int64_t> revisionsAtCapture;
    // The data epoch of each dirty employee's latest mark. Every mark, payslip-only ones
    // included, raises the epoch, and the epoch never repeats, so an unchanged value proves
    // the employee was not touched after the capture even when its revision could not tell.
    std::unordered_map<std::string, std::int64_t> lastMarkAtCapture;
    std::unordered_map<std::string, std::int64_t> removedGensAtCapture;
    std::int64_t layoutGenAtCapture = 0;
    // Resets seen when the capture was taken: marks of a workspace that has been replaced
    // since are never cleared by its late-finishing write (counters restart after a reset
    // and could otherwise match by chance).
    std::int64_t resetsAtCapture = 0;
};

// An insertion-ordered set of ids with constant-time membership and removal.
class OrderedIdSet {
public:
    bool contains(const std::string& id) const { return m_index.contains(id); }
    // Keeps the place of the first insertion.
    void insert(const std::string& id);
    void erase(const std::string& id);
    void clear();
    bool empty() const noexcept { return m_order.empty(); }
    std::size_t size() const noexcept { return m_order.size(); }
    std::vector<std::string> toVector() const { return {m_order.begin(), m_order.end()}; }
    const std::list<std::string>& items() const noexcept { return m_order; }

private:
    std::list<std::string> m_order;
    std::unordered_map<std::string, std::list<std::string>::iterator> m_index;
};

// What changed since the last successful write: dirty employees (row, months and bonus to
// write), removed employees (rows to delete), the layout flag, and the counters that let a
// write clear only what it really covered. One instance serves the whole interface.
class DirtyTracker {
public:
    // An edit that changes the employee's schedule inputs: dirty, revision + 1, epoch + 1.
    // An empty id does nothing (as for the other two employee marks).
    void markEmployee(const std::string& id);
    // An edit of the payslip tax only: dirty, epoch + 1, revision unchanged, so the cached
    // schedule (keyed by the revision) stays valid.
    void markEmployeePersistOnly(const std::string& id);
    // Removed: out of the dirty set, revision dropped, removed generation + 1, epoch + 1.
    void markRemoved(const std::string& id);
    // Layout dirty, layout generation + 1 (the data epoch is left alone).
    void markLayout();
    // The workspace's payees or payments changed: written as a whole by the next save,
    // epoch + 1.
    void markPayees();

    std::vector<std::string> getDirtyEmployeeIds() const { return m_dirty.toVector(); }
    std::vector<std::string> getRemovedEmployeeIds() const { return m_removed.toVector(); }
    bool isDirty(const std::string& id) const { return m_dirty.contains(id); }
    bool isRemoved(const std::string& id) const { return m_removed.contains(id); }
    bool isLayoutDirty() const noexcept { return m_layoutDirty; }
    bool arePayeesDirty() const noexcept { return m_payeesDirty; }
    bool hasMarks() const noexcept {
        return !m_dirty.empty() || !m_removed.empty() || m_layoutDirty || m_payeesDirty;
    }

    // 0 when the id has none.
    std::int64_t getEmployeeRevision(const std::string& id) const;
    std::int64_t getRemovedGeneration(const std::string& id) const;
    std::int64_t getLayoutGeneration() const noexcept { return m_layoutGeneration; }
    std::int64_t getDataEpoch() const noexcept { return m_dataEpoch; }
    std::int64_t getResetCount() const noexcept { return m_resets; }
    // The epoch of the id's latest dirty mark, 0 when it has none.
    std::int64_t getLastMarkEpoch(const std::string& id) const;

    // Every mark present now, with the counters clearAfterWrite needs.
    WrittenMarks captureMarks() const;
    // Only the marks made after the data epoch `epoch` (employees, removals, payees) and, for the
    // layout, after layout generation `layoutGeneration`.
    WrittenMarks captureMarksSince(std::int64_t epoch, std::int64_t layoutGeneration) const;

    // Clears what a successful write covered and nothing marked after its capture.
    void clearAfterWrite(const WrittenMarks& written);
    // Drops every mark and counter of the current workspace; the data epoch still rises.
    void reset();

private:
    void markDirty(const std::string& id);

    OrderedIdSet m_dirty;
    OrderedIdSet m_removed;
    bool m_layoutDirty = false;
    bool m_payeesDirty = false;
    std::int64_t m_payeesMarkedAt = 0;
    std::unordered_map<std::string, std::int64_t> m_revisions;
    std::unordered_map<std::string, std::int64_t> m_lastMark;
    std::unordered_map<std::string, std::int64_t> m_removedGenerations;
    std::unordered_map<std::string, std::int64_t> m_removedAt;
    std::int64_t m_layoutGeneration = 0;
    std::int64_t m_dataEpoch = 0;
    std::int64_t m_resets = 0;
};

} // namespace qv
