/*
 * Checks the shell's rules for years, units and backup names as plain functions, with fixed lists
 * and no window or database. The year lists are compared whole, so a wrong order or a missing
 * entry fails as well.
 */
#include <gtest/gtest.h>

#include "ui/shell/shell_logic.h"

using namespace qv;

TEST(SplitYearChips, FiveInlineAtMostAndTheCurrentYearAlwaysShown) {
    struct Case {
        std::vector<int> years;
        std::optional<int> current;
        std::vector<int> inlineYears;
        std::vector<int> history;
    };
    // Five years fit in full. With more, four stay inline and the rest go to the history: for 2019
    // these are the newest three plus 2019 itself, so 2022 moves to the history, while 2024 is
    // among the newest four and displaces nothing.
    const std::vector<int> eight{2025, 2024, 2023, 2022, 2021, 2020, 2019, 2018};
    const Case cases[] = {
        {{2025, 2024, 2023, 2022, 2021}, 2021, {2025, 2024, 2023, 2022, 2021}, {}},
        {eight, 2019, {2025, 2024, 2023, 2019}, {2022, 2021, 2020, 2018}},
        {eight, 2024, {2025, 2024, 2023, 2022}, {2021, 2020, 2019, 2018}},
        {{2025, 2024, 2023, 2022, 2021, 2020, 2019},
         std::nullopt,
         {2025, 2024, 2023, 2022},
         {2021, 2020, 2019}},
        {{}, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        const auto chips = splitYearChips(c.years, c.current);
        EXPECT_EQ(chips.inlineYears, c.inlineYears);
        EXPECT_EQ(chips.historyYears, c.history);
    }
}

TEST(ShellLogic, StartYearsUnitsAndBackupNames) {
    EXPECT_EQ(startYearChoices(2025),
              (std::vector<int>{2026, 2025, 2024, 2023, 2022, 2021, 2020, 2019}));

    const std::vector<WorkspaceSummary> list{{"w1", "o_z", 2025, "张三工作室"},
                                             {"w2", "o_z", 2024, "张三工作室"},
                                             {"w3", "o_a", 2025, "阿里"},
                                             {"w4", "o_b", 2023, "北京分部"}};
    EXPECT_EQ(unitYears(list, "o_z"), (std::vector<int>{2025, 2024}));
    // Four workspaces give three units, as o_z appears twice. The order is not that of the code
    // points, where 北 (U+5317) and 张 (U+5F20) come before 阿 (U+963F).
    const auto units = unitSwitcherEntries(list);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].name, "阿里");
    EXPECT_EQ(units[1].name, "北京分部");
    EXPECT_EQ(units[2].name, "张三工作室");

    EXPECT_EQ(backupSavePath(QStringLiteral("mybackup")),
              QStringLiteral("mybackup.quorvane-backup"));
    // A known extension is recognised whatever its case and kept as typed; a second one is not
    // added.
    EXPECT_EQ(backupSavePath(QStringLiteral("MyBackup.JSON")), QStringLiteral("MyBackup.JSON"));
    EXPECT_EQ(backupSavePath(QStringLiteral("a.Quorvane-Backup")),
              QStringLiteral("a.Quorvane-Backup"));
}

TEST(ShellLogic, AUnitOpensInTheWantedYearElseItsNewest) {
    // The newest year of o_z, 2026, stands between its others in the list, so taking the first or
    // the last entry would fail for 2030. An unknown unit gives nothing instead of another unit's
    // workspace.
    const std::vector<WorkspaceSummary> list{{"w1", "o_z", 2024, "张三工作室"},
                                             {"w2", "o_z", 2026, "张三工作室"},
                                             {"w3", "o_z", 2025, "张三工作室"},
                                             {"w4", "o_a", 2023, "阿里"}};
    struct Case {
        const char* name;
        std::string orgId;
        int wantedYear;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"the wanted year", "o_z", 2025, "w3"},
        {"the wanted year is the oldest", "o_z", 2024, "w1"},
        {"no such year: the newest, wherever it is listed", "o_z", 2030, "w2"},
        {"a unit with one year", "o_a", 2025, "w4"},
        {"an unknown unit", "o_x", 2025, std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto chosen = unitWorkspaceFor(list, tc.orgId, tc.wantedYear);
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->id) : std::nullopt, tc.expected);
    }
    EXPECT_EQ(unitWorkspaceFor({}, "o_z", 2025), std::nullopt);
}
