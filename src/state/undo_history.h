#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/workspace.h"
#include "state/shared_map.h"

namespace qv {

using EmployeeMap = SharedMap<std::shared_ptr<const Employee>>;
using MonthlyRecordsMap = SharedMap<std::shared_ptr<const YearRecords>>;
using BonusMap = SharedMap<double>;

// The employee data of a workspace as one value. The maps share every untouched part with
// the states before and after them, so keeping one costs a few chunks, not a copy.
struct EmployeeData {
    EmployeeMap employees;
    MonthlyRecordsMap monthlyRecords;
    BonusMap bonusRecords;
    // The payees and payments with the employees, so that one step can take back both (an
    // import, a payee removed with its payments). Null reads as none.
    std::shared_ptr<const PayeeBook> payees;
    bool isSameAs(const EmployeeData& other) const {
        return employees.isSameAs(other.employees) &&
               monthlyRecords.isSameAs(other.monthlyRecords) &&
               bonusRecords.isSameAs(other.bonusRecords) && payees == other.payees;
    }
    // The same employees, months and bonuses by value, however they were made.
    bool hasEqualContents(const EmployeeData& other) const;
};

// One user action that changed employee data, as the clerk would name it.
struct UndoStep {
    std::string label;
    EmployeeData before;
    EmployeeData after;
};

// The steps that can be taken back and done again, newest last, at most `limit` of them
// (the oldest goes first).
class UndoHistory {
public:
    static constexpr std::size_t kDefaultLimit = 200;
    explicit UndoHistory(std::size_t limit = kDefaultLimit) : m_limit(limit) {}

    // A new step; whatever could be done again is gone. A step that changes nothing (a field
    // left with the value it had) is not one: the history stays as it was and this returns
    // false.
    bool record(UndoStep step);
    // The newest step now ends at `after` (an action that installs in several parts, a field
    // typed on). When that brings the data back to where the step began (the field's own
    // undo), the step is dropped and what could be done again before it comes back; this
    // then returns false.
    bool amendNewest(EmployeeData after);
    // The step to take back, moved to the redo side; none when there is nothing to undo.
    std::optional<UndoStep> undo();
    // The step to do again, moved back to the undo side; none when there is nothing.
    std::optional<UndoStep> redo();
    void clear();

    const UndoStep* nextUndo() const { return m_done.empty() ? nullptr : &m_done.back(); }
    const UndoStep* nextRedo() const { return m_undone.empty() ? nullptr : &m_undone.back(); }
    std::size_t undoCount() const noexcept { return m_done.size(); }
    std::size_t redoCount() const noexcept { return m_undone.size(); }

private:
    std::size_t m_limit;
    std::vector<UndoStep> m_done;
    std::vector<UndoStep> m_undone;
    // What the newest step's recording cleared from the redo side, until another step moves.
    std::vector<UndoStep> m_undoneBeforeNewest;
};

} // namespace qv
