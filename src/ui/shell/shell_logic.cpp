#include "ui/shell/shell_logic.h"

#include <algorithm>
#include <set>

#include "exchange/name_order.h"

namespace qv {

YearChips splitYearChips(const std::vector<int>& years, std::optional<int> current) {
    constexpr std::size_t kPlaces = 5;
    YearChips chips;
    if (years.size() <= kPlaces) {
        chips.inlineYears = years;
        return chips;
    }
    std::vector<int> shown(years.begin(), years.begin() + 4);
    const bool currentShown = !current ||
                              std::find(shown.begin(), shown.end(), *current) != shown.end() ||
                              std::find(years.begin(), years.end(), *current) == years.end();
    if (!currentShown) {
        shown.assign(years.begin(), years.begin() + 3);
        shown.push_back(*current);
        std::sort(shown.begin(), shown.end(), std::greater<>());
    }
    chips.inlineYears = shown;
    for (int y : years)
        if (std::find(shown.begin(), shown.end(), y) == shown.end())
            chips.historyYears.push_back(y);
    return chips;
}

std::vector<int> startYearChoices(int defaultYear) {
    std::vector<int> years;
    for (int y = defaultYear + 1; y >= defaultYear - 6; --y)
        years.push_back(y);
    return years;
}

std::optional<WorkspaceSummary> unitWorkspaceFor(const std::vector<WorkspaceSummary>& workspaces,
                                                 const std::string& unitId, int wantedYear) {
    std::optional<WorkspaceSummary> newest;
    for (const WorkspaceSummary& w : workspaces) {
        if (w.orgId != unitId)
            continue;
        if (w.year == wantedYear)
            return w;
        if (!newest || w.year > newest->year)
            newest = w;
    }
    return newest;
}

std::vector<int> unitYears(const std::vector<WorkspaceSummary>& workspaces,
                           const std::string& unitId) {
    std::vector<int> years;
    for (const auto& w : workspaces)
        if (w.orgId == unitId)
            years.push_back(w.year);
    std::sort(years.begin(), years.end(), std::greater<>());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    return years;
}

std::vector<UnitEntry> unitSwitcherEntries(const std::vector<WorkspaceSummary>& workspaces) {
    std::vector<UnitEntry> units;
    std::set<std::string> seen;
    for (const auto& w : workspaces)
        if (seen.insert(w.orgId).second)
            units.push_back({w.orgId, w.orgName});
    stableSortByName(units, [](const UnitEntry& u) -> std::string_view { return u.name; });
    return units;
}

QString backupSavePath(const QString& chosen) {
    const QString lower = chosen.toLower();
    if (lower.endsWith(QStringLiteral(".quorvane-backup")) ||
        lower.endsWith(QStringLiteral(".json")))
        return chosen;
    return chosen + QStringLiteral(".quorvane-backup");
}

QString exceptionText(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

QString failureText(const QString& prefix, const std::exception_ptr& error,
                    const QString& shortForm) {
    const QString reason = exceptionText(error);
    return reason.isEmpty() ? shortForm : prefix + reason;
}

} // namespace qv
