/*
 * Runs the toolbar that moves salary data between the store and files: CSV and workbook export, a
 * blank template, and import. Each button starts a coroutine that reads the store on the interface
 * thread, asks for a path, hands the slow work to another thread and comes back to report the
 * result. Exports work on a snapshot and are bracketed by beginExport and endExport; imports are
 * bracketed by setImporting and pass through m_flow, which reads, applies and remembers. A sheet
 * with unknown columns leaves the import path for the mapping dialog, whose confirmation starts a
 * second import. Waits on dialogs and worker results are wrapped in whileAlive because the toolbar
 * can go away meanwhile.
 */
#include "ui/panels/salary_entry/salary_csv_toolbar.h"
#include "state/run_off_thread.h"
#include "ui/widgets/flow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <QCoroFuture>

#include <exception>
#include <map>
#include <memory>

#include "exchange/input_limits.h"
#include "exchange/name_order.h"
#include "exchange/salary_csv.h"
#include "exchange/salary_file.h"
#include "host/whole_file.h"
#include "persistence/settings_store.h"
#include "ui/panels/salary_entry/column_mapping_dialog.h"
#include "ui/panels/salary_entry/import_messages_dialog.h"
#include "ui/shell/salary_import_flow.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/while_alive.h"

Q_LOGGING_CATEGORY(lcSalaryCsv, "quorvane.csv")

namespace qv {

namespace {

QStringList csvFilters() {
    return {QStringLiteral("CSV 文件 (*.csv)")};
}

// What the import takes: the program's CSV, the text a spreadsheet saves in any of its
// encodings, and Excel or WPS workbooks.
QStringList importFilters() {
    return {QStringLiteral("工资表 (*.csv *.txt *.xlsx *.xls)"),
            QStringLiteral("CSV 文件 (*.csv *.txt)"),
            QStringLiteral("Excel 工作簿 (*.xlsx *.xls)")};
}

// What a flow reads from the store, taken on the interface thread. The maps are immutable
// and shared, so the copy is a handful of reference counts and stays valid off the thread
// however the user goes on editing.
struct StoreSnapshot {
    EmployeeMap employees;
    MonthlyRecordsMap records;
    BonusMap bonuses;
};

// Runs on the worker and turns the snapshot into plain containers for collectExportEntries.
// Without onlyId everyone is taken; with it the loop skips all other ids, so an id that is not in
// the snapshot yields no employee. Cancelling surfaces as an exception, which the callers catch
// inside their worker lambda.
std::vector<SalaryExportEntry> exportEntries(const StoreSnapshot& s,
                                             const std::optional<std::string>& onlyId,
                                             const CancelToken& cancel) {
    std::vector<Employee> employees;
    std::map<std::string, YearRecords> records;
    std::map<std::string, double> bonuses;
    employees.reserve(onlyId ? 1 : s.employees.size());
    for (const auto& [id, employee] : s.employees) {
        if (onlyId && id != *onlyId)
            continue;
        cancel.throwIfCancelled();
        employees.push_back(*employee);
        // Both the lookup and the stored pointer can be null. Such an employee still goes into the
        // employees list, just without an entry in records.
        if (const auto* months = s.records.find(id); months && *months)
            records.emplace(id, **months);
        // A missing bonus adds no entry, while a stored bonus of 0 adds one with 0, so
        // collectExportEntries can tell the two apart.
        if (const double* bonus = s.bonuses.find(id))
            bonuses.emplace(id, *bonus);
    }
    // The last chance to stop before collecting, which gets no token; it also covers a cancel that
    // came while the final employee was being copied.
    cancel.throwIfCancelled();
    return collectExportEntries(employees, records, bonuses,
                                onlyId ? std::optional<std::string_view>(*onlyId) : std::nullopt);
}

// The result a worker hands back to the interface thread. ok and cancelled are never both true,
// but a cancelled job also has ok == false, so callers test cancelled first; otherwise a cancel
// would be reported as a failed save.
struct WriteOutcome {
    bool ok = false;
    bool cancelled = false;
    QString error; // the system's reason, for the log
};

} // namespace

// Wires the buttons to their flows. notifications may be null: notify() then drops the text. The
// dialogs and the clock start as the native dialogs and the current date, and setFileDialogs and
// setClock replace them.
SalaryCsvToolbar::SalaryCsvToolbar(AppStore& store, NotificationHost* notifications,
                                   QWidget* parent)
    : QWidget(parent), m_store(store), m_notifications(notifications),
      m_dialogs(nativeFileDialogs()), m_today([] { return QDate::currentDate(); }),
      m_flow(std::make_unique<SalaryImportFlow>(store)) {

    auto* flow = new FlowLayout(this, 8, 6);
    flow->setContentsMargins(0, 0, 0, 0);

    m_exportAll = new QPushButton(QStringLiteral("导出全部"), this);
    setButtonIcon(m_exportAll, IconName::Download);
    m_exportAll->setToolTip(
        QStringLiteral("导出当前单位全部员工 1–12 月工资明细为 CSV（Excel 可打开）"));
    styleButton(m_exportAll, ButtonKind::Secondary, ButtonSize::Small);

    m_exportCurrent = new QPushButton(QStringLiteral("导出当前"), this);
    m_exportCurrent->setObjectName(QStringLiteral("csvExportCurrent"));
    setButtonIcon(m_exportCurrent, IconName::Download);
    m_exportCurrent->setToolTip(QStringLiteral("仅导出当前选中员工"));
    styleButton(m_exportCurrent, ButtonKind::Secondary, ButtonSize::Small);

    m_exportWorkbook = new QPushButton(QStringLiteral("导出 Excel"), this);
    m_exportWorkbook->setObjectName(QStringLiteral("qvExportWorkbook"));
    setButtonIcon(m_exportWorkbook, IconName::Download);
    m_exportWorkbook->setToolTip(
        QStringLiteral("导出当前单位全部员工 1–12 月工资明细为 Excel 工作簿（.xlsx）"));
    styleButton(m_exportWorkbook, ButtonKind::Secondary, ButtonSize::Small);

    m_template = new QPushButton(QStringLiteral("下载模板"), this);
    m_template->setObjectName(QStringLiteral("csvTemplate"));
    setButtonIcon(m_template, IconName::Spreadsheet);
    styleButton(m_template, ButtonKind::Secondary, ButtonSize::Small);

    m_import = new QPushButton(QStringLiteral("导入 CSV"), this);
    m_import->setObjectName(QStringLiteral("csvImport"));
    setButtonIcon(m_import, IconName::Upload);
    m_import->setToolTip(QStringLiteral("从 CSV 导入；按姓名匹配，不存在则自动新建员工"));
    styleButton(m_import, ButtonKind::Primary, ButtonSize::Small);

    // While a file is read: how far, so that a large workbook does not look like a hang.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("qvImportProgress"));
    // The bar counts in thousandths, the unit of m_progressPermille: a stored 250 fills a quarter
    // of it.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(120);
    m_progress->setAccessibleName(QStringLiteral("导入进度"));
    m_progress->hide();
    // Shared and atomic because the reader gets it through m_flow->read while the timer below
    // loads it on the interface thread. Shared ownership keeps the counter valid for a reader that
    // outlives this widget.
    m_progressPermille = std::make_shared<std::atomic<int>>(0);
    m_cancelImport = new QPushButton(QStringLiteral("取消"), this);
    m_cancelImport->setObjectName(QStringLiteral("qvImportCancel"));
    m_cancelImport->setToolTip(QStringLiteral("停止读取文件，不导入任何数据"));
    styleButton(m_cancelImport, ButtonKind::Secondary, ButtonSize::Small);
    m_cancelImport->hide();
    m_cancelExport = new JobCancelButton(QStringLiteral("qvExportCancel"),
                                         QStringLiteral("停止导出，不写入文件"), this);
    m_progressTimer = new QTimer(this);
    // The bar is polled ten times a second instead of being signalled by the reader, so the number
    // of progress updates does not load the event loop. The timer runs only while
    // setImporting(true) holds.
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this,
            [this] { m_progress->setValue(m_progressPermille->load()); });

    m_hint =
        new QLabel(QStringLiteral("建议先「下载模板」填写再导入；按姓名匹配，缺员自动建档"), this);
    setTextRole(m_hint, TextRole::Hint);

    for (QWidget* w : {static_cast<QWidget*>(m_exportAll), static_cast<QWidget*>(m_exportCurrent),
                       static_cast<QWidget*>(m_exportWorkbook), static_cast<QWidget*>(m_template),
                       static_cast<QWidget*>(m_import), static_cast<QWidget*>(m_progress),
                       static_cast<QWidget*>(m_cancelImport), static_cast<QWidget*>(m_cancelExport),
                       static_cast<QWidget*>(m_hint)})
        flow->addWidget(w);

    connect(m_exportAll, &QPushButton::clicked, this,
            [this] { startFlow(exportAll(), m_notifications); });
    connect(m_exportCurrent, &QPushButton::clicked, this,
            [this] { startFlow(exportCurrent(), m_notifications); });
    connect(m_exportWorkbook, &QPushButton::clicked, this,
            [this] { startFlow(exportWorkbook(), m_notifications); });
    connect(m_template, &QPushButton::clicked, this,
            [this] { startFlow(downloadTemplate(), m_notifications); });
    connect(m_import, &QPushButton::clicked, this,
            [this] { startFlow(importCsv(), m_notifications); });
    connect(m_cancelImport, &QPushButton::clicked, this, [this] { m_flow->cancel(); });
    // Only these three changes affect what refresh() shows: the selection decides one button, the
    // roster one tooltip. Edits of amounts need no refresh, since the exports read the store when
    // they run.
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & (StoreChange::Workspace | StoreChange::Roster | StoreChange::Selection))
            refresh();
    });
    refresh();
}

SalaryCsvToolbar::~SalaryCsvToolbar() = default;

void SalaryCsvToolbar::setFileDialogs(FileDialogs dialogs) {
    m_dialogs = std::move(dialogs);
}

void SalaryCsvToolbar::setClock(std::function<QDate()> today) {
    m_today = std::move(today);
}

// Brings the parts that depend on the store up to date. It runs on construction, on store changes
// and at the end of an export. The template tooltip has two texts because an empty roster leads to
// a template with sample rows.
void SalaryCsvToolbar::refresh() {
    m_exportCurrent->setEnabled(m_store.selectedEmployee() != nullptr);
    m_template->setToolTip(
        m_store.employees().empty()
            ? QStringLiteral("下载标准导入模板（含示例员工与样例金额），Excel 打开填写后导入")
            : QStringLiteral("按当前花名册生成空白导入模板（姓名+12月），填好后点「导入 CSV」"));
}

void SalaryCsvToolbar::notify(NotifyKind kind, const QString& text, int durationMs) {
    if (m_notifications)
        m_notifications->notify(kind, text, durationMs);
}

QWidget* SalaryCsvToolbar::dialogParent() const {
    return visibleWindow(this);
}

// Opens the full list for an import that took nothing. With one message it does nothing, because
// the caller has already put that one in the notification; with 3 it lists all 3, the first
// included.
void SalaryCsvToolbar::showImportMessages(const QString& summary,
                                          const std::vector<std::string>& messages) {
    // One message fits the notification; more are listed where all of them can be read.
    if (messages.size() < 2)
        return;
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(messages.size()));
    for (const std::string& m : messages)
        lines << toQString(m);
    // Not leaked: the dialog deletes itself when it closes.
    auto* dialog = new ImportMessagesDialog(dialogParent(), summary, lines);
    dialog->open();
}

// Shown after a completed import when there is more to say than the notification holds. New
// employees alone are enough, even with no messages, because the clerk may want to change how they
// were hired; without new employees it takes at least two messages.
void SalaryCsvToolbar::showImportSummary(const SalaryImportRead& read,
                                         const SalaryImportReport& report) {
    const bool created = !report.outcome.createdEmployees.empty();
    if (!created && report.messages.size() < 2)
        return;
    QStringList lines;
    for (const std::string& m : report.messages)
        lines << toQString(m);
    auto* dialog = new ImportMessagesDialog(
        dialogParent(), QStringLiteral("导入完成（%1）。").arg(report.summary), lines);
    if (created) {
        dialog->setCreatedNote(report.createdNote);
        // Asked after readAndApply has called remember(), so the box starts from the flow's
        // current choice. Connecting below this line is no problem for the starting state, which
        // is set silently.
        dialog->offerHireChoice(m_flow->hireAtFirstIncome());
        // The read and the report stay with the dialog for as long as the choice can change.
        auto kept = std::make_shared<std::pair<SalaryImportRead, SalaryImportReport>>(read, report);
        // rehire() works on the store whether or not the dialog survives, so only the update of
        // the note is guarded by this pointer.
        QPointer<ImportMessagesDialog> shown(dialog);
        connect(dialog, &ImportMessagesDialog::hireChoiceChanged, this,
                [this, kept, shown](bool on) {
                    const QString note = m_flow->rehire(kept->first, kept->second, on);
                    if (shown)
                        shown->setCreatedNote(note);
                });
    }
    dialog->open();
}

// The shared path of the CSV exports and the template: ask, check, write, report failure. It
// returns the final path, or nullopt when nothing was written. Apart from a dismissed dialog, the
// reason has then already been notified, so callers only add the success message and emit
// flowFinished. The parameters are taken by value because they must live in the coroutine across
// its suspensions.
QCoro::Task<std::optional<QString>>
SalaryCsvToolbar::saveCsv(QString title, QString fileName,
                          std::function<std::string(const CancelToken&)> build) {
    const QString proposed = startFolder() + u'/' + fileName;
    // Every argument of a co_await is a named local: GCC 12 mishandles temporaries that
    // live across a suspension.
    QCoro::Task<std::optional<QString>> asking =
        whileAlive(this, m_dialogs.saveFile(dialogParent(), title, proposed, csvFilters(),
                                            QStringLiteral("csv")));
    std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    // A bare "wages" becomes "wages.csv", while "wages.txt" keeps the extension it has. This comes
    // before the folder check and the write so that both use the final name, which is also the one
    // returned.
    QString path = *chosen;
    // The file is a CSV whatever the user typed: without an extension it gets ".csv".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    if (!folderExists(path))
        co_return std::nullopt;
    m_flow->rememberFolder(QFileInfo(path).absolutePath());

    // Begun only after the dialog and the folder check, so the early returns above have no buttons
    // to restore.
    const CancelSource job = beginExport();
    // The worker captures values only, never this, so it does not touch the widget. build(cancel)
    // is an argument and is evaluated before writeWholeFile starts; a cancel during building
    // therefore leaves the target file untouched.
    QFuture<WriteOutcome> writing =
        runOffThread([path, build = std::move(build), cancel = job.token()] {
            WriteOutcome out;
            try {
                // Owner-only, the template too: it lists the roster's names.
                const auto failure =
                    writeWholeFile(path, build(cancel), FilePrivacy::OwnerOnly, cancel);
                out.ok = !failure;
                out.error = failure.value_or(QString());
            } catch (const Cancelled&) {
                out.cancelled = true;
            }
            return out;
        });
    QCoro::Task<WriteOutcome> waiting = whileAlive(this, writing);
    const WriteOutcome written = co_await std::move(waiting);
    // Comes before the outcome is examined, so that success, failure and cancel all give the
    // buttons back.
    endExport();
    if (written.cancelled) {
        notify(NotifyKind::Message, QStringLiteral("已取消导出，未写入文件"));
        co_return std::nullopt;
    }
    if (!written.ok) {
        // The full path and the system's reason go to the log; the clerk sees just the file name
        // and what to try.
        qCWarning(lcSalaryCsv).noquote() << "salary csv write failed:" << path << written.error;
        notify(NotifyKind::Error,
               QStringLiteral("保存失败：无法写入「%1」，请换一个位置或关闭占用该文件的程序后重试")
                   .arg(QFileInfo(path).fileName()));
        co_return std::nullopt;
    }
    co_return path;
}

// Where the file dialogs start, for saving and importing alike. A folder kept by the flow wins;
// otherwise it is the first of Documents, Downloads and Home that is an existing directory. The
// exports record their folder through rememberFolder once a path has passed the folder check.
QString SalaryCsvToolbar::startFolder() const {
    if (const std::optional<QString> kept = m_flow->lastFolder())
        return *kept;
    // A proposed folder must exist: a dialog opened in a missing one shows nothing useful,
    // and the save would then fail for a reason the clerk cannot see.
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
                                QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

// Checks the parent folder, not the file: for "/a/b.csv" it looks at "/a". It notifies the clerk
// itself, so a caller that gets false just ends its flow.
bool SalaryCsvToolbar::folderExists(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    notify(NotifyKind::Error, QStringLiteral("保存失败：文件夹「%1」不存在，请换一个位置")
                                  .arg(QDir::toNativeSeparators(folder)));
    return false;
}

// Proposes the name for exportAll and exportWorkbook and also acts as their check for an empty
// roster. On nullopt the clerk has already been told. The name ends in ".csv", which
// exportWorkbook relies on when it swaps the extension.
std::optional<QString> SalaryCsvToolbar::wholeUnitFileName() {
    if (m_store.employees().size() == 0) {
        notify(NotifyKind::Message, QStringLiteral("暂无员工可导出，可先导入 CSV 或添加员工"));
        return std::nullopt;
    }
    const QDate today = m_today();
    const auto& unit = m_store.organization();
    const auto& ws = m_store.workspace();
    // The view points into the unit's name in the store. That holds because the name is built
    // before any suspension; keeping the view across a co_await would not be valid.
    return toQString(
        salaryExportFileName(unit ? std::optional<std::string_view>(unit->name) : std::nullopt,
                             ws ? std::optional<int>(ws->year) : std::nullopt,
                             DateParts{today.year(), today.month(), today.day()}));
}

QCoro::Task<> SalaryCsvToolbar::exportAll() {
    // Taken in the same uninterrupted stretch as the snapshot below, so the number in the success
    // message matches the roster that was exported, even if someone is added while the dialog is
    // open.
    const std::size_t count = m_store.employees().size();
    const std::optional<QString> fileName = wholeUnitFileName();
    if (!fileName) {
        Q_EMIT flowFinished();
        co_return;
    }
    // Taken before the save dialog appears: the file shows the data as it was when the button was
    // pressed.
    StoreSnapshot snapshot{m_store.employees(), m_store.monthlyRecords(), m_store.bonusRecords()};
    std::function<std::string(const CancelToken&)> build = [snapshot](const CancelToken& cancel) {
        return buildSalaryCsv(exportEntries(snapshot, std::nullopt, cancel));
    };
    QCoro::Task<std::optional<QString>> saving =
        saveCsv(QStringLiteral("导出全部员工工资明细"), *fileName, std::move(build));
    const std::optional<QString> path = co_await std::move(saving);
    if (path)
        notify(NotifyKind::Success, QStringLiteral("已导出 %1 人 × 12 月（%2）")
                                        .arg(count)
                                        .arg(QFileInfo(*path).fileName()));
    // Sent at the end of the flow whatever came of it. The early return above sends it too, so
    // whoever waits for the signal is not left hanging.
    Q_EMIT flowFinished();
}

QCoro::Task<> SalaryCsvToolbar::exportCurrent() {
    const Employee* employee = m_store.selectedEmployee();
    if (!employee) {
        notify(NotifyKind::Message, QStringLiteral("请先选择员工"));
        Q_EMIT flowFinished();
        co_return;
    }
    // The id and name are copied because employee points into the store, which may change while
    // the dialog is open or the file is being written. Nothing after the first co_await may use
    // employee, unit or ws.
    const std::string id = employee->id;
    const std::string name = employee->name;
    const QDate today = m_today();
    const auto& unit = m_store.organization();
    const auto& ws = m_store.workspace();
    // A missing or empty unit name falls back to "单位", so the proposed name has no leading
    // underscore: "单位" and "张三" give "单位_张三" as its unit part.
    const std::string unitName = unit && !unit->name.empty() ? unit->name : std::string("单位");
    const std::string fileName = salaryExportFileName(
        unitName + "_" + name, ws ? std::optional<int>(ws->year) : std::nullopt,
        DateParts{today.year(), today.month(), today.day()});
    // Holds the whole roster, which costs only reference counts; the id passed to exportEntries
    // narrows it to one employee on the worker.
    StoreSnapshot snapshot{m_store.employees(), m_store.monthlyRecords(), m_store.bonusRecords()};
    std::function<std::string(const CancelToken&)> build = [snapshot,
                                                            id](const CancelToken& cancel) {
        return buildSalaryCsv(exportEntries(snapshot, id, cancel));
    };
    QCoro::Task<std::optional<QString>> saving =
        saveCsv(QStringLiteral("导出当前员工工资明细"), toQString(fileName), std::move(build));
    const std::optional<QString> path = co_await std::move(saving);
    if (path)
        notify(NotifyKind::Success, QStringLiteral("已导出 %1 的 12 月数据").arg(toQString(name)));
    Q_EMIT flowFinished();
}

QCoro::Task<> SalaryCsvToolbar::downloadTemplate() {
    std::vector<std::string> names;
    names.reserve(m_store.employees().size());
    for (const auto& [id, employee] : m_store.employees())
        names.push_back(employee->name);
    // Counted as the template writes them: trimmed, blanks left out.
    const auto listed = std::count_if(names.begin(), names.end(), [](const std::string& n) {
        return !QString::fromStdString(n).trimmed().isEmpty();
    });
    const QDate today = m_today();
    const auto& unit = m_store.organization();
    const auto& ws = m_store.workspace();
    const std::string fileName =
        salaryTemplateFileName(unit ? std::optional<std::string_view>(unit->name) : std::nullopt,
                               ws ? std::optional<int>(ws->year) : std::nullopt, today.year());
    std::function<std::string(const CancelToken&)> build =
        [names = std::move(names)](const CancelToken&) mutable {
            sortNames(names);
            return buildSalaryTemplate(names);
        };
    QCoro::Task<std::optional<QString>> saving =
        saveCsv(QStringLiteral("下载导入模板"), toQString(fileName), std::move(build));
    const std::optional<QString> path = co_await std::move(saving);
    if (path) {
        // Zero covers an empty roster and one whose names are all blank; both get the message
        // about the sample rows.
        if (listed > 0)
            notify(NotifyKind::Success, QStringLiteral("已下载导入模板：%1 人 × 12 月空白行（%2）")
                                            .arg(listed)
                                            .arg(QFileInfo(*path).fileName()));
        else
            notify(NotifyKind::Success,
                   QStringLiteral("已下载导入模板（含示例员工与 1 月样例金额，可按需修改）"));
    }
    Q_EMIT flowFinished();
}

// Switches off all four buttons that write files, so that one export runs at a time, and shows a
// way to cancel it. The import button is left alone. Every call must be paired with endExport; the
// token of the returned source is what the worker polls.
CancelSource SalaryCsvToolbar::beginExport() {
    for (QPushButton* b : {m_exportAll, m_exportCurrent, m_exportWorkbook, m_template})
        b->setEnabled(false);
    return m_cancelExport->start(m_store.longJobs());
}

// Undoes beginExport. m_exportCurrent is missing from the list on purpose: it may be enabled only
// with an employee selected, and refresh() decides that from the store as it is now.
void SalaryCsvToolbar::endExport() {
    m_cancelExport->finish();
    for (QPushButton* b : {m_exportAll, m_exportWorkbook, m_template})
        b->setEnabled(true);
    refresh();
}

// The single switch for the import state: the flag, the buttons, the bar and its timer change
// together. The counter is cleared at the start and at the end, so a new import does not begin
// with the last one's progress.
void SalaryCsvToolbar::setImporting(bool on) {
    m_importing = on;
    m_import->setEnabled(!on);
    m_progressPermille->store(0);
    m_progress->setValue(0);
    m_progress->setVisible(on);
    m_cancelImport->setVisible(on);
    m_cancelImport->setEnabled(on);
    if (on)
        m_progressTimer->start();
    else
        m_progressTimer->stop();
}

// Starts an import from the button: check for an open year, pick a file, pick a sheet if needed,
// then read. Each exit before readAndApply has to call setImporting(false) and emit flowFinished
// itself.
QCoro::Task<> SalaryCsvToolbar::importCsv() {
    if (m_importing)
        co_return; // one import at a time; the button is off meanwhile
    // Set before the first co_await. If it came after the file dialog, a second click could start
    // another import while the first one is still asking.
    setImporting(true);

    if (!m_store.workspace()) {
        // Without an open year the store takes nothing; "导入成功" would be a lie.
        notify(NotifyKind::Error, QStringLiteral("请先创建或打开单位与年度，再导入 CSV"));
        setImporting(false);
        Q_EMIT flowFinished();
        co_return;
    }
    const QString folder = startFolder();
    QCoro::Task<std::optional<QString>> asking = whileAlive(
        this, m_dialogs.openFile(dialogParent(), QStringLiteral("选择要导入的 CSV 或 Excel 文件"),
                                 importFilters(), folder));
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || chosen->isEmpty()) {
        setImporting(false);
        Q_EMIT flowFinished();
        co_return;
    }
    // Must finish before the read, because it leaves its answer in m_importSheet, which
    // readAndApply passes on. False means the clerk dismissed the sheet picker.
    QCoro::Task<bool> choosing = chooseImportSheet(*chosen);
    if (!co_await std::move(choosing)) {
        notify(NotifyKind::Message, QStringLiteral("已取消导入，未导入任何数据"));
        setImporting(false);
        Q_EMIT flowFinished();
        co_return;
    }
    // No mapping and no earlier rows: this is the first read of the file. readAndApply ends the
    // import state and emits flowFinished, so nothing may follow here.
    QCoro::Task<> reading = readAndApply(*chosen, std::nullopt, {}, m_flow->hireAtFirstIncome());
    co_await std::move(reading);
}

// Settles which worksheet is read and stores it in m_importSheet, where an empty name means that
// none was chosen. It returns false only when the picker is dismissed. Two sheets with data lead
// to a question; one with data and two without do not.
QCoro::Task<bool> SalaryCsvToolbar::chooseImportSheet(QString path) {
    // Cleared first, so that a sheet chosen for an earlier workbook is not carried over to this
    // file.
    m_importSheet.clear();
    QFuture<QStringList> listing = runOffThread([path] {
        std::vector<XlsxSheet> sheets;
        QStringList withData;
        // A result from listXlsxSheets means failure and leaves the list empty. That is not
        // reported here: the import goes on, and the real read decides what to tell the clerk.
        if (!listXlsxSheets(path.toStdString(), sheets))
            for (const XlsxSheet& sheet : sheets)
                if (sheet.holdsData)
                    withData << toQString(sheet.name);
        return withData;
    });
    QCoro::Task<QStringList> waiting = whileAlive(this, listing);
    const QStringList withData = co_await std::move(waiting);
    // One sheet with data, or none: the first visible worksheet is read, as always.
    if (withData.size() < 2 || !m_dialogs.choose)
        co_return true;
    QCoro::Task<std::optional<QString>> asking = whileAlive(
        this, m_dialogs.choose(dialogParent(), QStringLiteral("选择要导入的工作表"),
                               QStringLiteral("工作簿中有多个工作表含有数据，请选择要导入的一个："),
                               withData));
    const std::optional<QString> sheet = co_await std::move(asking);
    if (!sheet)
        co_return false;
    m_importSheet = sheet->toStdString();
    co_return true;
}

// The second import of a foreign sheet, started by the mapping dialog's confirmation. It sets the
// import state afresh and shares the rest with importCsv; m_importSheet still holds the sheet
// chosen for the first read.
QCoro::Task<> SalaryCsvToolbar::importWithMapping(QString path, SalaryColumnMapping mapping,
                                                  PreviewRows rows, bool hireAtFirstIncome) {
    if (m_importing)
        co_return;
    setImporting(true);
    QCoro::Task<> reading = readAndApply(path, mapping, std::move(rows), hireAtFirstIncome);
    co_await std::move(reading);
}

void SalaryCsvToolbar::cancelImport() {
    m_flow->cancel();
}

// Reads off the thread, then judges the result and applies it on the interface thread. The store
// stays unchanged on every exit before apply(). With a mapping the columns come from the clerk;
// without one the reader has to recognise them.
QCoro::Task<> SalaryCsvToolbar::readAndApply(QString path,
                                             std::optional<SalaryColumnMapping> mapping,
                                             PreviewRows rows, bool hireAtFirstIncome) {
    // Every exit but the foreign layout calls this as its last step. The button comes back on
    // before the signal, so a listener may start the next import straight away.
    auto finish = [this] {
        setImporting(false);
        Q_EMIT flowFinished();
    };
    QCoro::Task<SalaryImportRead> reading = whileAlive(
        this, m_flow->read(path, mapping, std::move(rows), m_progressPermille, m_importSheet));
    const SalaryImportRead read = co_await std::move(reading);

    using Status = SalaryImportRead::Status;
    // Every status except Rows ends the coroutine inside the switch; only Rows reaches the code
    // that changes the store.
    switch (read.status) {
    case Status::Cancelled:
        notify(NotifyKind::Message, QStringLiteral("已取消导入，未导入任何数据"));
        finish();
        co_return;
    case Status::Failed:
        qCWarning(lcSalaryCsv).noquote() << "salary csv import failed:" << path << read.failure;
        notify(NotifyKind::Error, QStringLiteral("读取文件失败，请使用 UTF-8 CSV"));
        finish();
        co_return;
    case Status::Refused:
        notify(NotifyKind::Error, toQString(read.refusal));
        finish();
        co_return;
    case Status::ForeignLayout: {
        // Someone else's payroll sheet: its columns are chosen, not refused.
        setImporting(false);
        QCoro::Task<> asking = openMappingDialog(path);
        co_await std::move(asking);
        Q_EMIT flowFinished();
        co_return;
    }
    case Status::NoRows:
        // The first message stands in for the general text when there is one, and
        // showImportMessages then lists them all if there are at least two.
        notify(NotifyKind::Error,
               read.messages.empty()
                   ? QStringLiteral("未解析到有效数据，请确认表头含「姓名」「月份」")
                   : toQString(read.messages.front()));
        showImportMessages(QStringLiteral("未导入任何数据。"), read.messages);
        finish();
        co_return;
    case Status::Rows:
        break;
    }
    // The file alone stays within a unit (the reader refuses more people); together with
    // the roster it may not.
    if (m_store.employees().size() + m_store.employeesAnImportWouldCreate(read.salaryImport) >
        limits::kMaxEmployeesPerUnit) {
        // Only new people count against the limit, not rows that match the roster. With room for 2
        // more, a file creating 2 goes through and one creating 3 is refused whole, before apply()
        // has changed the store.
        notify(NotifyKind::Error,
               QStringLiteral("导入后本单位将超过 %1 人（一个单位的上限），未导入任何数据")
                   .arg(QLocale(QLocale::Chinese, QLocale::China)
                            .toString(static_cast<qulonglong>(limits::kMaxEmployeesPerUnit))));
        finish();
        co_return;
    }
    // Declared outside the try block because the notification and the summary dialog below need
    // it.
    SalaryImportReport report;
    try {
        report = m_flow->apply(read, hireAtFirstIncome);
    } catch (const std::exception& e) {
        qCWarning(lcSalaryCsv).noquote() << "salary csv import failed:" << path << e.what();
        notify(NotifyKind::Error, QStringLiteral("读取文件失败，请使用 UTF-8 CSV"));
        finish();
        co_return;
    }
    // Only after a successful apply: a refused, cancelled or throwing import does not change what
    // the flow remembers. It also has to precede showImportSummary, which asks the flow for the
    // hire choice.
    m_flow->remember(read, hireAtFirstIncome);

    if (!report.messages.empty()) {
        // The two-argument arg() fills both places in one pass, so a "%2" or similar inside the
        // summary is not mistaken for a placeholder. With 3 messages the text shows the first and
        // adds a count of 3; with a single message the count is left out.
        QString text = QStringLiteral("导入完成（%1）；%2")
                           .arg(report.summary, toQString(report.messages.front()));
        if (report.messages.size() > 1)
            text += QStringLiteral("（共 %1 条提示）").arg(report.messages.size());
        notify(NotifyKind::Message, text + report.encodingNote, 8000);
    } else {
        notify(NotifyKind::Success,
               QStringLiteral("导入成功：") + report.summary + report.encodingNote, 8000);
    }
    showImportSummary(read, report);
    finish();
}

// Lets the clerk assign the columns of an unfamiliar sheet. It returns once the dialog is open and
// does not wait for an answer: the two connections below carry on from there. A failed proposal is
// notified here, and the caller emits flowFinished either way.
QCoro::Task<> SalaryCsvToolbar::openMappingDialog(QString path) {
    QCoro::Task<MappingProposal> proposing =
        whileAlive(this, m_flow->proposeMapping(path, m_importSheet));
    const MappingProposal proposal = co_await std::move(proposing);
    if (proposal.failure) {
        notify(NotifyKind::Error, toQString(*proposal.failure));
        co_return;
    }
    // A stored setting of the wrong type does not stop the import; it is only logged, since its
    // default already stands in the proposal.
    for (const std::string& key : proposal.wrongTypes)
        qCWarning(lcSalaryCsv).noquote() << "stored column mapping:" << QString::fromStdString(key)
                                         << "has the wrong type; its default is used";
    auto* dialog = new ColumnMappingDialog(dialogParent(), QFileInfo(path).fileName(),
                                           proposal.rows, proposal.mapping);
    dialog->setMonthSource(monthSourceText(proposal.monthSource));
    dialog->setHireAtFirstIncome(proposal.hireAtFirstIncome);
    QPointer<ColumnMappingDialog> shown(dialog);
    // The preview follows every change of the mapping; a read that a later change overtook
    // is dropped.
    auto generation = std::make_shared<int>(0);
    connect(dialog, &ColumnMappingDialog::mappingChanged, this,
            [this, shown, path, generation, rows = proposal.rows](const SalaryColumnMapping& m) {
                startFlow(previewMapping(shown, path, rows, m, generation), m_notifications);
            });
    // The rows already read for the proposal are handed on to the import, together with the path,
    // so this connection does not depend on the dialog's own data.
    connect(dialog, &ColumnMappingDialog::confirmed, this,
            [this, path, rows = proposal.rows](const SalaryColumnMapping& mapping, bool hire) {
                startFlow(importWithMapping(path, mapping, rows, hire), m_notifications);
            });
    dialog->open();
    // mappingChanged reports changes, so the first preview is started by hand. It uses the mapping
    // as the dialog holds it and counts as generation 1.
    startFlow(previewMapping(shown, path, proposal.rows, dialog->mapping(), generation),
              m_notifications);
}

// A coroutine of its own, every argument by value: the dialog's connection that starts it
// may be gone before the read is done.
QCoro::Task<> SalaryCsvToolbar::previewMapping(QPointer<ColumnMappingDialog> dialog, QString path,
                                               PreviewRows rows, SalaryColumnMapping mapping,
                                               std::shared_ptr<int> generation) {
    // Raised before the mapping is checked, so that a change to an incomplete mapping also
    // invalidates a read still under way; otherwise its late result would replace the empty
    // preview.
    const int mine = ++*generation;
    // A negative source means the column is not assigned, while 0 is a valid index. The name
    // column is required; the month may come from a column or from a fixed month. Without these
    // there is nothing to read, and the preview is emptied.
    if (mapping.source[kNameColumn] < 0 ||
        (!mapping.fixedMonth && mapping.source[kMonthColumn] < 0)) {
        if (dialog)
            dialog->showPreview(std::nullopt);
        co_return;
    }
    // The empty progress argument keeps a preview from moving the import's bar. m_importing stays
    // off as well, so the clerk can confirm while a preview is still being read.
    QCoro::Task<SalaryImportRead> reading =
        whileAlive(this, m_flow->read(path, mapping, std::move(rows), {}, m_importSheet));
    const SalaryImportRead read = co_await std::move(reading);
    // Both checks belong after the wait: by then the dialog may be closed, or a newer mapping may
    // have taken over.
    if (!dialog || mine != *generation)
        co_return;
    // NoRows also gets a real preview, since its messages can show why a mapping finds nothing.
    // The remaining results clear the preview and pass on the refusal text.
    if (read.status == SalaryImportRead::Status::Rows ||
        read.status == SalaryImportRead::Status::NoRows)
        dialog->showPreview(m_flow->preview(read));
    else
        dialog->showPreview(std::nullopt, toQString(read.refusal));
}

// The same steps as exportAll with saveCsv, written out here because the workbook writer needs a
// file path to write to instead of returning the text. The order has to match: path, folder check,
// beginExport, worker, endExport, then the report.
QCoro::Task<> SalaryCsvToolbar::exportWorkbook() {
    const std::size_t count = m_store.employees().size();
    const std::optional<QString> csvName = wholeUnitFileName();
    if (!csvName) {
        Q_EMIT flowFinished();
        co_return;
    }
    QString fileName = *csvName;
    // Removes exactly four characters, which fits only as long as wholeUnitFileName returns a name
    // ending in ".csv": "x.csv" becomes "x" and then "x.xlsx".
    fileName.chop(4); // ".csv"
    fileName += QStringLiteral(".xlsx");
    const QString proposed = startFolder() + u'/' + fileName;
    QCoro::Task<std::optional<QString>> asking = whileAlive(
        this, m_dialogs.saveFile(dialogParent(), QStringLiteral("导出全部员工工资明细（Excel）"),
                                 proposed, {QStringLiteral("Excel 工作簿 (*.xlsx)")},
                                 QStringLiteral("xlsx")));
    std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || chosen->isEmpty()) {
        Q_EMIT flowFinished();
        co_return;
    }
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    if (!folderExists(path)) {
        Q_EMIT flowFinished();
        co_return;
    }
    m_flow->rememberFolder(QFileInfo(path).absolutePath());

    StoreSnapshot snapshot{m_store.employees(), m_store.monthlyRecords(), m_store.bonusRecords()};
    const CancelSource job = beginExport();
    QFuture<WriteOutcome> writing = runOffThread([path, snapshot, cancel = job.token()] {
        WriteOutcome out;
        try {
            // Inside the try block because exportEntries throws when the job is cancelled.
            const std::vector<SalaryExportEntry> entries =
                exportEntries(snapshot, std::nullopt, cancel);
            // Written aside and renamed at the end, as the CSV is: no half workbook is left.
            const auto failure = writeFileAside(
                path, FilePrivacy::OwnerOnly,
                [&](const QString& part) -> std::optional<QString> {
                    // The writer returns a text on failure and nothing on success, and the lambda
                    // passes that on in the same sense. The writer itself gets no token, so a
                    // cancel does not interrupt it halfway through the workbook.
                    if (const auto failed = writeSalaryWorkbook(part.toStdString(), entries))
                        return toQString(*failed);
                    return std::nullopt;
                },
                cancel);
            out.ok = !failure;
            out.error = failure.value_or(QString());
        } catch (const Cancelled&) {
            out.cancelled = true;
        }
        return out;
    });
    QCoro::Task<WriteOutcome> waiting = whileAlive(this, writing);
    const WriteOutcome written = co_await std::move(waiting);
    endExport();
    // Tested before ok, which is false after a cancel too. All three outcomes then meet at the
    // single flowFinished below.
    if (written.cancelled) {
        notify(NotifyKind::Message, QStringLiteral("已取消导出 Excel，未写入文件"));
    } else if (!written.ok) {
        qCWarning(lcSalaryCsv).noquote()
            << "salary workbook write failed:" << path << written.error;
        notify(NotifyKind::Error,
               QStringLiteral("保存失败：无法写入「%1」，请换一个位置或关闭占用该文件的程序后重试")
                   .arg(QFileInfo(path).fileName()));
    } else {
        notify(NotifyKind::Success, QStringLiteral("已导出 %1 人 × 12 月（%2）")
                                        .arg(count)
                                        .arg(QFileInfo(path).fileName()));
    }
    Q_EMIT flowFinished();
}

} // namespace qv
