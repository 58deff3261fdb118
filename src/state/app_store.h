#pragma once

#include "domain/board_layout.h"
#include "domain/bonus.h"
#include "domain/cancellation.h"
#include "domain/dates.h"
#include "domain/monthly_record.h"
#include "domain/payees.h"
#include "domain/schedule_cache.h"
#include "domain/workspace.h"
#include "persistence/settings_store.h" // SettingsError
#include "state/undo_history.h"

#include <QFlags>
#include <QFuture>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv {

class AsyncRepository;
class DirtyTracker;
class SalaryImport;
struct SalaryImportEntry;
class SavePipeline;

// A hire or leave date the user proposed and has not yet confirmed.
struct PendingConfirm {
    std::string employeeId;
    DateKind type = DateKind::Hire;
    // Month of the proposed date (1 when the text does not read as a date).
    int targetMonth = 1;
    // The date text exactly as proposed.
    std::string proposedDate;
    bool operator==(const PendingConfirm&) const = default;
};

// The store's whole state. It is never edited in place: every action builds a new one that
// shares all unchanged parts with the previous state, so a pointer or map taken from it
// stays valid and unchanged (a save capture relies on that).
struct AppState {
    std::optional<Organization> organization;
    std::optional<Workspace> workspace;
    EmployeeMap employees; // roster order
    // An employee without an entry counts as an empty year.
    MonthlyRecordsMap monthlyRecords;
    // An employee without an entry has no bonus (0).
    BonusMap bonusRecords;
    // The people paid besides the payroll and their payments; never null.
    std::shared_ptr<const PayeeBook> payees = std::make_shared<const PayeeBook>();
    std::shared_ptr<const BoardLayout> boardLayout;
    std::optional<std::string> selectedEmployeeId;
    std::optional<PendingConfirm> pendingConfirm;
    // Shown by the salary entry and insights panels after a confirmed date change.
    std::optional<std::string> statusBanner;
    std::shared_ptr<AsyncRepository> repo;
    // False until a workspace or the empty state has been installed (loading screen).
    bool hydrated = false;
    // Wording of the last failed save; cleared by the next successful one.
    std::optional<std::string> lastPersistError;
    // Rises with every change of employee data and never repeats: a cheap "data changed".
    std::int64_t dataEpoch = 0;
};

// What an installed state changed; `AppStore::changed` carries the union of these.
enum class StoreChange : unsigned {
    Workspace = 1u << 0,    // the open unit or year (installation, empty state)
    Roster = 1u << 1,       // the employee map (added, removed, renamed, dates, first-time)
    Data = 1u << 2,         // any employee data: roster, months, bonuses (dataEpoch moved)
    Selection = 1u << 3,    // the selected employee
    Pending = 1u << 4,      // the hire or leave date waiting for confirmation
    Banner = 1u << 5,       // the status banner
    BoardLayout = 1u << 6,  // the board's cards or view
    PersistError = 1u << 7, // the last save error
    Hydrated = 1u << 8,     // loading screen over or back
    Repo = 1u << 9,         // the repository
    History = 1u << 10,     // what undo and redo would do
    Payees = 1u << 11,      // the payees or their payments (added, edited, removed, imported)
};
Q_DECLARE_FLAGS(StoreChanges, StoreChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(StoreChanges)

// One employee as the panels show it. The store never edits in place, so equal pointers
// mean equal contents: comparing two views tells a panel whether it must redraw.
struct EmployeeView {
    std::string id;                            // empty when there is no such employee
    std::shared_ptr<const Employee> employee;  // null when there is no such employee
    std::shared_ptr<const YearRecords> months; // null: an empty year
    SharedSchedule schedule;                   // null when there is no such employee
    double bonus = 0;
    int taxYear = 0;
    explicit operator bool() const noexcept { return employee != nullptr; }
    bool operator==(const EmployeeView&) const = default;
};
// The changes after which an EmployeeView may differ; panels showing one skip the rest.
inline constexpr StoreChanges kEmployeeViewChanges{StoreChange::Workspace, StoreChange::Roster,
                                                   StoreChange::Data, StoreChange::Selection};

// An amount as an entry field hands it over: a number, the text as typed, or nothing.
class AmountValue {
public:
    AmountValue(double value) : m_value(value) {}
    AmountValue(std::optional<double> value) {
        if (value)
            m_value = *value;
    }
    AmountValue(std::nullopt_t) {}
    AmountValue(std::string text) : m_value(std::move(text)) {}
    AmountValue(std::string_view text) : m_value(std::string(text)) {}
    AmountValue(const QString& text) : m_value(text.toStdString()) {}
    template <std::size_t N> AmountValue(const char (&text)[N]) : m_value(std::string(text)) {}

    // Amount rule: a number or numeric text gives its value, anything else 0; at least 0.
    double amount() const;
    // Optional amount rule (payslip tax): nothing, or anything that is not a finite number,
    // gives none; otherwise the value raised to at least 0.
    std::optional<double> optionalAmount() const;

private:
    std::variant<std::monostate, double, std::string> m_value;
};

// What adding a payee or a payment did: the new id, or the refusal the user reads (and
// nothing changed).
struct PayeeEditOutcome {
    std::string id;
    std::string fault;
    explicit operator bool() const noexcept { return fault.empty(); }
    bool operator==(const PayeeEditOutcome&) const = default;
};

// What an import of payments did: every payee and payment it added (ids in the order given),
// or the refusal naming the first faulty entry (and nothing changed).
struct PaymentImportOutcome {
    std::vector<std::string> payeeIds;
    std::vector<std::string> paymentIds;
    std::string fault;
    explicit operator bool() const noexcept { return fault.empty(); }
    bool operator==(const PaymentImportOutcome&) const = default;
};

struct SalaryImportOptions {
    // Names without a matching employee create one (hired on 1 January of the open year).
    bool createMissing = true;
    // The employee created is hired on the first day of the first month the file gives an
    // income for (本期收入 above 0) instead: someone who first appears in March's sheet is
    // then not given January and February's basic deduction. 1 January without one.
    bool hireAtFirstIncome = false;
};

// The hire date an import gives an employee it creates: 1 January of the year, or with
// atFirstIncome the first day of the first month the entry gives 本期收入 above 0.
std::string importedHireDate(int year, const SalaryImportEntry& entry, bool atFirstIncome);

struct CreatedEmployee {
    std::string id;
    std::string name;
    std::string hireDate;
    bool operator==(const CreatedEmployee&) const = default;
};

struct SalaryImportOutcome {
    int updated = 0;       // names matched to existing employees
    int created = 0;       // employees created
    int monthsWritten = 0; // month entries applied
    std::vector<std::string> skippedNames;
    // Names that more than one employee of the unit carries: nothing of theirs is taken,
    // as the import cannot tell whose rows they are.
    std::vector<std::string> namesakes;
    std::vector<CreatedEmployee> createdEmployees; // in file order
    // Rows not taken because their 工号 belongs to an employee with another 证件号码: a
    // message each, naming the name and the number.
    std::vector<std::string> identityConflicts{};
    bool operator==(const SalaryImportOutcome&) const = default;
};

// The positions of `employees` in name order, what a store installing them takes as the
// order of its roster: computed on the thread that read them, not the one that shows them.
std::vector<std::size_t> rosterNameOrder(const std::vector<Employee>& employees);

// The application store: the one in-memory state of the open workspace, every user action,
// the computed views shared by several panels, and the entry points of saving. Lives on the
// interface thread; actions are synchronous, never fail and never block (saving runs in the
// background, see SavePipeline). Out-of-range input (unknown ids, months outside 1–12,
// unreadable amounts) makes an action do nothing or reads as 0, as each action says.
//
// Panels read the state through the getters and refresh on `changed`, whose flags say what
// really changed; an action that changes nothing sends nothing.
class AppStore : public QObject {
    Q_OBJECT
public:
    // `settings` keeps the user's default board and may be null (built-in defaults then,
    // and saving a default fails). The initial board layout is read from it here, once.
    explicit AppStore(std::shared_ptr<SettingsStore> settings, QObject* parent = nullptr);
    ~AppStore() override;

    // ---- State -------------------------------------------------------------------------
    const AppState& state() const noexcept { return m_state; }
    const std::optional<Organization>& organization() const noexcept {
        return m_state.organization;
    }
    const std::optional<Workspace>& workspace() const noexcept { return m_state.workspace; }
    const EmployeeMap& employees() const noexcept { return m_state.employees; }
    const MonthlyRecordsMap& monthlyRecords() const noexcept { return m_state.monthlyRecords; }
    const BonusMap& bonusRecords() const noexcept { return m_state.bonusRecords; }
    const BoardLayout& boardLayout() const noexcept { return *m_state.boardLayout; }
    const std::optional<std::string>& selectedEmployeeId() const noexcept {
        return m_state.selectedEmployeeId;
    }
    const std::optional<PendingConfirm>& pendingConfirm() const noexcept {
        return m_state.pendingConfirm;
    }
    const std::optional<std::string>& statusBanner() const noexcept { return m_state.statusBanner; }
    const std::shared_ptr<AsyncRepository>& repo() const noexcept { return m_state.repo; }
    bool hydrated() const noexcept { return m_state.hydrated; }
    const std::optional<std::string>& lastPersistError() const noexcept {
        return m_state.lastPersistError;
    }
    std::int64_t dataEpoch() const noexcept { return m_state.dataEpoch; }

    // Conveniences over the maps.
    const Employee* employee(const std::string& id) const;
    const Employee* selectedEmployee() const;
    // The employee's twelve months as stored, or an empty year.
    const YearRecords& monthRecordsOf(const std::string& id) const;
    double bonusOf(const std::string& id) const;
    // The open workspace's year, or the current calendar year when none is open.
    int taxYear() const;

    SettingsStore* settings() const noexcept { return m_settings.get(); }
    // The long imports, exports and reports running now; quitting cancels them all.
    CancelRegistry& longJobs() noexcept { return m_longJobs; }
    SavePipeline& savePipeline() noexcept { return *m_pipeline; }
    const DirtyTracker& dirtyTracker() const;
    // The cache's counters are diagnostics (benchmarks and tests reset and read them).
    ScheduleCache& scheduleCache() const noexcept { return m_cache; }
    // Tests pin the calendar year used when no workspace is open.
    void setCurrentYearSource(std::function<int()> currentYear);

    // ---- Workspace installation --------------------------------------------------------
    void setRepo(std::shared_ptr<AsyncRepository> repository);
    // Installs a loaded workspace as a whole: marks and cached schedules of the previous
    // one are dropped (edits made since the caller's last flush are still written, while
    // the previous workspace exists), the first employee is selected, a pending
    // confirmation is dropped; the banner and the last save error stay. A layout without
    // nodes takes the default layout's; missing panel cards are appended and then, with a
    // repository, the completed layout is saved at once.
    // Schedules precomputed from the same snapshot (precomputeSchedules) are taken as they
    // are, so installing a large workspace computes none on this thread.
    // Likewise `nameOrder`, the positions of the snapshot's employees in name order
    // (orderByName of their names), becomes the order nameOrderFor gives for the installed
    // roster.
    void hydrateFromSnapshot(WorkspaceSnapshot snapshot, PrecomputedSchedules schedules = {},
                             std::vector<std::size_t> nameOrder = {});
    // The same, for every later switch of year or unit (the caller flushes first).
    void switchWorkspaceSnapshot(WorkspaceSnapshot snapshot, PrecomputedSchedules schedules = {},
                                 std::vector<std::size_t> nameOrder = {});
    // The positions of `employees` in name order, as orderByName of their names gives it,
    // when that order was computed before the install and `employees` is still the very
    // roster installed; null otherwise (the caller orders the names itself).
    const std::vector<std::size_t>* nameOrderFor(const EmployeeMap& employees) const;
    // No unit open: empty maps, default layout, no banner and no save error.
    void enterEmptyState();
    // The unit was renamed in the database: the open one takes the name, so that its next
    // save does not write the old one back.
    void renameOrganization(const std::string& orgId, const std::string& name);

    // ---- Employees ---------------------------------------------------------------------
    // New employee (name, or "新员工" when empty) hired on 1 January of the open year,
    // appended and selected. Returns its id, or an empty text when no year is open or
    // checkEmployeeName refuses the name.
    std::string addEmployee(const std::string& name);
    // Removes the employee with its months and bonus; a removed selection moves to the
    // first remaining employee (or none).
    void removeEmployee(const std::string& id);
    // An id that is not in the roster is ignored; none clears the selection.
    void selectEmployee(const std::optional<std::string>& id);
    void setIsFirstTime(const std::string& id, bool isFirstTime);
    // "6万元减除" for the open year; the flag it already has is no edit, and ticking it for
    // someone hired after 1 January of the year does nothing (rule60kOffered).
    void setRule60k(const std::string& id, bool rule60k);
    void setBonus(const std::string& id, const AmountValue& amount);
    // Who the employee is to the withholding client (checkIdentity cleans it). Returns the
    // refusal the user reads (a faulty entry, or a 证件号码 or 工号 another employee of the
    // year already has) and changes nothing then; empty when kept. The identity it already
    // has is no edit.
    std::string setEmployeeIdentity(const std::string& id, const EmployeeIdentity& identity);

    // ---- Payees and their payments -------------------------------------------------------
    // Each action is one undo step and sends StoreChange::Payees; one that is refused
    // returns the reason in Chinese and changes nothing. Without an open year every action
    // is refused ("请先打开单位与年度").
    const PayeeBook& payeeBook() const noexcept { return *m_state.payees; }
    const std::vector<Payee>& payees() const noexcept { return m_state.payees->payees; }
    const std::vector<PayeePayment>& payments() const noexcept { return m_state.payees->payments; }
    const Payee* payee(const std::string& id) const;
    const PayeePayment* payment(const std::string& id) const;
    // computePaymentResults of the open year, once per change: one result per payment in
    // the order of payments(). Never null.
    std::shared_ptr<const std::vector<PaymentResult>> paymentResults() const;
    // nonWageTotals of the open year, from the same results.
    NonWageTotals nonWageMonthTotals() const;

    // A new payee (checkPayee cleans it; its id and workspace are the store's). Refused
    // when checkPayee finds a fault or another payee has the same 证件号码 or 工号.
    PayeeEditOutcome addPayee(const Payee& payee);
    // The payee with payee.id takes the fields given (the workspace stays). Same refusals;
    // an unknown id is refused ("未找到该收款人"); the payee it already is is no edit.
    std::string updatePayee(const Payee& payee);
    // Removes the payee together with its payments, one step: undo brings back both in
    // their places. An unknown id does nothing.
    void removePayee(const std::string& id);
    // A new payment of an existing payee (its id is the store's), appended. Refused when
    // paymentFault finds a fault in the open year or the payee is unknown.
    PayeeEditOutcome addPayment(const PayeePayment& payment);
    // The payment with payment.id takes the fields given, in its place. Same refusals.
    std::string updatePayment(const PayeePayment& payment);
    void removePayment(const std::string& id);
    // Adds the new payees and then the payments, one step. A payment names an existing
    // payee or one of newPayees by the id the caller gave it there (any text unique among
    // them); the store gives every new payee and payment its own id. The whole import is
    // refused when any entry is ("第 3 笔支付：支付日期无效：…", "第 2 名收款人：…").
    PaymentImportOutcome importPayments(const std::vector<Payee>& newPayees,
                                        const std::vector<PayeePayment>& payments);

    // ---- Monthly data (month 1–12; anything else does nothing) --------------------------
    // Sets one amount field of the month (amount rule). Every named action below is this.
    void updateMonthAmount(const std::string& id, int month, const AmountField& field,
                           const AmountValue& value);
    // The same for the field with `key` in `group`; a key outside the group does nothing.
    void updateMonthAmount(const std::string& id, int month, AmountGroup group,
                           std::string_view key, const AmountValue& value);
    void updateMonthSalary(const std::string& id, int month, const AmountValue& value);
    void updateMonthFreeIncome(const std::string& id, int month, const AmountValue& value);
    // key: pension, medical, unemployment, housingFund.
    void updateMonthSocial(const std::string& id, int month, std::string_view key,
                           const AmountValue& value);
    // key: one of the seven special additional deductions (childEducation, …).
    void updateMonthSpecialAddl(const std::string& id, int month, std::string_view key,
                                const AmountValue& value);
    // key: one of the six other deductions (enterpriseAnnuity, …).
    void updateMonthOther(const std::string& id, int month, std::string_view key,
                          const AmountValue& value);
    void updateMonthDonation(const std::string& id, int month, const AmountValue& value);
    void updateMonthTaxReduction(const std::string& id, int month, const AmountValue& value);
    void updateMonthTreatyReduction(const std::string& id, int month, const AmountValue& value);
    // The payslip tax; none (or anything unreadable) clears it. Does not touch the cached
    // schedule, which does not depend on it.
    void updateMonthPayrollTaxWithheld(const std::string& id, int month, const AmountValue& value);
    // Writes each listed month's computed tax due into its payslip field. Months are read
    // as numbers: whole 1–12 only, repeats dropped. A month without salary and without tax
    // due is skipped. Returns the number of months written.
    int fillPayrollTaxWithheldFromDue(const std::string& id, const std::vector<double>& months);
    int fillPayrollTaxWithheldFromDue(const std::string& id, const std::vector<int>& months);
    // Marks a month after the leave month of the open year as paid after leaving (离职后补发),
    // or takes the mark away. Marking a month that is not after the leave month does nothing;
    // taking a mark away always works.
    void setMonthPaidAfterLeaving(const std::string& id, int month, bool paid);
    // Months after `month` (1–11) become copies of it, each keeping its own payslip tax and
    // its own mark of back pay.
    void copyMonthToFollowing(const std::string& id, int month);
    // Names of the import that no employee of the open roster carries: the employees
    // applySalaryImport would create.
    std::size_t employeesAnImportWouldCreate(const SalaryImport& salaryImport) const;
    // Lays an imported salary file over the roster (matched by name, the first employee of
    // a name wins). Without an open year nothing happens and all counts are 0.
    SalaryImportOutcome applySalaryImport(const SalaryImport& salaryImport,
                                          SalaryImportOptions options = {});

    // The hire dates of employees an import just created, in one undoable step and without
    // the confirmation a hand edit asks for: they hold only what that import gave them.
    // Unknown ids are passed over.
    void redateImportedEmployees(const std::vector<std::pair<std::string, std::string>>& hireDates);

    // ---- Hire and leave dates (propose, then confirm or cancel) -------------------------
    void setHireDate(const std::string& id, const std::string& date);
    // An empty date clears the leave date at once, without confirmation.
    void setLeaveDate(const std::string& id, const std::string& date);
    // Months cleared by the earlier leave date stay cleared.
    void clearLeaveDate(const std::string& id);
    void cancelPendingAction();
    // Applies the pending date: clears the months it takes out of employment, stores the
    // date and sets the banner that says what happened.
    void confirmPendingAction();
    // The months (1–12, ascending) that confirming this change would empty, payslip tax
    // included; what confirmPendingAction clears and what the confirmation dialog names.
    std::vector<int> monthsClearedBy(const PendingConfirm& pending) const;
    // The months a leave date would otherwise clear that it keeps because they are marked as
    // paid after leaving (ascending); none for a hire date.
    std::vector<int> monthsKeptBy(const PendingConfirm& pending) const;

    // ---- Board -------------------------------------------------------------------------
    void updateBoardNodes(std::vector<BoardNode> nodes);
    void updateBoardViewport(const BoardViewport& viewport);
    // The user's saved default (or the built-in one), saved at once.
    void resetBoardLayout();
    // Stores the current layout as the user's default. Throws SettingsError when the
    // settings file cannot be written; the caller words it.
    void saveCurrentLayoutAsDefault();

    // ---- Undo and redo -----------------------------------------------------------------
    // Every action that changes employee data is one step (a whole import too); moving the
    // board is not. The history belongs to the open workspace: installing another one, or
    // the empty state, clears it.
    bool canUndo() const noexcept { return m_history.nextUndo() != nullptr; }
    bool canRedo() const noexcept { return m_history.nextRedo() != nullptr; }
    // What undo (redo) would take back (do again), e.g. "修改 张三 3 月 本期收入"; empty
    // when there is nothing.
    std::string undoLabel() const;
    std::string redoLabel() const;
    // Reinstalls the employee data as it was before the latest step and marks exactly the
    // employees it touched, so that the ordinary save writes them. Returns the step's
    // label; none when there was nothing to undo. A pending date confirmation is dropped.
    std::optional<std::string> undo();
    // The same towards the data after the step last undone.
    std::optional<std::string> redo();
    const UndoHistory& history() const noexcept { return m_history; }

    // ---- Computed views ----------------------------------------------------------------
    // The employee's twelve-month schedule, computed at most once per revision and tax
    // year; an empty schedule for an id that is not in the roster. Never null.
    SharedSchedule getEmployeeCalc(const std::string& id) const;
    // The employee with its months, schedule and bonus; an empty view for an unknown id.
    EmployeeView employeeView(const std::string& id) const;
    // employeeView of the selection; an empty view when nothing is selected.
    EmployeeView selectedView() const;
    // Separate against merged taxation of the employee's bonus; none for an unknown id.
    std::optional<BonusComparison> getBonusCompare(const std::string& id) const;

    // ---- Saving ------------------------------------------------------------------------
    // Queues one save (with a repository, unit and year open) and completes when it ran;
    // fails with the write's exception, whose wording is also in lastPersistError.
    QFuture<void> persistNow();
    // Cancels the debounce timers and saves everything marked so far.
    QFuture<void> flushPersist();
    // While held nothing is written and save requests fail at once (a restore is replacing
    // the data underneath).
    void holdSaves(bool held);
    // Drops every unsaved mark of the open workspace without writing it: the data it belongs
    // to has just been replaced as a whole.
    void discardUnsavedEdits();
    // Number of employees with edits not yet written (removals included).
    int unsavedEmployeeCount() const;
    // The payees or payments have edits not yet written.
    bool hasUnsavedPayees() const;

Q_SIGNALS:
    // After every change of the state, with what it touched; never with no flag set.
    void changed(qv::StoreChanges what);

private:
    class SaveSourceAdapter;
    class UndoScope;

    EmployeeData employeeData() const;
    // Installs `target` as the employee data, marking every employee whose data differs.
    void reinstallData(const EmployeeData& target);
    void clearHistory();
    std::string nameOf(const std::string& id) const;

    // Replaces the state and tells subscribers what changed; an identical state tells nobody.
    void install(AppState next);
    void installWorkspace(WorkspaceSnapshot snapshot, PrecomputedSchedules schedules,
                          std::vector<std::size_t> nameOrder);
    void setPersistError(std::optional<std::string> text);

    // Marks an edit of the employee's schedule inputs and drops its cached schedule;
    // returns the new data epoch.
    std::int64_t markEdited(const std::string& id);
    // Marks a payslip-tax-only edit; the cached schedule stays. Returns the new data epoch.
    std::int64_t markPersistOnly(const std::string& id);

    // Common steps of the month-editing actions.
    template <class SetField>
    void editMonth(const std::string& id, int month, bool persistOnly, SetField&& setField);
    void installMonths(AppState& next, const std::string& id, YearRecords months);
    // Installs the changed payee book as the step labelled `label` and schedules its save.
    void installPayees(std::string label, PayeeBook book);
    std::string payeeClash(const Payee& candidate, const std::vector<Payee>& others) const;
    void replaceEmployee(const std::string& id, const std::function<void(Employee&)>& change);

    std::shared_ptr<SettingsStore> m_settings;
    CancelRegistry m_longJobs;
    std::function<int()> m_currentYear;
    AppState m_state;
    mutable ScheduleCache m_cache;
    // The installed roster and its name order, computed where the workspace was read; any
    // change of the roster makes another map, for which the order is not given out.
    EmployeeMap m_orderedRoster;
    std::vector<std::size_t> m_rosterNameOrder;
    // paymentResults for the book and year they were computed from.
    struct PaymentResultsCache {
        std::shared_ptr<const PayeeBook> book;
        int taxYear = 0;
        std::shared_ptr<const std::vector<PaymentResult>> results;
    };
    mutable PaymentResultsCache m_paymentResults;
    std::unique_ptr<SaveSourceAdapter> m_saveSource;
    std::unique_ptr<SavePipeline> m_pipeline;
    UndoHistory m_history;
    // The step of the action under way: recorded at its first change of employee data.
    struct OpenStep {
        std::string label;
        EmployeeData before;
        bool typing = false;
        bool recorded = false;
    };
    std::optional<OpenStep> m_openStep;
    // Nesting of actions: only the outermost one opens a step.
    int m_actionDepth = 0;
    // The history moved outside an action (undo, redo, clearing): the next install says so.
    bool m_historyMoved = false;
    // The newest step is a field being typed: the same field typed on joins it.
    bool m_typingContinues = false;
};

} // namespace qv
