#include "test_support.h"

#include "domain/json_text.h"
#include "host/schema.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>

namespace qv {
namespace {

using test::HostDatabase;
using test::RawConnection;

struct RepositoryTest : ::testing::Test {
    void SetUp() override {
        db.repo->setClock([] { return std::string("2025-01-31T08:15:30.123Z"); });
    }

    WorkspaceRepository& repo() { return *db.repo; }
    std::vector<std::string> dump() { return test::dumpAllTables(raw); }

    HostDatabase db;
    RawConnection raw{db.path()};
};

// ---- units and years ------------------------------------------------------------------

TEST_F(RepositoryTest, CreateOrganizationTrimsNamesAndReusesAnExistingUnit) {
    const Organization unnamed = repo().createOrganization(" \t\u3000 ");
    EXPECT_EQ(unnamed.name, "未命名单位");
    EXPECT_TRUE(std::regex_match(unnamed.id, std::regex("^org_[0-9a-f]{12}$")));
    EXPECT_EQ(unnamed.createdAt, "2025-01-31T08:15:30.123Z");

    const Organization trimmed = repo().createOrganization("\u3000 甲公司 ");
    EXPECT_EQ(trimmed.name, "甲公司");

    const auto before = dump();
    repo().setClock([] { return std::string("2030-01-01T00:00:00.000Z"); });
    const Organization again = repo().createOrganization("甲公司");
    EXPECT_EQ(again, trimmed);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(raw.count("workspaces"), 0); // a unit alone gets no year
}

TEST(WorkspaceRepository, RenameOrganizationTrimsAndRefusesEmptyOrTakenNames) {
    const struct {
        const char* what;
        std::string orgId;
        std::string name;
        std::string error; // empty: renamed
        std::string stored;
    } cases[] = {
        {"new name, trimmed", "org_a", "\u3000 丙公司\t", "", "丙公司"},
        {"own name again", "org_a", "甲公司", "", "甲公司"},
        {"other case of another unit's name", "org_a", "abc", "", "abc"},
        {"only spaces", "org_a", " \u3000 ", "请输入单位名称", "甲公司"},
        {"nothing", "org_a", "", "请输入单位名称", "甲公司"},
        {"another unit's name", "org_a", "乙公司", "单位「乙公司」已存在", "甲公司"},
        {"another unit's name with spaces", "org_a", " 乙公司 ", "单位「乙公司」已存在", "甲公司"},
        {"no such unit", "org_none", "丁公司", "未找到该单位", "甲公司"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostDatabase db;
        db.repo->saveSnapshot(test::makeSnapshot("org_a", "甲公司", "ws_a", 2025, 1));
        db.repo->saveSnapshot(test::makeSnapshot("org_b", "乙公司", "ws_b", 2025, 1));
        db.repo->saveSnapshot(test::makeSnapshot("org_c", "Abc", "ws_c", 2025, 1));
        RawConnection raw(db.path());
        const auto before = test::dumpAllTables(raw);

        const RenameOutcome outcome = db.repo->renameOrganization(c.orgId, c.name);
        EXPECT_EQ(outcome.ok, c.error.empty());
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(raw.rows("SELECT name FROM organizations WHERE id = 'org_a'"),
                  std::vector<std::string>{c.stored});
        if (outcome.ok) {
            EXPECT_EQ(outcome.organization,
                      (Organization{"org_a", c.stored, "2025-01-31T08:15:30.123Z"}));
            // Only that one name changed.
            auto expected = before;
            for (std::string& row : expected) {
                if (row.rfind("o|org_a|", 0) == 0)
                    row = "o|org_a|" + c.stored + "|2025-01-31T08:15:30.123Z";
            }
            EXPECT_EQ(test::dumpAllTables(raw), expected);
        } else {
            EXPECT_EQ(test::dumpAllTables(raw), before);
        }
    }
}

TEST_F(RepositoryTest, DefaultClockWritesIsoUtcWithMilliseconds) {
    repo().setClock(nullptr);
    const Organization o = repo().createOrganization("乙");
    EXPECT_TRUE(
        std::regex_match(o.createdAt, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)")))
        << o.createdAt;
}

TEST_F(RepositoryTest, EnsureOrgAndWorkspaceWritesOnlyWhatIsMissing) {
    const OrgAndWorkspace first = repo().ensureOrgAndWorkspace("甲公司", 2025);
    EXPECT_TRUE(std::regex_match(first.workspace.id, std::regex("^ws_[0-9a-f]{12}$")));
    EXPECT_EQ(first.workspace.orgId, first.organization.id);
    // The built-in cards without a view: the board opens a new workspace readable.
    EXPECT_EQ(
        raw.rows("SELECT nodes_json FROM board_layouts"),
        std::vector<std::string>{writeLayoutText(BoardLayout{defaultBoardNodes(), std::nullopt})});

    const OrgAndWorkspace second = repo().ensureOrgAndWorkspace("甲公司", 2026);
    EXPECT_EQ(second.organization, first.organization);
    EXPECT_NE(second.workspace.id, first.workspace.id);
    EXPECT_EQ(raw.count("organizations"), 1);
    EXPECT_EQ(raw.count("workspaces"), 2);
    EXPECT_EQ(raw.count("board_layouts"), 2);

    const auto before = dump();
    const OrgAndWorkspace third = repo().ensureOrgAndWorkspace("甲公司", 2025);
    EXPECT_EQ(third.workspace, first.workspace);
    EXPECT_EQ(dump(), before);

    // The name is matched exactly, case and spaces included.
    repo().ensureOrgAndWorkspace(" 甲公司", 2025);
    EXPECT_EQ(raw.count("organizations"), 2);
}

TEST_F(RepositoryTest, ListsAreOrderedAsTheNavigationShowsThem) {
    const auto abd = repo().ensureOrgAndWorkspace("Abd", 2024);
    repo().ensureOrgAndWorkspace("Abd", 2026);
    repo().ensureOrgAndWorkspace("Abd", 2025);
    const auto abc = repo().ensureOrgAndWorkspace("abc", 2023);
    repo().createOrganization("empty");

    std::vector<std::string> orgs;
    for (const auto& o : repo().listOrganizations())
        orgs.push_back(o.name + ":" + std::to_string(o.workspaceCount));
    EXPECT_EQ(orgs, (std::vector<std::string>{"abc:1", "Abd:3", "empty:0"}));

    std::vector<std::string> workspaces;
    for (const auto& w : repo().listWorkspaces())
        workspaces.push_back(w.orgName + ":" + std::to_string(w.year));
    EXPECT_EQ(workspaces,
              (std::vector<std::string>{"Abd:2026", "Abd:2025", "Abd:2024", "abc:2023"}));
    EXPECT_EQ(repo().listWorkspaces().back().orgId, abc.organization.id);

    EXPECT_EQ(repo().listYearsForOrg(abd.organization.id), (std::vector<int>{2026, 2025, 2024}));
    EXPECT_TRUE(repo().listYearsForOrg("org_none").empty());
}

// ---- loading ---------------------------------------------------------------------------

struct LoadTest : RepositoryTest {
    void SetUp() override {
        RepositoryTest::SetUp();
        raw.exec("INSERT INTO organizations VALUES ('org_1', '甲', 't');"
                 "INSERT INTO workspaces VALUES ('ws_1', 'org_1', 2025);");
    }
    void addEmployeeRow(const std::string& id, const std::string& flag = "0") {
        raw.exec("INSERT INTO employees (id, workspace_id, name, hire_date, leave_date, "
                 "is_first_time) VALUES ('" +
                 id + "', 'ws_1', '" + id + "', '2024-05-01', NULL, " + flag + ")");
    }
    void addMonthRow(const std::string& employee, int month, const std::string& detailSql) {
        raw.exec("INSERT INTO monthly_records VALUES ('" + employee + "_m" + std::to_string(month) +
                 "', '" + employee + "', " + std::to_string(month) + ", 12000, 1500, 1000, 200, " +
                 detailSql + ")");
    }
    void setLayout(const std::string& textSql) {
        raw.exec("INSERT INTO board_layouts VALUES ('ws_1', " + textSql + ")");
    }
    WorkspaceSnapshot load() {
        auto s = repo().loadWorkspace("ws_1");
        EXPECT_TRUE(s.has_value());
        return s ? *s : WorkspaceSnapshot{};
    }
};

TEST_F(LoadTest, UnreadableDetailFallsBackToTheSummaryColumns) {
    MonthlyRecord flat;
    flat.salary = 12000;
    flat.social.housingFund = 1500;
    flat.specialAddl.childEducation = 1000;
    flat.donation = 200;

    const struct {
        std::string detailSql;
        MonthlyRecord expected;
    } cases[] = {
        {"NULL", flat},
        {"''", flat},
        {"'{not json'", flat},
        {"'null'", emptyMonthlyRecord()},
        {"'" + dumpJson(monthlyRecordToJson(test::sampleRecord(9000))) + "'",
         test::sampleRecord(9000)},
    };
    addEmployeeRow("emp_a");
    for (std::size_t i = 0; i < std::size(cases); ++i)
        addMonthRow("emp_a", static_cast<int>(i) + 1, cases[i].detailSql);

    const WorkspaceSnapshot s = load();
    const YearRecords& year = s.monthlyRecords.at("emp_a");
    ASSERT_EQ(year.size(), 12u);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(year[i], cases[i].expected) << "detail_json " << cases[i].detailSql;
    EXPECT_FALSE(year[0].payrollTaxWithheld.has_value());
}

TEST_F(LoadTest, MissingMonthsBonusAndOddFlagsReadAsEmpty) {
    addEmployeeRow("emp_b", "2");
    addEmployeeRow("emp_c", "NULL");
    addEmployeeRow("emp_d", "1");
    addEmployeeRow("emp_a"); // inserted last, listed last
    raw.exec("UPDATE employees SET leave_date = '2025-09-30' WHERE id = 'emp_d'");
    addMonthRow("emp_b", 3, "NULL");
    addMonthRow("emp_b", 7, "NULL");
    raw.exec("INSERT INTO bonuses VALUES ('emp_d', 36000.5)");

    const WorkspaceSnapshot s = load();
    std::vector<std::string> ids;
    for (const auto& e : s.employees)
        ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"emp_b", "emp_c", "emp_d", "emp_a"}));
    EXPECT_FALSE(s.employees[0].isFirstTime);
    EXPECT_FALSE(s.employees[1].isFirstTime);
    EXPECT_TRUE(s.employees[2].isFirstTime);
    EXPECT_EQ(s.employees[2].hireDate, std::optional<std::string>("2024-05-01"));
    EXPECT_EQ(s.employees[2].leaveDate, std::optional<std::string>("2025-09-30"));
    EXPECT_EQ(s.employees[0].leaveDate, std::nullopt);

    const YearRecords& b = s.monthlyRecords.at("emp_b");
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(b[static_cast<std::size_t>(m)].salary, (m == 2 || m == 6) ? 12000 : 0) << m;
    EXPECT_EQ(s.bonusRecords.at("emp_b"), 0);
    EXPECT_EQ(s.bonusRecords.at("emp_d"), 36000.5);
    EXPECT_EQ(s.monthlyRecords.at("emp_c"), emptyYear());
}

// A roster large enough that the month texts are read on helper threads: every awkward
// text still reads as it would on its own, each into its own employee's month, and rows of
// another workspace stay out.
TEST_F(LoadTest, ALargeWorkspaceReadsEveryMonthAsItsOwnRowSays) {
    raw.exec("INSERT INTO workspaces VALUES ('ws_2', 'org_1', 2026)");
    MonthlyRecord flat;
    flat.salary = 12000;
    flat.social.housingFund = 1500;
    flat.specialAddl.childEducation = 1000;
    flat.donation = 200;
    MonthlyRecord marked = test::sampleRecord(7000);
    marked.paidAfterLeaving = true;
    const auto canonical = [](const MonthlyRecord& r) { return dumpJson(monthlyRecordToJson(r)); };
    // (SQL of detail_json, what the month reads as); %d is the employee's number.
    const std::vector<std::pair<std::string, std::function<MonthlyRecord(int)>>> kinds = {
        {"canonical", [](int i) { return test::sampleRecord(1000 + i); }},
        {"NULL", [&](int) { return flat; }},
        {"''", [&](int) { return flat; }},
        {"'{not json'", [&](int) { return flat; }},
        {"'null'", [](int) { return emptyMonthlyRecord(); }},
        {"'{ \"salary\" : %d.5, \"social\": {\"pension\": 1e2} }'",
         [](int i) {
             MonthlyRecord r;
             r.salary = i + 0.5;
             r.social.pension = 100;
             return r;
         }},
        {"'{\"salary\":%d,\"socialDeduct\":3,\"otherDeduct\":4}'",
         [](int i) {
             MonthlyRecord r;
             r.salary = i;
             r.social.housingFund = 3;
             r.donation = 4;
             return r;
         }},
        {"marked", [&](int) { return marked; }},
        {"42", [](int) { return emptyMonthlyRecord(); }},
    };
    constexpr int kEmployees = 4100;
    std::string sql = "BEGIN;";
    std::map<std::string, YearRecords> expected;
    for (int i = 0; i < kEmployees; ++i) {
        const std::string id = "emp_" + std::to_string(i);
        sql += "INSERT INTO employees (id, workspace_id, name) VALUES ('" + id + "', 'ws_1', '" +
               id + "');";
        expected[id] = emptyYear();
    }
    sql += "INSERT INTO employees (id, workspace_id, name) VALUES ('emp_other', 'ws_2', 'x');";
    // Months in month order across the roster, so consecutive rows are rarely one employee's.
    for (int m = 1; m <= 12; ++m) {
        for (int i = 0; i < kEmployees; ++i) {
            if ((i + m) % 11 == 0)
                continue; // a month without a row stays empty
            const std::string id = "emp_" + std::to_string(i);
            const auto& [kind, read] = kinds[static_cast<std::size_t>(i * 7 + m) % kinds.size()];
            std::string detail = kind == "canonical" ? "'" + canonical(read(i)) + "'"
                                 : kind == "marked"  ? "'" + canonical(marked) + "'"
                                                     : kind;
            if (const auto at = detail.find("%d"); at != std::string::npos)
                detail.replace(at, 2, std::to_string(i));
            sql += "INSERT INTO monthly_records VALUES ('" + id + "_m" + std::to_string(m) +
                   "', '" + id + "', " + std::to_string(m) + ", 12000, 1500, 1000, 200, " + detail +
                   ");";
            expected[id][static_cast<std::size_t>(m) - 1] = read(i);
        }
    }
    sql += "INSERT INTO monthly_records VALUES ('emp_other_m1', 'emp_other', 1, 1, 1, 1, 1, "
           "NULL);COMMIT;";
    raw.exec(sql);

    const WorkspaceSnapshot s = load();
    ASSERT_EQ(s.employees.size(), static_cast<std::size_t>(kEmployees));
    EXPECT_EQ(s.monthlyRecords.count("emp_other"), 0u);
    for (const auto& [id, year] : expected) {
        ASSERT_EQ(s.monthlyRecords.count(id), 1u) << id;
        const YearRecords& loaded = s.monthlyRecords.at(id);
        ASSERT_EQ(loaded.size(), 12u);
        for (std::size_t m = 0; m < 12; ++m)
            ASSERT_EQ(loaded[m], year[m]) << id << " month " << m + 1;
    }
}

TEST_F(LoadTest, StoredLayoutsAreReadInEveryForm) {
    const std::vector<BoardNode>& defaults = defaultBoardNodes();
    Json three = Json::array();
    for (std::size_t i : {2u, 0u, 4u}) {
        BoardNode n = defaults[i];
        n.position.x += 10;
        three.push_back(boardNodeToJson(n));
    }

    setLayout("'" + dumpJson(three) + "'");
    BoardLayout layout = load().boardLayout;
    ASSERT_EQ(layout.nodes.size(), defaults.size());
    EXPECT_EQ(layout.nodes[0].type, defaults[2].type);
    EXPECT_EQ(layout.nodes[0].position.x, defaults[2].position.x + 10);
    EXPECT_EQ(layout.nodes[1].type, defaults[0].type);
    EXPECT_EQ(layout.nodes[2].type, defaults[4].type);
    EXPECT_EQ(layout.nodes[3], defaults[1]); // completed in table order
    EXPECT_EQ(layout.nodes[4], defaults[3]);
    EXPECT_EQ(layout.nodes[5], defaults[5]);
    EXPECT_FALSE(layout.viewport.has_value());

    raw.exec("UPDATE board_layouts SET nodes_json = '{oops'");
    layout = load().boardLayout;
    EXPECT_EQ(layout.nodes, defaults);
    EXPECT_FALSE(layout.viewport.has_value());

    raw.exec("UPDATE board_layouts SET nodes_json = '{\"nodes\":[],\"viewport\":{\"x\":1,\"y\":2,"
             "\"zoom\":0.5}}'");
    layout = load().boardLayout;
    EXPECT_EQ(layout.nodes, defaults);
    EXPECT_EQ(layout.viewport, (BoardViewport{1, 2, 0.5}));

    raw.exec("DELETE FROM board_layouts");
    layout = load().boardLayout;
    EXPECT_EQ(layout.nodes, defaults);
    EXPECT_FALSE(layout.viewport.has_value());
}

TEST_F(RepositoryTest, LoadingAMissingWorkspaceGivesNone) {
    EXPECT_FALSE(repo().loadWorkspace("ws_none").has_value());
}

// ---- saving ----------------------------------------------------------------------------

TEST_F(RepositoryTest, ASavedSnapshotLoadsBackAsItWasSaved) {
    WorkspaceSnapshot s = test::makeSnapshot("org_1", "甲", "ws_1", 2025, 3);
    s.employees[1].isFirstTime = true;
    s.employees[1].leaveDate = "2025-06-30";
    s.boardLayout.viewport = BoardViewport{-12.5, 40, 0.75};
    repo().saveSnapshot(s);
    const auto loaded = repo().loadWorkspace("ws_1");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, s);
}

TEST_F(RepositoryTest, SaveMonthlyWritesTwelveRowsAndKeepsTheirIds) {
    WorkspaceSnapshot s = test::makeSnapshot("org_1", "甲", "ws_1", 2025, 1);
    const std::string id = s.employees[0].id;
    repo().saveSnapshot(s);
    EXPECT_EQ(raw.rows("SELECT id FROM monthly_records WHERE month = 3"),
              std::vector<std::string>{id + "_m3"});

    // A row written by an older version under another id keeps that id.
    raw.exec("UPDATE monthly_records SET id = 'legacy_row' WHERE month = 5");
    YearRecords shortYear{test::sampleRecord(1), test::sampleRecord(2)};
    shortYear[0].salary = std::numeric_limits<double>::quiet_NaN();
    shortYear[1].payrollTaxWithheld = -5;
    repo().client().withTransaction([&] { repo().saveMonthly(id, shortYear); });

    EXPECT_EQ(raw.count("monthly_records"), 12);
    EXPECT_EQ(raw.rows("SELECT id FROM monthly_records WHERE month = 5"),
              std::vector<std::string>{"legacy_row"});
    // Stored exactly as a later load reads it: NaN as 0, a negative payslip tax as 0, and
    // months the caller did not have as empty records with their summary columns at 0.
    EXPECT_EQ(raw.rows("SELECT salary, social_deduct, special_addl, other_deduct FROM "
                       "monthly_records WHERE month = 1"),
              std::vector<std::string>{"0.0|2220.5|3600.0|362.34"});
    EXPECT_EQ(
        raw.rows("SELECT detail_json FROM monthly_records WHERE month = 12"),
        std::vector<std::string>{
            R"({"salary":0,"freeIncome":0,"social":{"pension":0,"medical":0,"unemployment":0,"housingFund":0},"specialAddl":{"childEducation":0,"continuingEdu":0,"housingLoan":0,"housingRent":0,"elderlySupport":0,"infantCare":0,"personalPension":0},"other":{"enterpriseAnnuity":0,"commercialHealth":0,"deferredPension":0,"officialTransport":0,"communication":0,"lawyerFees":0},"donation":0,"taxReduction":0,"treatyReduction":0,"payrollTaxWithheld":null})"});
    const auto loaded = repo().loadWorkspace("ws_1");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->monthlyRecords.at(id)[1].payrollTaxWithheld, std::optional<double>(0));
}

TEST_F(RepositoryTest, SaveSnapshotDeletesEmployeesItNoLongerHas) {
    WorkspaceSnapshot s = test::makeSnapshot("org_1", "甲", "ws_1", 2025, 3);
    WorkspaceSnapshot other = test::makeSnapshot("org_1", "甲", "ws_2", 2026, 1);
    repo().saveSnapshot(s);
    repo().saveSnapshot(other);
    const std::string gone = s.employees[1].id;
    s.employees.erase(s.employees.begin() + 1);
    repo().saveSnapshot(s);

    EXPECT_EQ(raw.rows("SELECT COUNT(*) FROM employees WHERE id = '" + gone + "'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(raw.rows("SELECT COUNT(*) FROM monthly_records WHERE employee_id = '" + gone + "'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(raw.rows("SELECT COUNT(*) FROM bonuses WHERE employee_id = '" + gone + "'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(raw.count("employees"), 3); // two left here, one in the other year
    EXPECT_EQ(raw.count("monthly_records"), 36);
    // The snapshot's maps still held the removed employee's entries; only the roster counts.
    s.monthlyRecords.erase(gone);
    s.bonusRecords.erase(gone);
    EXPECT_EQ(*repo().loadWorkspace("ws_1"), s);
}

TEST_F(RepositoryTest, SaveIncrementalWritesOnlyWhatItIsGiven) {
    WorkspaceSnapshot s = test::makeSnapshot("org_1", "甲", "ws_1", 2025, 3);
    repo().saveSnapshot(s);

    // Nothing dirty: the unit and the year are still written (the unit takes the new name
    // and keeps its creation time).
    IncrementalSave nothing;
    nothing.organization = {"org_1", "甲公司", "2099-01-01T00:00:00.000Z"};
    nothing.workspace = s.workspace;
    repo().saveIncremental(nothing);
    EXPECT_EQ(raw.rows("SELECT name, created_at FROM organizations"),
              std::vector<std::string>{"甲公司|2025-01-31T08:15:30.123Z"});

    IncrementalSave change;
    change.organization = nothing.organization;
    change.workspace = s.workspace;
    Employee edited = s.employees[2];
    edited.name = "改名";
    edited.workspaceId = "ws_elsewhere"; // an existing row keeps its workspace
    change.dirtyEmployees = {edited};
    change.monthlyRecords[edited.id] = YearRecords(12, test::sampleRecord(1));
    change.bonusRecords[edited.id] = 99;
    change.removedIds = {s.employees[0].id};
    repo().saveIncremental(change);

    const auto loaded = repo().loadWorkspace("ws_1");
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->employees.size(), 2u);
    EXPECT_EQ(loaded->employees[0], s.employees[1]);
    EXPECT_EQ(loaded->employees[1].name, "改名");
    EXPECT_EQ(loaded->employees[1].workspaceId, "ws_1");
    EXPECT_EQ(loaded->monthlyRecords.at(edited.id), YearRecords(12, test::sampleRecord(1)));
    EXPECT_EQ(loaded->bonusRecords.at(edited.id), 99);
    EXPECT_EQ(loaded->boardLayout, s.boardLayout); // no layout given, none written

    IncrementalSave layoutOnly = nothing;
    BoardLayout moved = s.boardLayout;
    moved.nodes[0].position = {1, 2};
    moved.viewport.reset();
    layoutOnly.boardLayout = moved;
    repo().saveIncremental(layoutOnly);
    EXPECT_EQ(repo().loadWorkspace("ws_1")->boardLayout, moved);
}

TEST_F(RepositoryTest, SaveIncrementalIntoAnEmptyDatabaseCreatesTheUnitAndYear) {
    IncrementalSave change;
    change.organization = {"org_9", "丙", "2025-02-01T00:00:00.000Z"};
    change.workspace = {"ws_9", "org_9", 2025};
    Employee e{"emp_9", "ws_9", "张三", std::nullopt, std::nullopt, true};
    change.dirtyEmployees = {e};
    repo().saveIncremental(change);
    const auto loaded = repo().loadWorkspace("ws_9");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->employees, std::vector<Employee>{e});
    EXPECT_EQ(loaded->monthlyRecords.at("emp_9"), emptyYear()); // missing entry → empty year
    EXPECT_EQ(loaded->bonusRecords.at("emp_9"), 0);
}

TEST_F(RepositoryTest, AYearTakenByAnotherWorkspaceOfTheUnitRollsTheWholeSaveBack) {
    repo().saveSnapshot(test::makeSnapshot("org_1", "甲", "ws_1", 2025, 2));
    const auto before = dump();
    WorkspaceSnapshot clash = test::makeSnapshot("org_1", "甲改", "ws_2", 2025, 2);
    EXPECT_THROW(repo().saveSnapshot(clash), std::exception);
    EXPECT_EQ(dump(), before);
}

// ---- deleting a unit -------------------------------------------------------------------

TEST_F(RepositoryTest, DeletingAUnitRemovesEverythingUnderItAndNothingElse) {
    repo().saveSnapshot(test::makeSnapshot("org_keep", "留", "ws_keep", 2025, 2));
    const auto kept = dump();
    repo().saveSnapshot(test::makeSnapshot("org_gone", "删", "ws_gone_1", 2024, 2));
    repo().saveSnapshot(test::makeSnapshot("org_gone", "删", "ws_gone_2", 2025, 3));

    EXPECT_TRUE(repo().deleteOrganization("org_gone"));
    EXPECT_EQ(dump(), kept);
    EXPECT_FALSE(repo().deleteOrganization("org_gone"));
    EXPECT_FALSE(repo().deleteOrganization("org_never"));
    EXPECT_EQ(dump(), kept);
}

// ---- next tax year ---------------------------------------------------------------------

TEST_F(RepositoryTest, NextYearIsRefusedWithoutWritingAnything) {
    const Organization lone = repo().createOrganization("无年度");
    repo().saveSnapshot(test::makeSnapshot("org_1", "甲", "ws_2024", 2024, 1));
    repo().saveSnapshot(test::makeSnapshot("org_1", "甲", "ws_2025", 2025, 1));
    const Organization unit{"org_1", "甲", "2025-01-31T08:15:30.123Z"};
    const auto before = dump();

    const struct {
        Organization unit;
        int year;
        const char* message;
    } cases[] = {
        {lone, 2025, "该单位尚无年度工作区，无法结转"},
        {unit, 2024, "仅可基于最新年度 2025 年新建下一年度"},
        {unit, 2026, "仅可基于最新年度 2025 年新建下一年度"},
    };
    for (const auto& c : cases) {
        const RolloverOutcome outcome = repo().createNextYearWithInherit(c.unit, c.year);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.message);
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(RepositoryTest, NextYearCarriesTheEmployeesStillEmployed) {
    WorkspaceSnapshot s = test::makeSnapshot("org_1", "甲", "ws_2025", 2025, 3);
    s.employees[0].leaveDate = "2025-12-31"; // left in the source year
    s.employees[1].leaveDate = "2026-03-31";
    s.employees[2].isFirstTime = true;
    // 12 × 5000 = 60000 in every month of 2025: the next year takes the 60000 deduction.
    // The annual bonus counts as wage income too, so this one had none.
    for (MonthlyRecord& month : s.monthlyRecords.at(s.employees[2].id))
        month.salary = 5000;
    s.bonusRecords[s.employees[2].id] = 0;
    repo().saveSnapshot(s);
    const Organization unit = s.organization;

    const RolloverOutcome outcome = repo().createNextYearWithInherit(unit, 2025);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.nextYear, 2026);
    EXPECT_EQ(outcome.inheritedEmployeeCount, 2);
    EXPECT_EQ(outcome.skippedEmployeeCount, 1);
    EXPECT_EQ(outcome.inheritedPayeeCount, 0);
    EXPECT_EQ(outcome.workspace.year, 2026);
    EXPECT_EQ(outcome.workspace.orgId, "org_1");

    const auto next = repo().loadWorkspace(outcome.workspace.id);
    ASSERT_TRUE(next.has_value());
    ASSERT_EQ(next->employees.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Employee& e = next->employees[i];
        const Employee& source = s.employees[i + 1];
        EXPECT_TRUE(std::regex_match(e.id, std::regex("^emp_[0-9a-f]{12}$")));
        EXPECT_EQ(e.name, source.name);
        EXPECT_EQ(e.workspaceId, outcome.workspace.id);
        EXPECT_FALSE(e.isFirstTime);
        EXPECT_EQ(next->bonusRecords.at(e.id), 0);
        // The last month with data (December here) carried into every month.
        EXPECT_EQ(next->monthlyRecords.at(e.id),
                  YearRecords(12, s.monthlyRecords.at(source.id)[11]));
    }
    EXPECT_EQ(next->employees[0].leaveDate, std::optional<std::string>("2026-03-31"));
    EXPECT_FALSE(next->employees[0].rule60k); // 8100 and more a month
    EXPECT_TRUE(next->employees[1].rule60k);
    EXPECT_EQ(next->boardLayout, s.boardLayout);
    EXPECT_TRUE(next->payees.empty());
    EXPECT_TRUE(next->payments.empty());
    EXPECT_EQ(repo().listYearsForOrg("org_1"), (std::vector<int>{2026, 2025}));
    EXPECT_EQ(*repo().loadWorkspace("ws_2025"), s); // the source year is untouched
}

// A file written before the 60000 flag existed: the version-1 tables and bookkeeping, with
// the rows the program wrote then (the same rows as now, less the one column).
TEST(SchemaUpgrade, AVersionOneFileKeepsEveryFigureAndReadsTheFlagAsOff) {
    WorkspaceSnapshot original = test::makeSnapshot("org_1", "甲公司", "ws_1", 2025, 3);
    original.employees[1].isFirstTime = true;
    original.employees[2].leaveDate = "2025-09-30";
    original.bonusRecords[original.employees[0].id] = 0.1 + 0.2;
    HostDatabase written;
    written.repo->saveSnapshot(original);

    QTemporaryDir dir;
    const std::string url(kReleaseDatabaseUrl);
    QString path;
    {
        SqlBridge v1(dir.path(), {{url, {schemaMigrations().front()}}});
        v1.load(url);
        path = v1.databasePath(url);
    }
    {
        RawConnection file(path);
        file.exec("ATTACH DATABASE '" + written.path().toStdString() +
                  "' AS now;"
                  "INSERT INTO organizations SELECT * FROM now.organizations;"
                  "INSERT INTO workspaces SELECT * FROM now.workspaces;"
                  "INSERT INTO employees SELECT id, workspace_id, name, hire_date, leave_date, "
                  "is_first_time FROM now.employees;"
                  "INSERT INTO monthly_records SELECT * FROM now.monthly_records;"
                  "INSERT INTO bonuses SELECT * FROM now.bonuses;"
                  "INSERT INTO board_layouts SELECT * FROM now.board_layouts;"
                  "DETACH DATABASE now;");
        ASSERT_EQ(file.rows("SELECT group_concat(version) FROM _quorvane_migrations"),
                  std::vector<std::string>{"1"});
    }

    auto bridge = std::make_shared<SqlBridge>(dir.path());
    auto repo = WorkspaceRepository::openHost(bridge);
    const std::optional<WorkspaceSnapshot> loaded = repo->loadWorkspace("ws_1");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, original);
    for (const Employee& e : loaded->employees)
        EXPECT_FALSE(e.rule60k) << e.id;

    // From now on the flag is kept.
    WorkspaceSnapshot flagged = *loaded;
    flagged.employees[2].rule60k = true;
    repo->saveSnapshot(flagged);
    EXPECT_EQ(*repo->loadWorkspace("ws_1"), flagged);
    RawConnection file(path);
    EXPECT_EQ(file.rows("SELECT group_concat(version) FROM _quorvane_migrations"),
              std::vector<std::string>{"1,2,3,4"});
}

// A file of the version before identities: every employee reads with the defaults (no
// number, 居民身份证, 中国, 雇员), and what is entered afterwards is kept in the new columns.
TEST(SchemaUpgrade, AVersionTwoFileOpensWithoutIdentitiesAndKeepsThemFromThenOn) {
    QTemporaryDir dir;
    const std::string url(kReleaseDatabaseUrl);
    QString path;
    {
        SqlBridge v2(dir.path(), {{url, {schemaMigrations()[0], schemaMigrations()[1]}}});
        v2.load(url);
        path = v2.databasePath(url);
    }
    {
        RawConnection file(path);
        file.exec(
            "INSERT INTO organizations VALUES ('org_1', '甲公司', '2025-01-31T08:15:30.123Z');"
            "INSERT INTO workspaces VALUES ('ws_1', 'org_1', 2025);"
            "INSERT INTO employees VALUES ('e1', 'ws_1', '张三', '2025-01-01', NULL, 0, 1);"
            "INSERT INTO employees VALUES ('e2', 'ws_1', '李四', '2025-03-01', NULL, 1, 0);"
            "INSERT INTO monthly_records (id, employee_id, month, salary) "
            "VALUES ('e1_m1', 'e1', 1, 9000);");
        ASSERT_EQ(file.rows("SELECT group_concat(version) FROM _quorvane_migrations"),
                  std::vector<std::string>{"1,2"});
    }

    auto bridge = std::make_shared<SqlBridge>(dir.path());
    auto repo = WorkspaceRepository::openHost(bridge);
    std::optional<WorkspaceSnapshot> loaded = repo->loadWorkspace("ws_1");
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->employees.size(), 2u);
    for (const Employee& e : loaded->employees)
        EXPECT_TRUE(isDefaultIdentity(e.identity)) << e.id;
    EXPECT_TRUE(loaded->employees[0].rule60k);
    EXPECT_TRUE(loaded->employees[1].isFirstTime);
    EXPECT_EQ(loaded->monthlyRecords.at("e1")[0].salary, 9000);

    WorkspaceSnapshot identified = *loaded;
    EmployeeIdentity& zhang = identified.employees[0].identity;
    zhang.employeeNumber = "A001";
    zhang.documentNumber = "11010519491231002X";
    zhang.gender = "女";
    zhang.birthDate = "1949-12-31";
    zhang.mobile = "13800000000";
    EmployeeIdentity& li = identified.employees[1].identity;
    li.documentType = "外国护照";
    li.documentNumber = "E1234567";
    li.nationality = "美国";
    li.gender = "男";
    li.birthDate = "1962-03-07";
    li.employmentType = "其他";
    repo->saveSnapshot(identified);
    EXPECT_EQ(*repo->loadWorkspace("ws_1"), identified);

    RawConnection file(path);
    EXPECT_EQ(file.rows("SELECT group_concat(version) FROM _quorvane_migrations"),
              std::vector<std::string>{"1,2,3,4"});
    EXPECT_EQ(file.rows("SELECT employee_number, document_type, document_number, nationality, "
                        "gender, birth_date, mobile, employment_type FROM employees ORDER BY id"),
              (std::vector<std::string>{
                  "A001|居民身份证|11010519491231002X|中国|女|1949-12-31|13800000000|雇员",
                  "NULL|外国护照|E1234567|美国|男|1962-03-07|NULL|其他"}));
}

// A month paid after leaving keeps its mark in the file: an optional key at the end of its
// detail_json, which older versions pass over; unmarked months keep the form they had.
TEST_F(RepositoryTest, TheMarkOfBackPayIsAnOptionalKeyOfTheStoredMonth) {
    WorkspaceSnapshot s = test::makeSnapshot("org_1", "甲", "ws_1", 2025, 1);
    const std::string id = s.employees[0].id;
    s.employees[0].leaveDate = "2025-06-30";
    s.monthlyRecords.at(id)[6].paidAfterLeaving = true;
    repo().saveSnapshot(s);
    EXPECT_EQ(*repo().loadWorkspace("ws_1"), s);

    const std::vector<std::string> july =
        raw.rows("SELECT detail_json FROM monthly_records WHERE month = 7");
    ASSERT_EQ(july.size(), 1u);
    EXPECT_TRUE(july[0].ends_with(R"(,"paidAfterLeaving":true})")) << july[0];
    EXPECT_EQ(raw.rows("SELECT count(*) FROM monthly_records WHERE detail_json LIKE "
                       "'%paidAfterLeaving%'"),
              std::vector<std::string>{"1"});

    // Written in another layout (another key order), the general reader still finds it.
    raw.exec("UPDATE monthly_records SET detail_json = '{\"paidAfterLeaving\":true,\"salary\":5,"
             "\"social\":{}}' WHERE month = 8");
    const auto loaded = repo().loadWorkspace("ws_1");
    EXPECT_TRUE(loaded->monthlyRecords.at(id)[7].paidAfterLeaving);
    EXPECT_EQ(loaded->monthlyRecords.at(id)[7].salary, 5);
}

} // namespace
} // namespace qv
