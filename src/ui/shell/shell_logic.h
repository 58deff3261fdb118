#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "persistence/workspace_repository.h"

namespace qv {

// Which years stand as chips in the header and which are reached through "…".
struct YearChips {
    std::vector<int> inlineYears;  // descending
    std::vector<int> historyYears; // descending
};
YearChips splitYearChips(const std::vector<int>& yearsNewestFirst, std::optional<int> current);

// The start years offered for a new unit: default + 1 down to default − 6, newest first.
std::vector<int> startYearChoices(int defaultYear);

// The years of one unit's workspaces, newest first.
std::vector<int> unitYears(const std::vector<WorkspaceSummary>& workspaces,
                           const std::string& unitId);

// The unit's workspace to open: the one of `wantedYear`, else the unit's newest; none when
// the unit has no workspace.
std::optional<WorkspaceSummary> unitWorkspaceFor(const std::vector<WorkspaceSummary>& workspaces,
                                                 const std::string& unitId, int wantedYear);

struct UnitEntry {
    std::string id;
    std::string name;
    bool operator==(const UnitEntry&) const = default;
};
// Units that have at least one workspace, by name in pinyin order.
std::vector<UnitEntry> unitSwitcherEntries(const std::vector<WorkspaceSummary>& workspaces);

// The path a backup is written to: the chosen one, with ".quorvane-backup" appended unless
// it already ends (in any case) with that or ".json".
QString backupSavePath(const QString& chosen);

// "{reason}" of a failure, or the given short form when the failure carries no text.
QString failureText(const QString& prefix, const std::exception_ptr& error,
                    const QString& shortForm);
QString exceptionText(const std::exception_ptr& error);

} // namespace qv
