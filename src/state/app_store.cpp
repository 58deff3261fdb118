#include "state/app_store.h"

#include "domain/employee_name.h"
#include "domain/money.h"
#include "domain/rollover.h"
#include "exchange/name_order.h"
#include "exchange/salary_csv.h"
#include "persistence/save_pipeline.h"
#include "persistence/sql_client.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qv {

namespace {

// The month amount field with this key in this group, or none.
const AmountField* findAmountField(AmountGroup group, std::string_view key) {
    for (const AmountField& field : allAmountFieldsInListOrder())
        if (field.group == group && field.key == key)
            return &field;
    return nullptr;
}

const YearRecords& sharedEmptyYear() {
    static const YearRecords year = emptyYear();
    return year;
}

const std::shared_ptr<const PayeeBook>& emptyPayeeBook() {
    static const auto book = std::make_shared<const PayeeBook>();
    return book;
}

// "张三 2026-03-05 劳务报酬所得": a payment as an undo label names it.
std::string paymentLabel(const std::string& payeeName, const PayeePayment& payment) {
    return payeeName + " " + payment.date + " " +
           std::string(nonWageCategoryLabel(payment.category));
}

SharedSchedule emptySchedule() {
    static const SharedSchedule schedule = std::make_shared<const Schedule>();
    return schedule;
}

// A working copy of an employee's months with exactly twelve entries: a short stored list
// is padded with empty months instead of being dropped.
YearRecords twelveMonths(const YearRecords& stored) {
    YearRecords months = stored;
    months.resize(kMonthsPerYear);
    return months;
}

std::string replaceAll(std::string text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

std::string fillBanner(std::string_view pattern, int year, const std::string& month) {
    return replaceAll(replaceAll(std::string(pattern), "{year}", std::to_string(year)), "{month}",
                      month);
}

// What the salary entry and insights panels say after a confirmed date change.
std::optional<std::string> bannerFor(DateKind kind, const std::string& proposedDate, int year,
                                     const std::vector<int>& cleared,
                                     const EmploymentPeriod& period) {
    const std::optional<DateParts> date = parseDateText(proposedDate);
    if (kind == DateKind::Leave) {
        if (!cleared.empty()) {
            const int month = period.leaveMonth ? *period.leaveMonth : monthOfDate(proposedDate);
            return fillBanner(
                "该员工按 {year} 年口径于 {month} 月离职，后续月份工资与扣除已自动清零"
                "（年终奖仍可录入）。",
                year, std::to_string(month));
        }
        if (date && date->year > year)
            return fillBanner(
                "该员工离职日在 {year} 年之后，本工作年度月度数据未清零（年终奖仍可录入）。", year,
                {});
        // Leaving in December of the open year: nothing follows to clear.
        if (date && date->year == year)
            return fillBanner("该员工按 {year} 年口径于 {month} 月离职，本工作年度月度数据未清零"
                              "（年终奖仍可录入）。",
                              year, std::to_string(date->month));
        return std::nullopt;
    }
    if (!cleared.empty()) {
        const std::string month =
            period.hireMonth >= 13 ? std::string("—") : std::to_string(period.hireMonth);
        return fillBanner(
            "该员工按 {year} 年口径于 {month} 月入职，对应之前月份已自动处理为无收入。", year,
            month);
    }
    if (date && date->year < year)
        return fillBanner("该员工入职日早于 {year} 年，本工作年度月度数据未清零。", year, {});
    // Hired in January of the open year: no earlier month to clear.
    if (date && date->year == year)
        return fillBanner("该员工按 {year} 年口径于 {month} 月入职，本工作年度月度数据未清零。",
                          year, std::to_string(date->month));
    return std::nullopt;
}

// "7、9 月" of the months kept: the clerk hears that the back pay stays.
std::string keptMonthsText(const std::vector<int>& months) {
    std::string list;
    for (int m : months)
        list += (list.empty() ? "" : "、") + std::to_string(m);
    return "已标记离职后补发的 " + list + " 月保留。";
}

} // namespace

// Records one step for the outermost action it spans, when that action changed employee
// data; nested actions (an empty leave date clearing the date) add nothing of their own.
// Opens one step for the outermost action it spans; install() records it when the action
// changes employee data, so that the same `changed` tells of the data and of the step.
// Nested actions (an empty leave date clearing the date) add nothing of their own.
class AppStore::UndoScope {
public:
    // `typing`: a change of one field, made keystroke by keystroke; changes of the same field
    // in a row are one step.
    UndoScope(AppStore& store, std::string label, bool typing = false)
        : m_store(store), m_outer(store.m_actionDepth++ == 0) {
        if (m_outer)
            m_store.m_openStep = OpenStep{std::move(label), store.employeeData(), typing, false};
    }
    ~UndoScope() {
        if (--m_store.m_actionDepth == 0)
            m_store.m_openStep.reset();
    }
    UndoScope(const UndoScope&) = delete;
    UndoScope& operator=(const UndoScope&) = delete;

    // For actions whose label depends on what they did; before they install it.
    void setLabel(std::string label) {
        if (m_outer && m_store.m_openStep)
            m_store.m_openStep->label = std::move(label);
    }

private:
    AppStore& m_store;
    bool m_outer;
};

// ---------------------------------------------------------------------------------------
// AmountValue

double AmountValue::amount() const {
    if (const auto* number = std::get_if<double>(&m_value))
        return std::isfinite(*number) ? std::max(0.0, *number) : 0.0;
    if (const auto* text = std::get_if<std::string>(&m_value)) {
        const Json value = *text;
        return std::max(0.0, readNumber(&value));
    }
    return 0.0;
}

std::optional<double> AmountValue::optionalAmount() const {
    if (const auto* number = std::get_if<double>(&m_value)) {
        if (!std::isfinite(*number))
            return std::nullopt;
        return std::max(0.0, *number);
    }
    if (const auto* text = std::get_if<std::string>(&m_value)) {
        const Json value = *text;
        return readOptionalAmount(&value);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// The store as the save pipeline sees it

class AppStore::SaveSourceAdapter final : public SaveSource {
public:
    explicit SaveSourceAdapter(AppStore& store) : m_store(store) {}

    const Organization* currentOrganization() const override {
        const auto& organization = m_store.m_state.organization;
        return organization ? &*organization : nullptr;
    }
    const Workspace* currentWorkspace() const override {
        const auto& workspace = m_store.m_state.workspace;
        return workspace ? &*workspace : nullptr;
    }
    const Employee* employeeForSave(const std::string& id) const override {
        return m_store.employee(id);
    }
    const YearRecords* monthlyRecordsForSave(const std::string& id) const override {
        const auto* records = m_store.m_state.monthlyRecords.find(id);
        return records != nullptr ? records->get() : nullptr;
    }
    std::optional<double> bonusForSave(const std::string& id) const override {
        const double* bonus = m_store.m_state.bonusRecords.find(id);
        return bonus != nullptr ? std::optional<double>(*bonus) : std::nullopt;
    }
    const BoardLayout& boardLayoutForSave() const override { return m_store.boardLayout(); }
    std::shared_ptr<const PayeeBook> payeesForSave() const override {
        return m_store.m_state.payees;
    }
    std::vector<std::string> rosterOrderForSave() const override {
        std::vector<std::string> ids;
        ids.reserve(m_store.m_state.employees.size());
        for (const auto& entry : m_store.m_state.employees)
            ids.push_back(entry.key);
        return ids;
    }
    std::shared_ptr<AsyncRepository> repositoryForSave() const override {
        return m_store.m_state.repo;
    }
    bool hasPersistError() const override { return m_store.m_state.lastPersistError.has_value(); }
    void setPersistError(std::optional<std::string> text) override {
        m_store.setPersistError(std::move(text));
    }

private:
    AppStore& m_store;
};

// ---------------------------------------------------------------------------------------
// Construction and state access

AppStore::AppStore(std::shared_ptr<SettingsStore> settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)),
      m_currentYear([] { return QDate::currentDate().year(); }),
      m_saveSource(std::make_unique<SaveSourceAdapter>(*this)),
      m_pipeline(std::make_unique<SavePipeline>(*m_saveSource)) {
    m_state.boardLayout = std::make_shared<const BoardLayout>(loadDefaultLayout(m_settings.get()));
}

AppStore::~AppStore() = default;

const Employee* AppStore::employee(const std::string& id) const {
    const auto* employee = m_state.employees.find(id);
    return employee != nullptr ? employee->get() : nullptr;
}

const Employee* AppStore::selectedEmployee() const {
    return m_state.selectedEmployeeId ? employee(*m_state.selectedEmployeeId) : nullptr;
}

const YearRecords& AppStore::monthRecordsOf(const std::string& id) const {
    const auto* records = m_state.monthlyRecords.find(id);
    return records != nullptr && *records ? **records : sharedEmptyYear();
}

double AppStore::bonusOf(const std::string& id) const {
    const double* bonus = m_state.bonusRecords.find(id);
    return bonus != nullptr ? *bonus : 0.0;
}

int AppStore::taxYear() const {
    return m_state.workspace ? m_state.workspace->year : m_currentYear();
}

const DirtyTracker& AppStore::dirtyTracker() const {
    return m_pipeline->tracker();
}

void AppStore::setCurrentYearSource(std::function<int()> currentYear) {
    if (currentYear)
        m_currentYear = std::move(currentYear);
}

void AppStore::install(AppState next) {
    const AppState& old = m_state;
    const bool workspace = old.organization != next.organization || old.workspace != next.workspace;
    const bool roster = !old.employees.isSameAs(next.employees);
    const bool data = roster || old.dataEpoch != next.dataEpoch ||
                      !old.monthlyRecords.isSameAs(next.monthlyRecords) ||
                      !old.bonusRecords.isSameAs(next.bonusRecords);
    const bool selection = old.selectedEmployeeId != next.selectedEmployeeId;
    const bool pending = old.pendingConfirm != next.pendingConfirm;
    const bool banner = old.statusBanner != next.statusBanner;
    const bool layout =
        old.boardLayout != next.boardLayout &&
        !(old.boardLayout && next.boardLayout && *old.boardLayout == *next.boardLayout);
    const bool error = old.lastPersistError != next.lastPersistError;
    const bool hydrated = old.hydrated != next.hydrated;
    const bool repo = old.repo != next.repo;
    if (!next.payees)
        next.payees = emptyPayeeBook();
    const bool payees = old.payees != next.payees;
    if (!layout)
        next.boardLayout = old.boardLayout; // equal by value: keep the object panels hold
    bool history = std::exchange(m_historyMoved, false);
    if (!(workspace || data || selection || pending || banner || layout || error || hydrated ||
          repo || history || payees))
        return;

    m_state = std::move(next);
    if ((data || payees) && m_openStep) {
        const UndoStep* newest = m_history.nextUndo();
        const bool continues =
            m_openStep->recorded || (m_openStep->typing && m_typingContinues && newest &&
                                     newest->label == m_openStep->label);
        // The same field typed on, or a later part; a step back to where it began is none.
        const bool kept =
            continues ? m_history.amendNewest(employeeData())
                      : m_history.record({m_openStep->label, m_openStep->before, employeeData()});
        m_openStep->recorded = kept;
        m_typingContinues = kept && m_openStep->typing;
        history = true;
    }

    StoreChanges what;
    what.setFlag(StoreChange::Workspace, workspace);
    what.setFlag(StoreChange::Roster, roster);
    what.setFlag(StoreChange::Data, data);
    what.setFlag(StoreChange::Selection, selection);
    what.setFlag(StoreChange::Pending, pending);
    what.setFlag(StoreChange::Banner, banner);
    what.setFlag(StoreChange::BoardLayout, layout);
    what.setFlag(StoreChange::PersistError, error);
    what.setFlag(StoreChange::Hydrated, hydrated);
    what.setFlag(StoreChange::Repo, repo);
    what.setFlag(StoreChange::History, history);
    what.setFlag(StoreChange::Payees, payees);
    Q_EMIT changed(what);
}

void AppStore::setPersistError(std::optional<std::string> text) {
    AppState next = m_state;
    next.lastPersistError = std::move(text);
    install(std::move(next));
}

std::int64_t AppStore::markEdited(const std::string& id) {
    m_pipeline->tracker().markEmployee(id);
    m_cache.invalidate(id);
    return m_pipeline->tracker().getDataEpoch();
}

std::int64_t AppStore::markPersistOnly(const std::string& id) {
    m_pipeline->tracker().markEmployeePersistOnly(id);
    return m_pipeline->tracker().getDataEpoch();
}

// ---------------------------------------------------------------------------------------
// Workspace installation

void AppStore::setRepo(std::shared_ptr<AsyncRepository> repository) {
    AppState next = m_state;
    next.repo = std::move(repository);
    install(std::move(next));
}

void AppStore::hydrateFromSnapshot(WorkspaceSnapshot snapshot, PrecomputedSchedules schedules,
                                   std::vector<std::size_t> nameOrder) {
    installWorkspace(std::move(snapshot), std::move(schedules), std::move(nameOrder));
}

void AppStore::switchWorkspaceSnapshot(WorkspaceSnapshot snapshot, PrecomputedSchedules schedules,
                                       std::vector<std::size_t> nameOrder) {
    installWorkspace(std::move(snapshot), std::move(schedules), std::move(nameOrder));
}

std::vector<std::size_t> rosterNameOrder(const std::vector<Employee>& employees) {
    std::vector<std::string_view> names;
    names.reserve(employees.size());
    for (const Employee& employee : employees)
        names.emplace_back(employee.name);
    return orderByName(names);
}

const std::vector<std::size_t>* AppStore::nameOrderFor(const EmployeeMap& employees) const {
    if (!employees.isSameAs(m_orderedRoster) || m_rosterNameOrder.size() != employees.size())
        return nullptr;
    return &m_rosterNameOrder;
}

void AppStore::installWorkspace(WorkspaceSnapshot snapshot, PrecomputedSchedules schedules,
                                std::vector<std::size_t> nameOrder) {
    // Edits that arrived after the caller's flush belong to the workspace being replaced;
    // they are written to it rather than dropped with its marks.
    m_pipeline->saveLateEditsBeforeReplacing(snapshot.workspace.id);
    m_pipeline->tracker().reset();
    m_cache.clear();
    // Every revision is 0 after the reset, which is what precomputed entries are valid for.
    if (!schedules.entries.empty() && schedules.taxYear == snapshot.workspace.year)
        m_cache.adopt(std::move(schedules));
    clearHistory();

    // The order's positions are the snapshot's; they are the map's only while no id was
    // given twice (the map keeps the first place of an id).
    const std::size_t given = snapshot.employees.size();
    EmployeeMap::Builder employees;
    employees.reserve(snapshot.employees.size());
    for (Employee& employee : snapshot.employees) {
        std::string id = employee.id;
        employees.set(id, std::make_shared<const Employee>(std::move(employee)));
    }
    MonthlyRecordsMap::Builder records;
    records.reserve(snapshot.monthlyRecords.size());
    for (auto& [id, months] : snapshot.monthlyRecords)
        records.set(id, std::make_shared<const YearRecords>(std::move(months)));
    BonusMap::Builder bonuses;
    bonuses.reserve(snapshot.bonusRecords.size());
    for (const auto& [id, amount] : snapshot.bonusRecords)
        bonuses.set(id, amount);

    std::vector<BoardNode> nodes = snapshot.boardLayout.nodes.empty()
                                       ? loadDefaultLayout(m_settings.get()).nodes
                                       : std::move(snapshot.boardLayout.nodes);
    const std::size_t givenNodes = nodes.size();
    nodes = completeBoardNodes(std::move(nodes));
    const bool completed = nodes.size() > givenNodes;

    AppState next = m_state;
    next.organization = std::move(snapshot.organization);
    next.workspace = std::move(snapshot.workspace);
    next.employees = employees.build();
    const bool orderFits = nameOrder.size() == given && next.employees.size() == given;
    m_rosterNameOrder = orderFits ? std::move(nameOrder) : std::vector<std::size_t>();
    m_orderedRoster = orderFits ? next.employees : EmployeeMap();
    next.monthlyRecords = records.build();
    next.bonusRecords = bonuses.build();
    next.payees = snapshot.payees.empty() && snapshot.payments.empty()
                      ? emptyPayeeBook()
                      : std::make_shared<const PayeeBook>(
                            PayeeBook{std::move(snapshot.payees), std::move(snapshot.payments)});
    next.dataEpoch = m_pipeline->tracker().getDataEpoch();
    next.boardLayout = std::make_shared<const BoardLayout>(
        BoardLayout{std::move(nodes), snapshot.boardLayout.viewport});
    next.selectedEmployeeId =
        next.employees.empty() ? std::nullopt : std::optional<std::string>(next.employees.keyAt(0));
    next.pendingConfirm.reset();
    next.hydrated = true;
    install(std::move(next));

    if (completed && m_state.repo) {
        // Store the cards that came back at once, so the stored layout is whole again.
        m_pipeline->tracker().markLayout();
        m_pipeline->flushSaves();
    }
}

void AppStore::enterEmptyState() {
    m_pipeline->saveLateEditsBeforeReplacing(std::string());
    m_pipeline->tracker().reset();
    m_cache.clear();
    clearHistory();
    AppState next = m_state;
    next.organization.reset();
    next.workspace.reset();
    next.employees = {};
    next.monthlyRecords = {};
    next.bonusRecords = {};
    next.payees = emptyPayeeBook();
    next.boardLayout = std::make_shared<const BoardLayout>(loadDefaultLayout(m_settings.get()));
    next.selectedEmployeeId.reset();
    next.pendingConfirm.reset();
    next.statusBanner.reset();
    next.lastPersistError.reset();
    next.hydrated = true;
    next.dataEpoch = m_pipeline->tracker().getDataEpoch();
    install(std::move(next));
}

void AppStore::renameOrganization(const std::string& orgId, const std::string& name) {
    if (!m_state.organization || m_state.organization->id != orgId)
        return;
    AppState next = m_state;
    next.organization->name = name;
    install(std::move(next));
}

// ---------------------------------------------------------------------------------------
// Employees

std::string AppStore::addEmployee(const std::string& name) {
    if (!m_state.workspace)
        return {};
    // The roster cleans the name and refuses a faulty one with its reason before it gets
    // here; a caller that did not ask is refused all the same. What passes is kept as given.
    if (checkEmployeeName(name).fault)
        return {};
    const std::string id = makeStoreId("emp");
    const UndoScope step(*this, "新增员工 " + (name.empty() ? std::string("新员工") : name));
    auto employee = std::make_shared<Employee>();
    employee->id = id;
    employee->workspaceId = m_state.workspace->id;
    employee->name = name.empty() ? std::string("新员工") : name;
    employee->hireDate = firstDayOfYear(m_state.workspace->year);
    employee->isFirstTime = false;

    AppState next = m_state;
    next.dataEpoch = markEdited(id);
    next.employees = m_state.employees.set(id, std::move(employee));
    next.monthlyRecords =
        m_state.monthlyRecords.set(id, std::make_shared<const YearRecords>(emptyYear()));
    next.bonusRecords = m_state.bonusRecords.set(id, 0.0);
    next.selectedEmployeeId = id;
    install(std::move(next));
    m_pipeline->scheduleSave();
    return id;
}

void AppStore::removeEmployee(const std::string& id) {
    if (!m_state.employees.contains(id))
        return;
    const UndoScope step(*this, "删除员工 " + nameOf(id));
    m_pipeline->tracker().markRemoved(id);
    m_cache.invalidate(id);
    AppState next = m_state;
    next.dataEpoch = m_pipeline->tracker().getDataEpoch();
    next.employees = m_state.employees.erase(id);
    next.monthlyRecords = m_state.monthlyRecords.erase(id);
    next.bonusRecords = m_state.bonusRecords.erase(id);
    if (next.selectedEmployeeId == id) {
        next.selectedEmployeeId = next.employees.empty()
                                      ? std::nullopt
                                      : std::optional<std::string>(next.employees.keyAt(0));
    }
    install(std::move(next));
    m_pipeline->scheduleSave();
}

void AppStore::selectEmployee(const std::optional<std::string>& id) {
    if (id && !m_state.employees.contains(*id))
        return;
    AppState next = m_state;
    next.selectedEmployeeId = id;
    install(std::move(next));
}

void AppStore::replaceEmployee(const std::string& id,
                               const std::function<void(Employee&)>& change) {
    const Employee* current = employee(id);
    if (current == nullptr)
        return;
    auto changed = std::make_shared<Employee>(*current);
    change(*changed);
    AppState next = m_state;
    next.dataEpoch = markEdited(id);
    next.employees = m_state.employees.set(id, std::move(changed));
    install(std::move(next));
    m_pipeline->scheduleSave();
}

void AppStore::setIsFirstTime(const std::string& id, bool isFirstTime) {
    const UndoScope step(*this,
                         (isFirstTime ? "标记 " : "取消标记 ") + nameOf(id) + " 首次取得工资薪金");
    replaceEmployee(id, [isFirstTime](Employee& e) { e.isFirstTime = isFirstTime; });
}

void AppStore::setRule60k(const std::string& id, bool rule60k) {
    const Employee* current = employee(id);
    if (current == nullptr || current->rule60k == rule60k ||
        (rule60k && !rule60kOffered(*current, taxYear())))
        return;
    const UndoScope step(*this, "修改 " + current->name + " 6万元减除");
    replaceEmployee(id, [rule60k](Employee& e) { e.rule60k = rule60k; });
}

std::string AppStore::setEmployeeIdentity(const std::string& id, const EmployeeIdentity& identity) {
    const Employee* current = employee(id);
    if (current == nullptr)
        return {};
    IdentityCheck checked = checkIdentity(identity);
    if (!checked.fault.empty())
        return checked.fault;
    std::vector<RosterIdentity> others;
    others.reserve(m_state.employees.size());
    for (std::size_t i = 0; i < m_state.employees.size(); ++i) {
        const Employee& other = *m_state.employees.valueAt(i);
        if (other.id != id)
            others.push_back({other.name, &other.identity});
    }
    if (std::string clash = identityClash(checked.identity, others); !clash.empty())
        return clash;
    if (checked.identity == current->identity)
        return {};
    const UndoScope step(*this, "修改 " + current->name + " 身份信息");
    replaceEmployee(id, [&checked](Employee& e) { e.identity = std::move(checked.identity); });
    return {};
}

void AppStore::setBonus(const std::string& id, const AmountValue& amount) {
    if (!m_state.employees.contains(id))
        return;
    const double value = amount.amount();
    if (bonusOf(id) == value && m_state.bonusRecords.contains(id))
        return; // the bonus it already has
    const UndoScope step(*this, "修改 " + nameOf(id) + " 年终奖", true);
    AppState next = m_state;
    next.dataEpoch = markEdited(id);
    next.bonusRecords = m_state.bonusRecords.set(id, amount.amount());
    install(std::move(next));
    m_pipeline->scheduleSave();
}

// ---------------------------------------------------------------------------------------
// Payees and their payments

namespace {

constexpr std::string_view kNoYearOpen = "请先打开单位与年度";

template <class T> const T* findById(const std::vector<T>& items, const std::string& id) {
    const auto it =
        std::find_if(items.begin(), items.end(), [&id](const T& item) { return item.id == id; });
    return it != items.end() ? &*it : nullptr;
}

} // namespace

const Payee* AppStore::payee(const std::string& id) const {
    return findById(m_state.payees->payees, id);
}

const PayeePayment* AppStore::payment(const std::string& id) const {
    return findById(m_state.payees->payments, id);
}

std::shared_ptr<const std::vector<PaymentResult>> AppStore::paymentResults() const {
    PaymentResultsCache& cache = m_paymentResults;
    if (!cache.results || cache.book != m_state.payees || cache.taxYear != taxYear()) {
        WorkspaceSnapshot snapshot;
        snapshot.workspace.year = taxYear();
        snapshot.payees = m_state.payees->payees;
        snapshot.payments = m_state.payees->payments;
        cache.results =
            std::make_shared<const std::vector<PaymentResult>>(computePaymentResults(snapshot));
        cache.book = m_state.payees;
        cache.taxYear = taxYear();
    }
    return cache.results;
}

NonWageTotals AppStore::nonWageMonthTotals() const {
    return nonWageTotals(m_state.payees->payments, *paymentResults(), taxYear());
}

std::string AppStore::payeeClash(const Payee& candidate, const std::vector<Payee>& others) const {
    // The withholding client tells people apart by document, so two payees of one year
    // never share a 证件号码 (nor a 工号, where the unit gives them one).
    const std::string number = documentNumberKey(candidate.identity.documentNumber);
    const std::string& employeeNumber = candidate.identity.employeeNumber;
    for (const Payee& other : others) {
        if (other.id == candidate.id)
            continue;
        if (!number.empty() && documentNumberKey(other.identity.documentNumber) == number)
            return "证件号码 " + maskedDocumentNumber(number) + " 已是收款人" + other.name +
                   "的证件号码，同一单位的两名收款人不能共用";
        if (!employeeNumber.empty() && other.identity.employeeNumber == employeeNumber)
            return "工号 " + employeeNumber + " 已是收款人" + other.name +
                   "的工号，同一单位的两名收款人不能共用";
    }
    return {};
}

void AppStore::installPayees(std::string label, PayeeBook book) {
    const UndoScope step(*this, std::move(label));
    m_pipeline->tracker().markPayees();
    AppState next = m_state;
    next.payees = std::make_shared<const PayeeBook>(std::move(book));
    install(std::move(next));
    m_pipeline->scheduleSave();
}

PayeeEditOutcome AppStore::addPayee(const Payee& entered) {
    if (!m_state.workspace)
        return {{}, std::string(kNoYearOpen)};
    PayeeCheck checked = checkPayee(entered);
    if (!checked.fault.empty())
        return {{}, std::move(checked.fault)};
    Payee& payee = checked.payee;
    payee.id = makeStoreId("payee");
    payee.workspaceId = m_state.workspace->id;
    if (std::string clash = payeeClash(payee, payees()); !clash.empty())
        return {{}, std::move(clash)};
    PayeeBook book = *m_state.payees;
    const std::string id = payee.id;
    const std::string label = "新增收款人 " + payee.name;
    book.payees.push_back(std::move(payee));
    installPayees(label, std::move(book));
    return {id, {}};
}

std::string AppStore::updatePayee(const Payee& entered) {
    if (!m_state.workspace)
        return std::string(kNoYearOpen);
    const Payee* current = payee(entered.id);
    if (current == nullptr)
        return "未找到该收款人";
    PayeeCheck checked = checkPayee(entered);
    if (!checked.fault.empty())
        return std::move(checked.fault);
    checked.payee.workspaceId = current->workspaceId;
    if (std::string clash = payeeClash(checked.payee, payees()); !clash.empty())
        return clash;
    if (checked.payee == *current)
        return {};
    PayeeBook book = *m_state.payees;
    const auto at = static_cast<std::size_t>(current - m_state.payees->payees.data());
    const std::string label = "修改收款人 " + current->name;
    book.payees[at] = std::move(checked.payee);
    installPayees(label, std::move(book));
    return {};
}

void AppStore::removePayee(const std::string& id) {
    const Payee* current = payee(id);
    if (current == nullptr)
        return;
    PayeeBook book = *m_state.payees;
    const std::string label = "删除收款人 " + current->name;
    std::erase_if(book.payees, [&id](const Payee& p) { return p.id == id; });
    std::erase_if(book.payments, [&id](const PayeePayment& p) { return p.payeeId == id; });
    installPayees(label, std::move(book));
}

PayeeEditOutcome AppStore::addPayment(const PayeePayment& entered) {
    if (!m_state.workspace)
        return {{}, std::string(kNoYearOpen)};
    const Payee* owner = payee(entered.payeeId);
    if (owner == nullptr)
        return {{}, "未找到该收款人"};
    if (std::string fault = paymentFault(entered, taxYear()); !fault.empty())
        return {{}, std::move(fault)};
    PayeePayment payment = entered;
    payment.id = makeStoreId("pay");
    PayeeBook book = *m_state.payees;
    const std::string id = payment.id;
    const std::string label = "新增支付 " + paymentLabel(owner->name, payment);
    book.payments.push_back(std::move(payment));
    installPayees(label, std::move(book));
    return {id, {}};
}

std::string AppStore::updatePayment(const PayeePayment& entered) {
    if (!m_state.workspace)
        return std::string(kNoYearOpen);
    const PayeePayment* current = payment(entered.id);
    if (current == nullptr)
        return "未找到该笔支付";
    const Payee* owner = payee(entered.payeeId);
    if (owner == nullptr)
        return "未找到该收款人";
    if (std::string fault = paymentFault(entered, taxYear()); !fault.empty())
        return fault;
    if (entered == *current)
        return {};
    PayeeBook book = *m_state.payees;
    const auto at = static_cast<std::size_t>(current - m_state.payees->payments.data());
    const std::string label = "修改支付 " + paymentLabel(owner->name, *current);
    book.payments[at] = entered;
    installPayees(label, std::move(book));
    return {};
}

void AppStore::removePayment(const std::string& id) {
    const PayeePayment* current = payment(id);
    if (current == nullptr)
        return;
    const Payee* owner = payee(current->payeeId);
    const std::string label =
        "删除支付 " + paymentLabel(owner != nullptr ? owner->name : std::string(), *current);
    PayeeBook book = *m_state.payees;
    std::erase_if(book.payments, [&id](const PayeePayment& p) { return p.id == id; });
    installPayees(label, std::move(book));
}

PaymentImportOutcome AppStore::importPayments(const std::vector<Payee>& newPayees,
                                              const std::vector<PayeePayment>& payments) {
    const auto refuse = [](std::string fault) {
        PaymentImportOutcome refused;
        refused.fault = std::move(fault);
        return refused;
    };
    if (!m_state.workspace)
        return refuse(std::string(kNoYearOpen));
    PaymentImportOutcome outcome;
    if (newPayees.empty() && payments.empty())
        return outcome;
    PayeeBook book = *m_state.payees;
    std::unordered_map<std::string, std::string> realId; // the caller's id → the store's
    for (std::size_t i = 0; i < newPayees.size(); ++i) {
        const std::string where = "第 " + std::to_string(i + 1) + " 名收款人：";
        PayeeCheck checked = checkPayee(newPayees[i]);
        if (!checked.fault.empty())
            return refuse(where + checked.fault);
        if (!newPayees[i].id.empty() && realId.contains(newPayees[i].id))
            return refuse(where + "标识与另一名新收款人相同");
        checked.payee.id = makeStoreId("payee");
        checked.payee.workspaceId = m_state.workspace->id;
        if (std::string clash = payeeClash(checked.payee, book.payees); !clash.empty())
            return refuse(where + clash);
        if (!newPayees[i].id.empty())
            realId.emplace(newPayees[i].id, checked.payee.id);
        outcome.payeeIds.push_back(checked.payee.id);
        book.payees.push_back(std::move(checked.payee));
    }
    for (std::size_t i = 0; i < payments.size(); ++i) {
        const std::string where = "第 " + std::to_string(i + 1) + " 笔支付：";
        PayeePayment payment = payments[i];
        if (const auto it = realId.find(payment.payeeId); it != realId.end())
            payment.payeeId = it->second;
        else if (payee(payment.payeeId) == nullptr)
            return refuse(where + "未找到该收款人");
        if (std::string fault = paymentFault(payment, taxYear()); !fault.empty())
            return refuse(where + fault);
        payment.id = makeStoreId("pay");
        outcome.paymentIds.push_back(payment.id);
        book.payments.push_back(std::move(payment));
    }
    std::string label = "导入支付 " + std::to_string(payments.size()) + " 笔";
    if (!newPayees.empty())
        label += "（新增收款人 " + std::to_string(newPayees.size()) + " 名）";
    installPayees(std::move(label), std::move(book));
    return outcome;
}

// ---------------------------------------------------------------------------------------
// Monthly data

void AppStore::installMonths(AppState& next, const std::string& id, YearRecords months) {
    next.monthlyRecords =
        m_state.monthlyRecords.set(id, std::make_shared<const YearRecords>(std::move(months)));
}

template <class SetField>
void AppStore::editMonth(const std::string& id, int month, bool persistOnly, SetField&& setField) {
    if (month < 1 || month > kMonthsPerYear || !m_state.employees.contains(id))
        return;
    const YearRecords& current = monthRecordsOf(id);
    YearRecords months = twelveMonths(current);
    MonthlyRecord record = copyMonthlyRecord(months[static_cast<std::size_t>(month - 1)]);
    setField(record);
    // The value it already has (a field left without a change) is no edit: nothing to mark,
    // to save or to take back.
    if (current.size() == static_cast<std::size_t>(kMonthsPerYear) &&
        record == current[static_cast<std::size_t>(month - 1)])
        return;
    AppState next = m_state;
    next.dataEpoch = persistOnly ? markPersistOnly(id) : markEdited(id);
    months[static_cast<std::size_t>(month - 1)] = record;
    installMonths(next, id, std::move(months));
    install(std::move(next));
    m_pipeline->scheduleSave();
}

void AppStore::updateMonthAmount(const std::string& id, int month, const AmountField& field,
                                 const AmountValue& value) {
    const UndoScope step(*this,
                         "修改 " + nameOf(id) + " " + std::to_string(month) + " 月 " +
                             std::string(field.label),
                         true);
    const double amount = value.amount();
    editMonth(id, month, false, [&field, amount](MonthlyRecord& r) { field.ref(r) = amount; });
}

void AppStore::updateMonthAmount(const std::string& id, int month, AmountGroup group,
                                 std::string_view key, const AmountValue& value) {
    // A key outside the group has nowhere to go; nothing is marked for it.
    if (const AmountField* field = findAmountField(group, key))
        updateMonthAmount(id, month, *field, value);
}

void AppStore::updateMonthSalary(const std::string& id, int month, const AmountValue& value) {
    updateMonthAmount(id, month, AmountGroup::Top, "salary", value);
}

void AppStore::updateMonthFreeIncome(const std::string& id, int month, const AmountValue& value) {
    updateMonthAmount(id, month, AmountGroup::Top, "freeIncome", value);
}

void AppStore::updateMonthSocial(const std::string& id, int month, std::string_view key,
                                 const AmountValue& value) {
    updateMonthAmount(id, month, AmountGroup::Social, key, value);
}

void AppStore::updateMonthSpecialAddl(const std::string& id, int month, std::string_view key,
                                      const AmountValue& value) {
    updateMonthAmount(id, month, AmountGroup::SpecialAddl, key, value);
}

void AppStore::updateMonthOther(const std::string& id, int month, std::string_view key,
                                const AmountValue& value) {
    updateMonthAmount(id, month, AmountGroup::Other, key, value);
}

void AppStore::updateMonthDonation(const std::string& id, int month, const AmountValue& value) {
    updateMonthAmount(id, month, AmountGroup::Top, "donation", value);
}

void AppStore::updateMonthTaxReduction(const std::string& id, int month, const AmountValue& value) {
    updateMonthAmount(id, month, AmountGroup::Top, "taxReduction", value);
}

void AppStore::updateMonthTreatyReduction(const std::string& id, int month,
                                          const AmountValue& value) {
    updateMonthAmount(id, month, AmountGroup::Top, "treatyReduction", value);
}

void AppStore::updateMonthPayrollTaxWithheld(const std::string& id, int month,
                                             const AmountValue& value) {
    const UndoScope step(
        *this, "修改 " + nameOf(id) + " " + std::to_string(month) + " 月 工资单个税扣缴", true);
    const std::optional<double> amount = value.optionalAmount();
    editMonth(id, month, true, [amount](MonthlyRecord& r) { r.payrollTaxWithheld = amount; });
}

int AppStore::fillPayrollTaxWithheldFromDue(const std::string& id,
                                            const std::vector<double>& months) {
    std::vector<int> wanted;
    for (const double m : months) {
        if (!std::isfinite(m) || m != std::floor(m) || m < 1 || m > kMonthsPerYear)
            continue;
        const int month = static_cast<int>(m);
        if (std::find(wanted.begin(), wanted.end(), month) == wanted.end())
            wanted.push_back(month);
    }
    if (wanted.empty() || !m_state.employees.contains(id))
        return 0;

    const SharedSchedule schedule = getEmployeeCalc(id);
    const YearRecords& current = monthRecordsOf(id);
    std::vector<std::pair<int, double>> writes;
    for (const int month : wanted) {
        const auto index = static_cast<std::size_t>(month - 1);
        const double due = index < schedule->size() ? (*schedule)[index].thisMonthTax : 0.0;
        const double salary = index < current.size() ? current[index].salary : 0.0;
        if (salary <= 0 && due <= 0)
            continue; // a month without pay and without tax is left as it is
        writes.emplace_back(month, std::max(0.0, due));
    }
    if (writes.empty())
        return 0;

    const UndoScope step(*this, "填入 " + nameOf(id) + " 工资单个税扣缴（" +
                                    std::to_string(writes.size()) + " 个月）");
    AppState next = m_state;
    next.dataEpoch = markPersistOnly(id);
    YearRecords updated = twelveMonths(current);
    for (MonthlyRecord& record : updated)
        record = copyMonthlyRecord(record);
    for (const auto& [month, due] : writes)
        updated[static_cast<std::size_t>(month - 1)].payrollTaxWithheld = due;
    installMonths(next, id, std::move(updated));
    install(std::move(next));
    m_pipeline->scheduleSave();
    return static_cast<int>(writes.size());
}

int AppStore::fillPayrollTaxWithheldFromDue(const std::string& id, const std::vector<int>& months) {
    return fillPayrollTaxWithheldFromDue(id, std::vector<double>(months.begin(), months.end()));
}

void AppStore::setMonthPaidAfterLeaving(const std::string& id, int month, bool paid) {
    const Employee* e = employee(id);
    if (e == nullptr || month < 1 || month > kMonthsPerYear)
        return;
    if (paid) {
        const EmploymentPeriod period =
            deriveEmploymentPeriod(e->hireDate, e->leaveDate, taxYear(), e->isFirstTime);
        if (!period.leaveMonth || month <= *period.leaveMonth)
            return;
    }
    const UndoScope step(*this, (paid ? "标记 " : "取消标记 ") + e->name + " " +
                                    std::to_string(month) + " 月离职后补发");
    editMonth(id, month, false, [paid](MonthlyRecord& r) { r.paidAfterLeaving = paid; });
}

void AppStore::copyMonthToFollowing(const std::string& id, int month) {
    if (month < 1 || month > kMonthsPerYear - 1 || !m_state.employees.contains(id))
        return;
    const UndoScope step(*this, "复制 " + nameOf(id) + " " + std::to_string(month) + " 月到 " +
                                    std::to_string(month + 1) + "–12 月");
    AppState next = m_state;
    next.dataEpoch = markEdited(id);
    YearRecords months = twelveMonths(monthRecordsOf(id));
    const MonthlyRecord source = copyMonthlyRecord(months[static_cast<std::size_t>(month - 1)]);
    for (int later = month + 1; later <= kMonthsPerYear; ++later) {
        MonthlyRecord& target = months[static_cast<std::size_t>(later - 1)];
        // Each month keeps the tax its own payslip shows.
        const std::optional<double> ownTax = copyMonthlyRecord(target).payrollTaxWithheld;
        const bool ownMark = target.paidAfterLeaving;
        target = source;
        target.payrollTaxWithheld = ownTax;
        target.paidAfterLeaving = ownMark;
    }
    installMonths(next, id, std::move(months));
    install(std::move(next));
    m_pipeline->scheduleSave();
}

namespace {

// Whose months an import entry holds. A sheet that gives 证件号码 or 工号 is matched by them
// first, then by name; the names of the roster are then only those whose own numbers do
// not say they are someone else. A name shared by several such employees is a namesake.
class ImportMatcher {
public:
    enum class Kind { Found, Missing, Namesake, Conflict };
    struct Match {
        Kind kind = Kind::Missing;
        std::string id;
    };

    void add(const std::string& id, const Employee& e) {
        if (const std::string key = documentNumberKey(e.identity.documentNumber); !key.empty())
            m_byDocument.try_emplace(key, id);
        if (!e.identity.employeeNumber.empty())
            m_byNumber.try_emplace(e.identity.employeeNumber, Entry{id, &e});
        m_byName[e.name].push_back(Entry{id, &e});
    }

    Match match(const SalaryImportEntry& entry) const {
        const EmployeeIdentity* given = entry.identity.get();
        const std::string document =
            given != nullptr ? documentNumberKey(given->documentNumber) : std::string();
        const std::string number = given != nullptr ? given->employeeNumber : std::string();
        if (!document.empty()) {
            if (const auto it = m_byDocument.find(document); it != m_byDocument.end())
                return {Kind::Found, it->second};
        }
        if (!number.empty()) {
            if (const auto it = m_byNumber.find(number); it != m_byNumber.end()) {
                // Someone else's 工号 with a number of its own: neither can be trusted.
                if (!document.empty() &&
                    !documentNumberKey(it->second.employee->identity.documentNumber).empty())
                    return {Kind::Conflict, {}};
                return {Kind::Found, it->second.id};
            }
        }
        const auto named = m_byName.find(entry.name);
        if (named == m_byName.end())
            return {};
        const Entry* only = nullptr;
        int candidates = 0;
        for (const Entry& e : named->second) {
            const EmployeeIdentity& own = e.employee->identity;
            if (!document.empty() && !documentNumberKey(own.documentNumber).empty())
                continue; // a number of its own, not the sheet's
            if (!number.empty() && !own.employeeNumber.empty())
                continue;
            only = &e;
            ++candidates;
        }
        if (candidates == 0)
            return {};
        if (candidates > 1)
            return {Kind::Namesake, {}};
        return {Kind::Found, only->id};
    }

    void created(const std::string& id, const Employee& e) { add(id, e); }

private:
    struct Entry {
        std::string id;
        const Employee* employee = nullptr;
    };
    std::unordered_map<std::string, std::string> m_byDocument;
    std::unordered_map<std::string, Entry> m_byNumber;
    std::unordered_map<std::string, std::vector<Entry>> m_byName;
};

} // namespace

std::size_t AppStore::employeesAnImportWouldCreate(const SalaryImport& salaryImport) const {
    ImportMatcher matcher;
    for (const auto& entry : m_state.employees)
        matcher.add(entry.key, *entry.value);
    std::size_t created = 0;
    std::unordered_set<std::string> createdKeys;
    for (const SalaryImportEntry& entry : salaryImport.byEmployeeName()) {
        if (matcher.match(entry).kind == ImportMatcher::Kind::Missing &&
            createdKeys.insert(salaryRowKey(entry.name, entry.identity.get())).second)
            ++created;
    }
    return created;
}

std::string importedHireDate(int year, const SalaryImportEntry& entry, bool atFirstIncome) {
    if (atFirstIncome) {
        for (const auto& [month, partial] : entry.months) { // ascending months
            if (month >= 1 && month <= kMonthsPerYear &&
                partial.amount(std::string_view("salary")).value_or(0) > 0) {
                char date[16];
                std::snprintf(date, sizeof date, "%04d-%02d-01", year, month);
                return date;
            }
        }
    }
    return firstDayOfYear(year);
}

SalaryImportOutcome AppStore::applySalaryImport(const SalaryImport& salaryImport,
                                                SalaryImportOptions options) {
    SalaryImportOutcome outcome;
    if (!m_state.workspace)
        return outcome;
    UndoScope step(*this, "导入 工资表");
    const Workspace& workspace = *m_state.workspace;

    ImportMatcher matcher;
    for (const auto& entry : m_state.employees)
        matcher.add(entry.key, *entry.value);
    // Employees this import creates, kept alive for the matcher until the roster holds them.
    std::vector<std::shared_ptr<const Employee>> createdHere;

    // Builders copy the maps once; an import may touch the whole roster.
    std::optional<EmployeeMap::Builder> employees;
    MonthlyRecordsMap::Builder records(m_state.monthlyRecords);
    BonusMap::Builder bonuses(m_state.bonusRecords);
    std::vector<std::string> touched;

    for (const SalaryImportEntry& entry : salaryImport.byEmployeeName()) {
        std::string id;
        const ImportMatcher::Match match = matcher.match(entry);
        if (match.kind == ImportMatcher::Kind::Namesake) {
            // Giving them all to the first would overwrite one person's wages with another's.
            outcome.namesakes.push_back(entry.name);
            continue;
        }
        if (match.kind == ImportMatcher::Kind::Conflict) {
            outcome.identityConflicts.push_back(entry.name + "：工号 " +
                                                entry.identity->employeeNumber +
                                                " 已是另一证件号码的员工的工号，未导入该员工");
            continue;
        }
        if (match.kind == ImportMatcher::Kind::Found) {
            id = match.id;
            ++outcome.updated;
        } else if (!options.createMissing) {
            outcome.skippedNames.push_back(entry.name);
            continue;
        } else {
            id = makeStoreId("emp");
            auto employee = std::make_shared<Employee>();
            employee->id = id;
            employee->workspaceId = workspace.id;
            employee->name = entry.name;
            employee->hireDate = importedHireDate(workspace.year, entry, options.hireAtFirstIncome);
            if (entry.identity)
                employee->identity = *entry.identity; // checked as the sheet was read
            outcome.createdEmployees.push_back({id, entry.name, *employee->hireDate});
            if (!employees)
                employees.emplace(m_state.employees);
            matcher.created(id, *employee);
            createdHere.push_back(employee);
            employees->set(id, std::move(employee));
            records.set(id, std::make_shared<const YearRecords>(emptyYear()));
            bonuses.set(id, 0.0);
            ++outcome.created;
        }

        const auto* stored = records.find(id);
        YearRecords months = twelveMonths(stored != nullptr && *stored ? **stored : emptyYear());
        for (MonthlyRecord& record : months)
            record = copyMonthlyRecord(record);
        for (const auto& [month, partial] : entry.months) { // ascending months
            if (month < 1 || month > kMonthsPerYear)
                continue;
            auto& record = months[static_cast<std::size_t>(month - 1)];
            record = mergePartialRecord(record, partial);
            ++outcome.monthsWritten;
        }
        records.set(id, std::make_shared<const YearRecords>(std::move(months)));
        if (entry.bonus)
            bonuses.set(id, AmountValue(*entry.bonus).amount());
        touched.push_back(id);
    }
    if (touched.empty())
        return outcome;

    std::string label = "导入 工资表（更新 " + std::to_string(outcome.updated) + " 人";
    if (outcome.created > 0)
        label += "，新建 " + std::to_string(outcome.created) + " 人";
    step.setLabel(label + "）");
    AppState next = m_state;
    for (const std::string& id : touched)
        next.dataEpoch = markEdited(id);
    if (employees)
        next.employees = employees->build();
    next.monthlyRecords = records.build();
    next.bonusRecords = bonuses.build();
    install(std::move(next));
    m_pipeline->scheduleSave();
    return outcome;
}

void AppStore::redateImportedEmployees(
    const std::vector<std::pair<std::string, std::string>>& hireDates) {
    UndoScope step(*this, "修改 导入新建员工的入职日期");
    AppState next = m_state;
    bool any = false;
    for (const auto& [id, date] : hireDates) {
        const Employee* current = employee(id);
        if (current == nullptr || current->hireDate == OptText(date))
            continue;
        auto changed = std::make_shared<Employee>(*current);
        changed->hireDate = date;
        next.dataEpoch = markEdited(id);
        next.employees = next.employees.set(id, std::move(changed));
        any = true;
    }
    if (!any)
        return;
    install(std::move(next));
    m_pipeline->scheduleSave();
}

// ---------------------------------------------------------------------------------------
// Hire and leave dates

void AppStore::setHireDate(const std::string& id, const std::string& date) {
    if (!m_state.employees.contains(id))
        return;
    AppState next = m_state;
    next.pendingConfirm = PendingConfirm{id, DateKind::Hire, monthOfDate(date), date};
    install(std::move(next));
}

void AppStore::setLeaveDate(const std::string& id, const std::string& date) {
    if (!m_state.employees.contains(id))
        return;
    if (date.empty()) {
        clearLeaveDate(id);
        return;
    }
    AppState next = m_state;
    next.pendingConfirm = PendingConfirm{id, DateKind::Leave, monthOfDate(date), date};
    install(std::move(next));
}

void AppStore::clearLeaveDate(const std::string& id) {
    const UndoScope step(*this, "清除 " + nameOf(id) + " 离职日期");
    replaceEmployee(id, [](Employee& e) { e.leaveDate.reset(); });
}

void AppStore::cancelPendingAction() {
    AppState next = m_state;
    next.pendingConfirm.reset();
    install(std::move(next));
}

void AppStore::confirmPendingAction() {
    if (!m_state.pendingConfirm)
        return;
    const PendingConfirm pending = *m_state.pendingConfirm;
    const Employee* current = employee(pending.employeeId);
    if (current == nullptr) {
        cancelPendingAction();
        return;
    }
    const int year = taxYear();
    const bool hire = pending.type == DateKind::Hire;
    const std::vector<int> cleared = monthsClearedBy(pending);
    const UndoScope step(*this, "修改 " + current->name + (hire ? " 入职日期" : " 离职日期"));

    YearRecords months = twelveMonths(monthRecordsOf(pending.employeeId));
    for (const int month : cleared)
        months[static_cast<std::size_t>(month - 1)] = emptyMonthlyRecord();
    const std::vector<int> kept = monthsKeptBy(pending);

    auto changed = std::make_shared<Employee>(*current);
    (hire ? changed->hireDate : changed->leaveDate) = pending.proposedDate;
    const EmploymentPeriod period =
        deriveEmploymentPeriod(changed->hireDate, changed->leaveDate, year, changed->isFirstTime);

    AppState next = m_state;
    next.dataEpoch = markEdited(pending.employeeId);
    next.employees = m_state.employees.set(pending.employeeId, std::move(changed));
    installMonths(next, pending.employeeId, std::move(months));
    next.pendingConfirm.reset();
    next.statusBanner = bannerFor(pending.type, pending.proposedDate, year, cleared, period);
    if (!kept.empty() && next.statusBanner)
        *next.statusBanner += keptMonthsText(kept);
    install(std::move(next));
    m_pipeline->scheduleSave();
}

std::vector<int> AppStore::monthsClearedBy(const PendingConfirm& pending) const {
    const Employee* current = employee(pending.employeeId);
    if (current == nullptr)
        return {};
    const OptText otherDate =
        pending.type == DateKind::Hire ? current->leaveDate : current->hireDate;
    std::vector<int> months =
        monthsClearedByDate(pending.type, pending.proposedDate, taxYear(), otherDate);
    // Back pay is a payment after leaving: a new leave date does not make it any less paid.
    if (pending.type == DateKind::Leave) {
        const YearRecords& records = monthRecordsOf(pending.employeeId);
        std::erase_if(months, [&](int m) {
            return records.size() == static_cast<std::size_t>(kMonthsPerYear) &&
                   records[static_cast<std::size_t>(m - 1)].paidAfterLeaving;
        });
    }
    return months;
}

std::vector<int> AppStore::monthsKeptBy(const PendingConfirm& pending) const {
    const Employee* current = employee(pending.employeeId);
    if (current == nullptr || pending.type != DateKind::Leave)
        return {};
    const YearRecords& records = monthRecordsOf(pending.employeeId);
    std::vector<int> months;
    for (int m :
         monthsClearedByDate(pending.type, pending.proposedDate, taxYear(), current->hireDate)) {
        if (records.size() == static_cast<std::size_t>(kMonthsPerYear) &&
            records[static_cast<std::size_t>(m - 1)].paidAfterLeaving)
            months.push_back(m);
    }
    return months;
}

// ---------------------------------------------------------------------------------------
// Board

void AppStore::updateBoardNodes(std::vector<BoardNode> nodes) {
    AppState next = m_state;
    next.boardLayout =
        std::make_shared<const BoardLayout>(BoardLayout{std::move(nodes), boardLayout().viewport});
    install(std::move(next));
    m_pipeline->scheduleLayoutSave();
}

void AppStore::updateBoardViewport(const BoardViewport& viewport) {
    AppState next = m_state;
    next.boardLayout =
        std::make_shared<const BoardLayout>(BoardLayout{boardLayout().nodes, viewport});
    install(std::move(next));
    m_pipeline->scheduleLayoutSave();
}

void AppStore::resetBoardLayout() {
    m_pipeline->tracker().markLayout();
    AppState next = m_state;
    next.boardLayout = std::make_shared<const BoardLayout>(loadDefaultLayout(m_settings.get()));
    install(std::move(next));
    m_pipeline->flushSaves(); // not awaited: a failure reaches lastPersistError
}

void AppStore::saveCurrentLayoutAsDefault() {
    saveDefaultLayout(m_settings.get(), boardLayout());
}

// ---------------------------------------------------------------------------------------
// Computed views

// ---------------------------------------------------------------------------------------
// Undo and redo

std::string AppStore::nameOf(const std::string& id) const {
    const Employee* e = employee(id);
    return e != nullptr ? e->name : std::string();
}

EmployeeData AppStore::employeeData() const {
    return {m_state.employees, m_state.monthlyRecords, m_state.bonusRecords, m_state.payees};
}

std::string AppStore::undoLabel() const {
    const UndoStep* step = m_history.nextUndo();
    return step != nullptr ? step->label : std::string();
}

std::string AppStore::redoLabel() const {
    const UndoStep* step = m_history.nextRedo();
    return step != nullptr ? step->label : std::string();
}

void AppStore::clearHistory() {
    if (!canUndo() && !canRedo())
        return;
    m_history.clear();
    m_typingContinues = false;
    m_historyMoved = true; // told by the installation that follows
}

std::optional<std::string> AppStore::undo() {
    std::optional<UndoStep> step = m_history.undo();
    if (!step)
        return std::nullopt;
    m_historyMoved = true;
    m_typingContinues = false;
    reinstallData(step->before);
    return step->label;
}

std::optional<std::string> AppStore::redo() {
    std::optional<UndoStep> step = m_history.redo();
    if (!step)
        return std::nullopt;
    m_historyMoved = true;
    m_typingContinues = false;
    reinstallData(step->after);
    return step->label;
}

void AppStore::reinstallData(const EmployeeData& target) {
    const EmployeeData current = employeeData();
    // The pointers tell what differs: the store never edits a value in place.
    auto differs = [&](const std::string& id) {
        const auto* employeeNow = current.employees.find(id);
        const auto* employeeThen = target.employees.find(id);
        if (!employeeNow || *employeeNow != *employeeThen)
            return true;
        const auto* monthsNow = current.monthlyRecords.find(id);
        const auto* monthsThen = target.monthlyRecords.find(id);
        if ((monthsNow == nullptr) != (monthsThen == nullptr) ||
            (monthsNow && *monthsNow != *monthsThen))
            return true;
        const double* bonusNow = current.bonusRecords.find(id);
        const double* bonusThen = target.bonusRecords.find(id);
        return (bonusNow == nullptr) != (bonusThen == nullptr) ||
               (bonusNow && *bonusNow != *bonusThen);
    };
    DirtyTracker& tracker = m_pipeline->tracker();
    for (const auto& entry : current.employees) {
        if (!target.employees.contains(entry.key)) {
            tracker.markRemoved(entry.key);
            m_cache.invalidate(entry.key);
        }
    }
    for (const auto& entry : target.employees)
        if (differs(entry.key))
            markEdited(entry.key);

    const std::shared_ptr<const PayeeBook> payees =
        target.payees ? target.payees : emptyPayeeBook();
    if (payees != m_state.payees)
        tracker.markPayees();

    AppState next = m_state;
    next.employees = target.employees;
    next.monthlyRecords = target.monthlyRecords;
    next.bonusRecords = target.bonusRecords;
    next.payees = payees;
    next.dataEpoch = tracker.getDataEpoch();
    if (next.selectedEmployeeId && !next.employees.contains(*next.selectedEmployeeId))
        next.selectedEmployeeId = next.employees.empty()
                                      ? std::nullopt
                                      : std::optional<std::string>(next.employees.keyAt(0));
    // A date waiting for confirmation may belong to an employee this takes away.
    next.pendingConfirm.reset();
    install(std::move(next));
    m_pipeline->scheduleSave();
}

SharedSchedule AppStore::getEmployeeCalc(const std::string& id) const {
    const auto* employee = m_state.employees.find(id);
    if (employee == nullptr)
        return emptySchedule();
    return m_cache.getOrCompute(id, ScheduleRequest{**employee, monthRecordsOf(id), taxYear(),
                                                    m_pipeline->tracker().getEmployeeRevision(id)});
}

EmployeeView AppStore::employeeView(const std::string& id) const {
    EmployeeView view;
    view.taxYear = taxYear();
    const auto* employee = m_state.employees.find(id);
    if (employee == nullptr)
        return view;
    view.id = id;
    view.employee = *employee;
    if (const auto* months = m_state.monthlyRecords.find(id))
        view.months = *months;
    view.schedule = getEmployeeCalc(id);
    view.bonus = bonusOf(id);
    return view;
}

EmployeeView AppStore::selectedView() const {
    if (!m_state.selectedEmployeeId) {
        EmployeeView none;
        none.taxYear = taxYear();
        return none;
    }
    return employeeView(*m_state.selectedEmployeeId);
}

std::optional<BonusComparison> AppStore::getBonusCompare(const std::string& id) const {
    const SharedSchedule schedule = getEmployeeCalc(id);
    if (schedule->empty())
        return std::nullopt;
    return compareBonusTaxation(*schedule, bonusOf(id));
}

// ---------------------------------------------------------------------------------------
// Saving

QFuture<void> AppStore::persistNow() {
    return m_pipeline->persistNow();
}

QFuture<void> AppStore::flushPersist() {
    return m_pipeline->flushSaves();
}

void AppStore::holdSaves(bool held) {
    m_pipeline->setHeld(held);
}

void AppStore::discardUnsavedEdits() {
    m_pipeline->tracker().reset();
}

int AppStore::unsavedEmployeeCount() const {
    const DirtyTracker& tracker = m_pipeline->tracker();
    return static_cast<int>(tracker.getDirtyEmployeeIds().size() +
                            tracker.getRemovedEmployeeIds().size());
}

bool AppStore::hasUnsavedPayees() const {
    return m_pipeline->tracker().arePayeesDirty();
}

} // namespace qv
