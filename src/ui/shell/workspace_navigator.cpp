#include "ui/shell/workspace_navigator.h"

#include <algorithm>
#include <future>

#include "persistence/settings_store.h"
#include "persistence/storage_thread.h"
#include "state/app_store.h"
#include "ui/shell/shell_logic.h"
#include "ui/widgets/to_qstring.h"

namespace qv {

namespace {
// Below this the order takes a few milliseconds, less than starting a thread is worth.
constexpr std::size_t kRosterOrderedAside = 4000;
} // namespace

WorkspaceNavigator::WorkspaceNavigator(AppStore& store, std::shared_ptr<SettingsStore> settings,
                                       std::function<int()> currentYear, QObject* parent)
    : QObject(parent), m_store(store), m_settings(std::move(settings)),
      m_currentYear(std::move(currentYear)) {}

WorkspaceNavigator::~WorkspaceNavigator() = default;

std::shared_ptr<AsyncRepository> WorkspaceNavigator::repo() const {
    return m_store.repo();
}

void WorkspaceNavigator::say(NotifyKind kind, const QString& text, int durationMs) {
    Q_EMIT notice(kind, text, durationMs);
}

std::vector<int> WorkspaceNavigator::currentUnitYears() const {
    if (!m_store.organization())
        return {};
    return unitYears(m_workspaces, m_store.organization()->id);
}

std::string WorkspaceNavigator::workspaceToOpen() const {
    const auto remembered = recallWorkspace(m_settings.get());
    for (const auto& w : m_workspaces)
        if (remembered && w.id == *remembered)
            return w.id;
    return m_workspaces.front().id; // by unit name, newest year first
}

void WorkspaceNavigator::remember(const std::string& workspaceId) {
    rememberWorkspace(m_settings.get(), workspaceId);
}

QCoro::Task<> WorkspaceNavigator::refreshList() {
    auto r = repo();
    if (!r)
        co_return;
    auto listing =
        whileAlive(this, r->run([](WorkspaceRepository& repo) { return repo.listWorkspaces(); }));
    m_workspaces = co_await std::move(listing);
    Q_EMIT listChanged();
}

QCoro::Task<std::optional<LoadedWorkspace>> WorkspaceNavigator::load(std::string workspaceId,
                                                                     QString* failure) {
    auto r = repo();
    if (!r)
        co_return std::nullopt;
    try {
        // Handed over behind a pointer: a future gives out copies of its result, and a large
        // workspace copied on the interface thread would cost as much as its read.
        auto loading = whileAlive(this, r->run([workspaceId](WorkspaceRepository& repo) {
            std::optional<WorkspaceSnapshot> snapshot = repo.loadWorkspace(workspaceId);
            std::shared_ptr<LoadedWorkspace> loaded;
            if (snapshot) {
                loaded = std::make_shared<LoadedWorkspace>();
                // A large roster's names are put in order beside the schedules' threads;
                // the future is gone before the snapshot, whatever throws.
                const std::vector<Employee>& employees = snapshot->employees;
                std::future<std::vector<std::size_t>> order;
                if (employees.size() >= kRosterOrderedAside)
                    order = std::async(std::launch::async,
                                       [&employees] { return rosterNameOrder(employees); });
                loaded->schedules = precomputeSchedules(*snapshot);
                loaded->nameOrder =
                    order.valid() ? order.get() : rosterNameOrder(snapshot->employees);
                loaded->snapshot = std::move(*snapshot);
            }
            return loaded;
        }));
        std::shared_ptr<LoadedWorkspace> loaded = co_await std::move(loading);
        if (!loaded) {
            if (failure)
                *failure = QStringLiteral("工作区不存在");
            co_return std::nullopt;
        }
        co_return std::optional<LoadedWorkspace>(std::move(*loaded));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // Reported by the caller as "could not be loaded".
        if (failure)
            *failure = exceptionText(std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<FlushResult> WorkspaceNavigator::flush() {
    try {
        auto flushing = whileAlive(this, m_store.flushPersist());
        co_await std::move(flushing);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        co_return FlushResult{std::current_exception()};
    }
    co_return FlushResult{};
}

QCoro::Task<bool> WorkspaceNavigator::flushBeforeLeaving(QString refusal) {
    auto flushing = whileAlive(this, flush());
    const std::exception_ptr failure = (co_await std::move(flushing)).failure;
    if (!failure)
        co_return true;
    // The edits are still marked and still on screen; leaving now would drop them with the
    // workspace, so the caller stays and the clerk learns why.
    QString reason = m_store.lastPersistError() ? toQString(*m_store.lastPersistError())
                                                : exceptionText(failure);
    if (reason.isEmpty())
        reason = QStringLiteral("保存失败");
    say(NotifyKind::Error, QStringLiteral("%1：当前编辑尚未保存。%2").arg(refusal, reason));
    co_return false;
}

QCoro::Task<> WorkspaceNavigator::install(LoadedWorkspace loaded, QString notice, NotifyKind kind,
                                          int durationMs) {
    const std::string id = loaded.snapshot.workspace.id;
    if (m_store.hydrated())
        m_store.switchWorkspaceSnapshot(std::move(loaded.snapshot), std::move(loaded.schedules),
                                        std::move(loaded.nameOrder));
    else
        m_store.hydrateFromSnapshot(std::move(loaded.snapshot), std::move(loaded.schedules),
                                    std::move(loaded.nameOrder));
    remember(id);
    // A new year is not in the list yet; a switch leaves the list as it was.
    if (std::none_of(m_workspaces.begin(), m_workspaces.end(),
                     [&id](const WorkspaceSummary& w) { return w.id == id; })) {
        auto listing = whileAlive(this, refreshList());
        co_await std::move(listing);
    }
    if (!notice.isEmpty())
        say(kind, notice, durationMs);
}

QCoro::Task<bool> WorkspaceNavigator::loadAndInstall(std::string workspaceId, QString notice,
                                                     QString failure, NotifyKind kind) {
    auto loading = whileAlive(this, load(workspaceId));
    auto snapshot = co_await std::move(loading);
    if (!snapshot) {
        if (!failure.isEmpty())
            say(NotifyKind::Error, failure);
        co_return false;
    }
    auto installing = whileAlive(this, install(std::move(*snapshot), notice, kind));
    co_await std::move(installing);
    co_return true;
}

QCoro::Task<bool> WorkspaceNavigator::openWorkspace(std::string workspaceId, QString notice) {
    if (!repo())
        co_return false;
    auto flushing = whileAlive(this, flushBeforeLeaving(QStringLiteral("未切换")));
    if (!co_await std::move(flushing))
        co_return false;
    auto opening = whileAlive(this, loadAndInstall(workspaceId, notice, QString()));
    co_return co_await std::move(opening);
}

QCoro::Task<bool> WorkspaceNavigator::switchYear(int year) {
    const auto& unit = m_store.organization();
    if (!repo() || !unit || (m_store.workspace() && m_store.workspace()->year == year))
        co_return false;
    const auto years = currentUnitYears();
    if (std::find(years.begin(), years.end(), year) == years.end()) {
        say(NotifyKind::Error, QStringLiteral("%1 年工作区不存在").arg(year));
        co_return false;
    }
    const std::string unitId = unit->id;
    auto flushing = whileAlive(this, flushBeforeLeaving(QStringLiteral("未切换")));
    if (!co_await std::move(flushing))
        co_return false;
    try {
        auto listing = whileAlive(this, refreshList());
        co_await std::move(listing);
    } catch (const std::exception&) {
        // The list as last read still names the year.
    }
    std::optional<std::string> target;
    for (const auto& w : m_workspaces)
        if (w.orgId == unitId && w.year == year)
            target = w.id;
    if (!target) {
        say(NotifyKind::Error, QStringLiteral("无法打开该年度工作区"));
        co_return false;
    }
    auto opening =
        whileAlive(this, loadAndInstall(*target, QStringLiteral("已切换到 %1 年").arg(year),
                                        QStringLiteral("无法加载该年度数据")));
    co_return co_await std::move(opening);
}

QCoro::Task<bool> WorkspaceNavigator::createNextYear() {
    auto r = repo();
    const auto years = currentUnitYears();
    if (!r || !m_store.organization() || years.empty()) {
        say(NotifyKind::Error, QStringLiteral("无法新建年度"));
        co_return false;
    }
    const Organization unit = *m_store.organization();
    const int latest = years.front();
    // The next year is rolled over from what the database holds, so it must hold the edits.
    auto flushing = whileAlive(this, flushBeforeLeaving(QStringLiteral("未新建年度")));
    if (!co_await std::move(flushing))
        co_return false;
    RolloverOutcome outcome;
    try {
        auto creating = whileAlive(this, r->run([unit, latest](WorkspaceRepository& repo) {
            return repo.createNextYearWithInherit(unit, latest);
        }));
        outcome = co_await std::move(creating);
    } catch (const std::exception& e) {
        say(NotifyKind::Error, QString::fromUtf8(e.what()));
        co_return false;
    }
    if (!outcome.ok) {
        say(NotifyKind::Error, toQString(outcome.error));
        co_return false;
    }
    const QString skipped =
        outcome.skippedEmployeeCount > 0
            ? QStringLiteral("，跳过已离职 %1 人").arg(outcome.skippedEmployeeCount)
            : QString();
    const QString payees =
        outcome.inheritedPayeeCount > 0
            ? QStringLiteral("，收款人 %1 名（不含支付）").arg(outcome.inheritedPayeeCount)
            : QString();
    const QString created = QStringLiteral("已新建 %1 年，继承在职 %2 人及期末工资明细%3%4")
                                .arg(outcome.nextYear)
                                .arg(outcome.inheritedEmployeeCount)
                                .arg(skipped, payees);
    auto opening = whileAlive(
        this, loadAndInstall(outcome.workspace.id, created, QString(), NotifyKind::Success));
    if (co_await std::move(opening))
        co_return true;
    say(NotifyKind::Error, QStringLiteral("新建年度成功但加载失败"));
    auto listing = whileAlive(this, refreshList());
    co_await std::move(listing);
    co_return false;
}

QCoro::Task<bool> WorkspaceNavigator::switchUnit(std::string unitId) {
    const auto& unit = m_store.organization();
    if (!repo() || !unit || unit->id == unitId)
        co_return false;
    auto listing = whileAlive(this, refreshList());
    co_await std::move(listing);
    const int wantedYear = m_store.workspace() ? m_store.workspace()->year : m_currentYear();
    const std::optional<WorkspaceSummary> target =
        unitWorkspaceFor(m_workspaces, unitId, wantedYear);
    if (!target)
        co_return false;
    const QString notice =
        QStringLiteral("已切换到 %1 · %2 年").arg(toQString(target->orgName)).arg(target->year);
    auto opening = whileAlive(this, openWorkspace(target->id, notice));
    co_return co_await std::move(opening);
}

QCoro::Task<OpenOutcome> WorkspaceNavigator::openCreatedUnit(std::string unitId, int startYear) {
    if (!repo())
        co_return OpenOutcome::Unavailable;
    auto listing = whileAlive(this, refreshList());
    co_await std::move(listing);
    const std::optional<WorkspaceSummary> target =
        unitWorkspaceFor(m_workspaces, unitId, startYear);
    std::optional<LoadedWorkspace> snapshot;
    if (target) {
        auto loading = whileAlive(this, load(target->id));
        snapshot = co_await std::move(loading);
    }
    if (!snapshot) {
        say(NotifyKind::Success, QStringLiteral("单位已创建。请在「员工花名册」中新建员工。"));
        co_return OpenOutcome::Unavailable;
    }
    auto flushing = whileAlive(this, flushBeforeLeaving(QStringLiteral("单位已创建，但未切换")));
    if (!co_await std::move(flushing))
        co_return OpenOutcome::Stayed;
    auto installing = whileAlive(
        this, install(std::move(*snapshot),
                      QStringLiteral("已创建「%1」· %2 年。请在「员工花名册」中新建员工。")
                          .arg(toQString(target->orgName))
                          .arg(target->year),
                      NotifyKind::Success));
    co_await std::move(installing);
    co_return OpenOutcome::Opened;
}

QCoro::Task<> WorkspaceNavigator::afterUnitDeleted(bool wasCurrent) {
    auto r = repo();
    if (!r)
        co_return;
    auto listing = whileAlive(this, refreshList());
    co_await std::move(listing);
    if (!wasCurrent)
        co_return;
    if (!m_workspaces.empty()) {
        const WorkspaceSummary first = m_workspaces.front();
        auto opening = whileAlive(
            this,
            loadAndInstall(
                first.id,
                QStringLiteral("已切换到 %1 · %2").arg(toQString(first.orgName)).arg(first.year),
                QString()));
        co_await std::move(opening);
        co_return;
    }
    // Units remain, but none has a workspace: give the first one this year's.
    const int year = m_currentYear();
    std::optional<OrgAndWorkspace> created;
    try {
        auto ensuring = whileAlive(
            this, r->run([year](WorkspaceRepository& repo) -> std::optional<OrgAndWorkspace> {
                const auto units = repo.listOrganizations();
                if (units.empty())
                    return std::nullopt;
                return repo.ensureOrgAndWorkspace(units.front().name, year);
            }));
        created = co_await std::move(ensuring);
    } catch (const std::exception& e) {
        say(NotifyKind::Error, QString::fromUtf8(e.what()));
        co_return;
    }
    if (!created)
        co_return;
    WorkspaceSnapshot empty;
    empty.organization = created->organization;
    empty.workspace = created->workspace;
    empty.boardLayout = m_store.boardLayout();
    m_store.switchWorkspaceSnapshot(std::move(empty));
    m_store.resetBoardLayout();
    try {
        auto saving = whileAlive(this, m_store.persistNow());
        co_await std::move(saving);
    } catch (const std::exception&) {
        // The failure's wording reaches lastPersistError and its notification.
    }
    remember(created->workspace.id);
    auto relisting = whileAlive(this, refreshList());
    co_await std::move(relisting);
    say(NotifyKind::Message, QStringLiteral("已切换到 %1。请在「员工花名册」中新建员工。")
                                 .arg(toQString(created->organization.name)));
}

QCoro::Task<> WorkspaceNavigator::afterUnitRenamed(std::string unitId, std::string name) {
    m_store.renameOrganization(unitId, name);
    auto listing = whileAlive(this, refreshList());
    co_await std::move(listing);
    say(NotifyKind::Success, QStringLiteral("已将单位重命名为「%1」").arg(toQString(name)));
}

QCoro::Task<bool> WorkspaceNavigator::openAfterRestore() {
    auto listing = whileAlive(this, refreshList());
    co_await std::move(listing);
    if (m_workspaces.empty()) {
        m_store.enterEmptyState();
        co_return false;
    }
    const std::string target = workspaceToOpen();
    auto loading = whileAlive(this, load(target));
    auto snapshot = co_await std::move(loading);
    if (!snapshot) {
        // The shown workspace was replaced; showing its old figures would invite edits of
        // data that is gone.
        m_store.enterEmptyState();
        co_return true;
    }
    m_store.switchWorkspaceSnapshot(std::move(snapshot->snapshot), std::move(snapshot->schedules));
    remember(target);
    co_return true;
}

} // namespace qv
