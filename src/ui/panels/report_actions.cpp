#include "ui/panels/report_actions.h"
#include "state/run_off_thread.h"
#include "ui/widgets/flow.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLabel>
#include <QLoggingCategory>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include <QCoroFuture>
#include <QCoroSignal>

#include "exchange/declaration_templates.h"
#include "exchange/salary_workbook.h"
#include "exchange/xls_writer.h"
#include "host/private_files.h"
#include "host/whole_file.h"
#include "reports/payslip_pdf.h"
#include "reports/payslip_workbook.h"
#include "reports/report_data.h"
#include "reports/report_files.h"
#include "reports/report_pdf.h"
#include "reports/results_workbook.h"
#include "ui/panels/payslip_dialog.h"
#include "ui/panels/print_preview.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modal_dialog.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/while_alive.h"

Q_LOGGING_CATEGORY(lcReports, "quorvane.reports")

namespace qv {

namespace {

// Resolves once the events already waiting have been handled. Through a future rather than
// QTimer::timeout: awaiting that signal binds its private-signal argument to null, undefined
// behaviour. Should the context go first, the promise is dropped unfinished, which finishes
// the future as cancelled and lets the awaiting flow see that its owner is gone.
QFuture<void> nextTurnOfTheEventLoop(QObject* context) {
    auto later = std::make_shared<QPromise<void>>();
    later->start();
    QTimer::singleShot(0, context, [later] { later->finish(); });
    return later->future();
}

const QString kPdfFilter = QStringLiteral("PDF 文件 (*.pdf)");

// What a finished off-thread write says: cancelled, failed with a reason, or done.
struct WriteResult {
    bool cancelled = false;
    std::optional<QString> failure;
};

QCoro::Task<std::shared_ptr<QPrinter>> askPrinter(QWidget* parent,
                                                  QPageLayout::Orientation orientation) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(orientation);
    // The documents place their own margins from the paper's corner.
    printer->setFullPage(true);
    auto* dialog = new QPrintDialog(printer.get(), parent);
    QPointer<QPrintDialog> guard(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard)
        co_return std::shared_ptr<QPrinter>();
    dialog->deleteLater();
    co_return result == QDialog::Accepted ? printer : std::shared_ptr<QPrinter>();
}

} // namespace

ReportDialogs nativeReportDialogs() {
    ReportDialogs d;
    d.files = nativeFileDialogs();
    d.printer = askPrinter;
    return d;
}

ReportActions::ReportActions(AppStore& store, Scope scope, QWidget* parent)
    : QWidget(parent), m_store(store), m_scope(scope), m_dialogs(nativeReportDialogs()),
      m_today([] { return QDate::currentDate(); }) {
    m_lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (m_lastFolder.isEmpty())
        m_lastFolder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto add = [&](const QString& text, const QString& name, const QString& tip) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setToolTip(tip);
        styleButton(button, ButtonKind::Secondary, ButtonSize::Small);
        row->addWidget(button);
        return button;
    };
    const bool unit = m_scope == Scope::Unit;
    m_pdf = add(QStringLiteral("导出 PDF"), QStringLiteral("reportPdfButton"),
                unit ? QStringLiteral("全员预扣汇总导出为 PDF（A4 横向）")
                     : QStringLiteral("所选员工的个人全年预扣明细导出为 PDF（A4）"));
    setButtonIcon(m_pdf, IconName::Download);
    m_print = add(QStringLiteral("打印"), QStringLiteral("reportPrintButton"),
                  unit ? QStringLiteral("打印全员预扣汇总")
                       : QStringLiteral("打印所选员工的个人全年预扣明细"));
    m_preview = add(QStringLiteral("打印预览"), QStringLiteral("reportPreviewButton"),
                    unit ? QStringLiteral("先看全员预扣汇总的打印效果，可在预览中打印")
                         : QStringLiteral("先看个人全年预扣明细的打印效果，可在预览中打印"));
    if (unit) {
        m_allStatements =
            add(QStringLiteral("全员明细 PDF"), QStringLiteral("reportAllStatementsButton"),
                QStringLiteral("每位员工一份个人全年预扣明细，按姓名拼音顺序合并为一个 PDF"));
        setButtonIcon(m_allStatements, IconName::Download);
        m_workbook = add(QStringLiteral("导出 Excel"), QStringLiteral("reportWorkbookButton"),
                         QStringLiteral("全员汇总与每位员工的 12 个月明细导出为 Excel 工作簿"));
        setButtonIcon(m_workbook, IconName::Spreadsheet);
        m_declaration = add(QStringLiteral("申报导出"), QStringLiteral("reportDeclarationButton"),
                            QStringLiteral("生成扣缴端可导入的正常工资薪金所得、全年一次性奖金收入"
                                           "与人员信息采集模板（.xls 或 .xlsx）"));
        setButtonIcon(m_declaration, IconName::Spreadsheet);
        m_payslips = add(QStringLiteral("工资条"), QStringLiteral("reportPayslipButton"),
                         QStringLiteral("某月每位员工的工资条：PDF（可裁剪）、Excel 或打印"));
    }
    m_cancelJob = new JobCancelButton(QStringLiteral("reportJobCancel"),
                                      QStringLiteral("停止生成，不写入文件"), this);
    row->addWidget(m_cancelJob);

    connect(m_pdf, &QPushButton::clicked, this,
            [this] { startFlow(exportPdf(), m_notifications); });
    connect(m_print, &QPushButton::clicked, this, [this] { startFlow(print(), m_notifications); });
    connect(m_preview, &QPushButton::clicked, this, [this] { preview(); });
    if (m_payslips)
        connect(m_payslips, &QPushButton::clicked, this, [this] { openPayslips(); });
    if (m_allStatements)
        connect(m_allStatements, &QPushButton::clicked, this,
                [this] { startFlow(exportAllStatements(), m_notifications); });
    if (m_workbook)
        connect(m_workbook, &QPushButton::clicked, this,
                [this] { startFlow(exportWorkbook(), m_notifications); });
    if (m_declaration)
        connect(m_declaration, &QPushButton::clicked, this,
                [this] { startFlow(exportDeclaration(), m_notifications); });
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & (StoreChange::Workspace | StoreChange::Roster | StoreChange::Selection))
            refresh();
    });
    refresh();
}

ReportActions::~ReportActions() {
    closeProgress();
}

void ReportActions::setDialogs(ReportDialogs dialogs) {
    m_dialogs = std::move(dialogs);
}

void ReportActions::setClock(std::function<QDate()> today) {
    m_today = std::move(today);
}

CancelSource ReportActions::beginJob() {
    m_busy = true;
    refresh();
    return m_cancelJob->start(m_store.longJobs());
}

void ReportActions::endJob() {
    m_cancelJob->finish();
    m_busy = false;
    refresh();
}

void ReportActions::refresh() {
    const bool enabled =
        !m_busy && (m_scope == Scope::Employee ? m_store.selectedEmployee() != nullptr
                                               : !m_store.employees().empty());
    for (QPushButton* b :
         {m_pdf, m_print, m_preview, m_allStatements, m_workbook, m_declaration, m_payslips})
        if (b)
            b->setEnabled(enabled);
}

void ReportActions::notify(NotifyKind kind, const QString& text) {
    if (m_notifications)
        m_notifications->notify(kind, text);
}

QWidget* ReportActions::dialogParent() const {
    return visibleWindow(this);
}

void ReportActions::reportWriteFailure(const QString& path, const QString& reason) {
    qCWarning(lcReports).noquote() << "report write failed:" << path << reason;
    notify(NotifyKind::Error,
           QStringLiteral("保存失败：无法写入「%1」，请换一个位置或关闭占用该文件的程序后重试")
               .arg(QFileInfo(path).fileName()));
}

QCoro::Task<std::optional<QString>> ReportActions::askSavePath(QString title, QString fileName,
                                                               QString filter, QString suffix) {
    const QString proposed = m_lastFolder.isEmpty() ? fileName : m_lastFolder + u'/' + fileName;
    // Every argument of a co_await is a named local: GCC 12 mishandles temporaries that
    // live across a suspension.
    QCoro::Task<std::optional<QString>> asking =
        whileAlive(this, m_dialogs.files.saveFile(dialogParent(), title, proposed,
                                                  QStringList{filter}, suffix));
    std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    m_lastFolder = QFileInfo(path).absolutePath();
    co_return path;
}

QCoro::Task<> ReportActions::exportPdf() {
    const QDate today = m_today();
    ReportData source;
    QString title;
    QString fileName;
    if (m_scope == Scope::Employee) {
        const Employee* employee = m_store.selectedEmployee();
        if (!employee) {
            notify(NotifyKind::Message, QStringLiteral("请先选择员工"));
            Q_EMIT flowFinished();
            co_return;
        }
        source = collectReportData(m_store, employee->id);
        title = QStringLiteral("导出个人全年预扣明细");
        fileName = toQString(statementFileName(source.unitName, source.taxYear, employee->name));
    } else {
        if (refuseEmptyRoster())
            co_return;
        source = collectReportData(m_store);
        title = QStringLiteral("导出全员预扣汇总");
        fileName = toQString(unitSummaryFileName(source.unitName, source.taxYear));
    }
    QCoro::Task<std::optional<QString>> asking =
        askSavePath(title, fileName, kPdfFilter, QStringLiteral("pdf"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!path) {
        Q_EMIT flowFinished();
        co_return;
    }
    const bool unit = m_scope == Scope::Unit;
    const CancelSource job = beginJob();
    QFuture<WriteResult> writing = runOffThread([source, today, unit, target = *path,
                                                 cancel = job.token()]() -> WriteResult {
        try {
            std::optional<QByteArray> pdf;
            if (unit)
                pdf = unitSummaryPdf(buildUnitSummary(source), today, cancel);
            else
                pdf = statementsPdf(source, today, [&](int, int) { return !cancel.isCancelled(); });
            if (!pdf && cancel.isCancelled())
                return {true, std::nullopt};
            if (!pdf || pdf->isEmpty())
                return {false, QStringLiteral("the PDF could not be painted")};
            return {false, writeWholeFile(target, *pdf, FilePrivacy::OwnerOnly, cancel)};
        } catch (const Cancelled&) {
            return {true, std::nullopt};
        }
    });
    QCoro::Task<WriteResult> waiting = whileAlive(this, writing);
    const WriteResult result = co_await std::move(waiting);
    endJob();
    if (result.cancelled)
        notify(NotifyKind::Message, unit
                                        ? QStringLiteral("已取消导出全员预扣汇总，未写入文件")
                                        : QStringLiteral("已取消导出个人全年预扣明细，未写入文件"));
    else if (result.failure)
        reportWriteFailure(*path, *result.failure);
    else if (unit)
        notify(NotifyKind::Success, QStringLiteral("已导出全员预扣汇总：%1 人（%2）")
                                        .arg(source.employees.size())
                                        .arg(QFileInfo(*path).fileName()));
    else
        notify(NotifyKind::Success, QStringLiteral("已导出 %1 的个人全年预扣明细（%2）")
                                        .arg(toQString(source.employees.front().employee.name),
                                             QFileInfo(*path).fileName()));
    Q_EMIT flowFinished();
}

QCoro::Task<> ReportActions::print() {
    QPointer<ReportActions> guard(this);
    const bool unit = m_scope == Scope::Unit;
    const Employee* employee = m_store.selectedEmployee();
    if (unit ? m_store.employees().empty() : employee == nullptr) {
        notify(NotifyKind::Message,
               unit ? QStringLiteral("暂无员工可打印") : QStringLiteral("请先选择员工"));
        Q_EMIT flowFinished();
        co_return;
    }
    QCoro::Task<std::shared_ptr<QPrinter>> asking =
        whileAlive(this, m_dialogs.printer(dialogParent(),
                                           unit ? QPageLayout::Landscape : QPageLayout::Portrait));
    const std::shared_ptr<QPrinter> printer = co_await std::move(asking);
    if (!printer) {
        Q_EMIT flowFinished();
        co_return;
    }
    // Printed to a file, the statements are the owner's alone, as an exported PDF is: the
    // file is made owner-only before the first page goes into it.
    const QString file =
        printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
    // Should the print-out not begin, only a file made here for it goes again.
    const bool madeHere = !file.isEmpty() && !QFileInfo::exists(file);
    if (!file.isEmpty() && createOwnerOnlyFile(file))
        restrictFileToOwner(file);
    // Taken after the dialog, so the print-out shows what is on screen now.
    const QDate today = m_today();
    std::unique_ptr<Printout> printout;
    QString done;
    if (unit) {
        printer->setDocName(QStringLiteral("全员预扣汇总"));
        printout =
            Printout::unitSummary(*printer, buildUnitSummary(collectReportData(m_store)), today);
        done = QStringLiteral("已发送全员预扣汇总到打印机");
    } else if (const Employee* shown = m_store.selectedEmployee()) {
        printer->setDocName(QStringLiteral("个人全年预扣明细"));
        printout = Printout::statements(*printer, collectReportData(m_store, shown->id), today);
        done = QStringLiteral("已发送 %1 的个人全年预扣明细到打印机").arg(toQString(shown->name));
    } else {
        if (madeHere)
            QFile::remove(file);
        Q_EMIT flowFinished();
        co_return;
    }
    if (!printout) {
        if (madeHere)
            QFile::remove(file);
        qCWarning(lcReports) << "printing could not begin on" << printer->printerName();
        notify(NotifyKind::Error, QStringLiteral("打印失败：无法开始打印，请检查打印机后重试"));
        Q_EMIT flowFinished();
        co_return;
    }
    // Painted a piece at a time: in between the window answers, so 取消 (or quitting) stops
    // the print-out at the next statement or page.
    const CancelSource job = beginJob();
    const CancelToken cancel = job.token();
    for (int i = 0; i < printout->pieces() && !cancel.isCancelled(); ++i) {
        printout->paint(i);
        co_await nextTurnOfTheEventLoop(this);
        if (!guard) {
            // The panel went away (the program is ending): no half print-out is kept.
            printout.reset();
            if (!file.isEmpty())
                QFile::remove(file);
            co_return;
        }
    }
    printout.reset(); // ends the document: a printer receives it now
    endJob();
    // Qt's writer gives a file the look-alike radicals in its text as it did the exports.
    if (!cancel.isCancelled() && !file.isEmpty() && !repairPrintedPdf(file))
        qCWarning(lcReports) << "the text of the printed file could not be repaired" << file;
    if (!cancel.isCancelled()) {
        notify(NotifyKind::Success, done);
    } else if (!file.isEmpty()) {
        // Printed to a file: what was painted before 取消 is not kept.
        QFile::remove(file);
        notify(NotifyKind::Message, QStringLiteral("已取消打印，未写入文件"));
    } else {
        // The system's printing takes no withdrawal of a document begun; what it received
        // before 取消 may still come out.
        notify(NotifyKind::Message,
               QStringLiteral("已取消打印，其余页面未发送；已送出的页面可能仍会打印"));
    }
    Q_EMIT flowFinished();
}

// With nobody on the roster there is nothing to export: says so and ends the flow.
bool ReportActions::refuseEmptyRoster() {
    if (!m_store.employees().empty())
        return false;
    notify(NotifyKind::Message, QStringLiteral("暂无员工可导出"));
    Q_EMIT flowFinished();
    return true;
}

QCoro::Task<> ReportActions::exportAllStatements() {
    if (refuseEmptyRoster())
        co_return;
    if (m_busy)
        co_return; // one batch at a time; the buttons are off meanwhile
    const QDate today = m_today();
    const ReportData source = collectReportData(m_store);
    QCoro::Task<std::optional<QString>> asking =
        askSavePath(QStringLiteral("导出全员个人全年预扣明细"),
                    toQString(allStatementsFileName(source.unitName, source.taxYear)), kPdfFilter,
                    QStringLiteral("pdf"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!path) {
        Q_EMIT flowFinished();
        co_return;
    }

    m_busy = true;
    refresh();
    const int total = static_cast<int>(source.employees.size());
    // 取消 in the progress dialog, or quitting, stops the batch between two employees.
    const CancelSource cancelled = m_store.longJobs().begin();
    auto done = std::make_shared<std::atomic<int>>(0);
    openProgress(total, cancelled, QStringLiteral("正在生成全员明细 PDF"),
                 QStringLiteral("每位员工一份个人全年预扣明细，按姓名拼音顺序"));
    QTimer* ticker = followPeopleDone(done, total);

    QFuture<WriteResult> writing = runOffThread([source, today, cancel = cancelled.token(), done,
                                                 target = *path]() -> WriteResult {
        const std::optional<QByteArray> pdf = statementsPdf(source, today, [&](int finished, int) {
            done->store(finished);
            return !cancel.isCancelled();
        });
        if (!pdf)
            return {true, std::nullopt};
        try {
            return {false, writeWholeFile(target, *pdf, FilePrivacy::OwnerOnly, cancel)};
        } catch (const Cancelled&) {
            return {true, std::nullopt};
        }
    });
    QCoro::Task<WriteResult> waiting = whileAlive(this, writing);
    const WriteResult result = co_await std::move(waiting);
    ticker->stop();
    ticker->deleteLater();
    closeProgress();
    m_busy = false;
    refresh();
    if (result.cancelled)
        notify(NotifyKind::Message, QStringLiteral("已取消导出全员明细"));
    else if (result.failure)
        reportWriteFailure(*path, *result.failure);
    else
        notify(NotifyKind::Success, QStringLiteral("已导出 %1 人的个人全年预扣明细（%2）")
                                        .arg(total)
                                        .arg(QFileInfo(*path).fileName()));
    Q_EMIT flowFinished();
}

QCoro::Task<> ReportActions::exportWorkbook() {
    if (refuseEmptyRoster())
        co_return;
    const ReportData source = collectReportData(m_store);
    QCoro::Task<std::optional<QString>> asking =
        askSavePath(QStringLiteral("导出预扣结果工作簿"),
                    toQString(resultsWorkbookFileName(source.unitName, source.taxYear)),
                    QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!path) {
        Q_EMIT flowFinished();
        co_return;
    }
    const CancelSource job = beginJob();
    QFuture<WriteResult> writing =
        runOffThread([source, target = *path, cancel = job.token()]() -> WriteResult {
            try {
                return {false, writeResultsWorkbook(target, source, cancel)};
            } catch (const Cancelled&) {
                return {true, std::nullopt};
            }
        });
    QCoro::Task<WriteResult> waiting = whileAlive(this, writing);
    const WriteResult result = co_await std::move(waiting);
    endJob();
    if (result.cancelled)
        notify(NotifyKind::Message, QStringLiteral("已取消导出预扣结果，未写入文件"));
    else if (result.failure)
        reportWriteFailure(*path, *result.failure);
    else
        notify(NotifyKind::Success, QStringLiteral("已导出预扣结果：%1 人（%2）")
                                        .arg(source.employees.size())
                                        .arg(QFileInfo(*path).fileName()));
    Q_EMIT flowFinished();
}

namespace {

// The month a declaration most likely is for: the last one anyone has figures in.
int lastMonthWithData(const ReportData& data) {
    int last = 1;
    for (const ReportEmployee& e : data.employees) {
        if (!e.months || e.months->size() != std::size_t(kMonthsPerYear))
            continue;
        for (int m = kMonthsPerYear; m > last; --m) {
            if (hasMonthData((*e.months)[std::size_t(m - 1)])) {
                last = m;
                break;
            }
        }
    }
    return last;
}

std::vector<DeclarationEmployee> declarationStaffOf(const ReportData& data) {
    std::vector<DeclarationEmployee> staff;
    staff.reserve(data.employees.size());
    for (const ReportEmployee& e : data.employees)
        staff.push_back({e.employee, e.months, e.schedule, e.bonus});
    return staff;
}

// A list of names for a dialog: the first few, then how many more.
QString someNames(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 30;
    QStringList shown;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
        shown << toQString(names[i]);
    QString text = shown.join(QStringLiteral("、"));
    if (names.size() > kShown)
        text += QStringLiteral(" 等 %1 人").arg(names.size());
    return text;
}

struct DeclarationBuilt {
    bool cancelled = false;
    DeclarationResult result;
};

struct DeclarationWritten {
    bool cancelled = false;
    std::optional<QString> failure; // the reason, with the file it concerns
    QStringList written;            // file names
};

} // namespace

QCoro::Task<bool> ReportActions::ask(QString name, QString title, QString message, QString detail,
                                     QString confirmText) {
    auto* dialog = new ConfirmDialog(dialogParent());
    QPointer<ConfirmDialog> guard(dialog);
    dialog->setObjectName(name);
    dialog->setLayer(OverlayLayer::TopDialog);
    dialog->setDialogWidth(DialogWidth::Medium);
    dialog->setTitle(title);
    dialog->setMessage(message);
    dialog->setDetail(detail);
    dialog->setConfirmText(confirmText);
    dialog->open();
    const bool confirmed = co_await qCoro(dialog, &ConfirmDialog::finished);
    if (guard)
        guard->deleteLater();
    co_return confirmed;
}

QCoro::Task<> ReportActions::exportDeclaration() {
    QPointer<ReportActions> guard(this);
    // A unit that pays only people off the payroll still has their templates to hand over.
    if (m_store.payments().empty() && refuseEmptyRoster())
        co_return;
    if (m_busy)
        co_return;
    ReportData source = collectReportData(m_store);
    const auto paymentsNow = [this] {
        auto book = std::make_shared<DeclarationPayments>();
        book->payees = m_store.payees();
        book->payments = m_store.payments();
        book->results = *m_store.paymentResults();
        return std::shared_ptr<const DeclarationPayments>(std::move(book));
    };
    std::vector<std::vector<DeclarationTemplate>> paidByMonth;
    {
        const auto book = paymentsNow();
        for (int m = 1; m <= 12; ++m)
            paidByMonth.push_back(paymentTemplatesOfMonth(*book, source.taxYear, m));
    }
    DeclarationChoice initial;
    if (m_declarationChoice) {
        initial = *m_declarationChoice;
    } else {
        initial.month = lastMonthWithData(source);
        initial.templates = {DeclarationTemplate::Wage, DeclarationTemplate::Person};
        // The payments' templates ticked for a unit that has payments (the month decides which).
        if (!m_store.payments().empty())
            initial.templates.push_back(DeclarationTemplate::Labour);
        initial.folder = m_lastFolder;
    }
    auto* dialog = new DeclarationExportDialog(dialogParent(), source.taxYear, initial,
                                               std::move(paidByMonth));
    QPointer<DeclarationExportDialog> dialogGuard(dialog);
    dialog->open();
    const bool accepted = co_await qCoro(dialog, &DeclarationExportDialog::finished);
    if (!guard)
        co_return;
    if (!dialogGuard) {
        Q_EMIT flowFinished();
        co_return;
    }
    const DeclarationChoice choice = dialogGuard->choice();
    dialogGuard->deleteLater();
    if (!accepted) {
        Q_EMIT flowFinished();
        co_return;
    }
    m_declarationChoice = choice;
    m_lastFolder = choice.folder;

    // Taken after the dialog, so the files hold what the window shows now.
    source = collectReportData(m_store);
    const int taxYear = source.taxYear;
    DeclarationRequest request;
    request.taxYear = taxYear;
    request.month = choice.month;
    request.templates = choice.templates;
    request.bonusMethod = choice.bonusMethod;
    request.skipWithoutDocumentNumber = true;
    request.payments = paymentsNow();

    m_busy = true;
    refresh();
    const auto steps = static_cast<int>(source.employees.size() * (1 + choice.templates.size()));
    const CancelSource cancelled = m_store.longJobs().begin();
    auto done = std::make_shared<std::atomic<int>>(0);
    openProgress(steps, cancelled, QStringLiteral("正在生成申报模板"),
                 QStringLiteral("%1 年 %2 月").arg(taxYear).arg(choice.month));
    auto* ticker = new QTimer(this);
    ticker->setInterval(100);
    connect(ticker, &QTimer::timeout, this, [this, done, steps] {
        if (m_progressBar)
            m_progressBar->setValue(done->load());
        if (m_progressText && !m_progressText->text().startsWith(QStringLiteral("正在取消")))
            m_progressText->setText(
                QStringLiteral("已完成 %1%").arg(steps > 0 ? done->load() * 100 / steps : 100));
    });
    ticker->start();
    const auto finishJob = [this, ticker] {
        ticker->stop();
        ticker->deleteLater();
        closeProgress();
        m_busy = false;
        refresh();
    };

    QFuture<DeclarationBuilt> building =
        runOffThread([staff = declarationStaffOf(source), request, cancel = cancelled.token(),
                      done]() -> DeclarationBuilt {
            try {
                DeclarationBuilt built;
                built.result = buildDeclaration(staff, request, cancel);
                done->store(static_cast<int>(staff.size()));
                return built;
            } catch (const Cancelled&) {
                return {true, {}};
            }
        });
    QCoro::Task<DeclarationBuilt> waitingForBuild = whileAlive(this, building);
    DeclarationBuilt built = co_await std::move(waitingForBuild);
    const auto cancelledMessage = [this] {
        notify(NotifyKind::Message, QStringLiteral("已取消申报导出，未写入文件"));
        Q_EMIT flowFinished();
    };
    if (built.cancelled) {
        finishJob();
        cancelledMessage();
        co_return;
    }
    // The questions below stand alone; the progress comes back for the writing.
    closeProgress();
    // Nobody leaves the files unasked: the client takes no row without 证件号码.
    if (!built.result.skippedWithoutDocumentNumber.empty() ||
        !built.result.skippedPayeesWithoutDocumentNumber.empty()) {
        const auto& missing = built.result.skippedWithoutDocumentNumber;
        const auto& payees = built.result.skippedPayeesWithoutDocumentNumber;
        QString message;
        if (!missing.empty())
            message = QStringLiteral("%1 名员工未填证件号码，扣缴端无法导入这些行：%2")
                          .arg(missing.size())
                          .arg(someNames(missing));
        if (!payees.empty())
            message += (message.isEmpty() ? QString() : QStringLiteral("；")) +
                       QStringLiteral("%1 名收款人未填证件号码：%2")
                           .arg(payees.size())
                           .arg(someNames(payees));
        // Who is left out, in the words of who they are: employees, payees, or both.
        const QString who = payees.empty()    ? QStringLiteral("员工")
                            : missing.empty() ? QStringLiteral("收款人")
                                              : QStringLiteral("员工和收款人");
        const QString where = payees.empty()    ? QStringLiteral("员工信息")
                              : missing.empty() ? QStringLiteral("收款人信息")
                                                : QStringLiteral("员工与收款人信息");
        QCoro::Task<bool> asking = whileAlive(
            this, ask(QStringLiteral("declarationMissingIdConfirm"),
                      QStringLiteral("有%1未填证件号码").arg(who), message,
                      QStringLiteral("继续导出将不含这些%1；也可以先在%2中补填证件号码。")
                          .arg(who, where),
                      QStringLiteral("不含这些%1，继续导出").arg(who)));
        const bool skip = co_await std::move(asking);
        if (!skip) {
            finishJob();
            cancelledMessage();
            co_return;
        }
    }
    QStringList existing;
    for (const DeclarationTemplate t : choice.templates) {
        const QString path = declarationFilePath(choice, t, taxYear);
        if (QFileInfo::exists(path))
            existing << QFileInfo(path).fileName();
    }
    if (!existing.isEmpty()) {
        QCoro::Task<bool> asking = whileAlive(
            this, ask(QStringLiteral("declarationOverwriteConfirm"), QStringLiteral("文件已存在"),
                      QStringLiteral("文件夹中已有：%1").arg(existing.join(QStringLiteral("、"))),
                      QStringLiteral("覆盖后原文件的内容将被替换。"), QStringLiteral("覆盖")));
        const bool overwrite = co_await std::move(asking);
        if (!overwrite) {
            finishJob();
            cancelledMessage();
            co_return;
        }
    }

    openProgress(steps, cancelled, QStringLiteral("正在写入申报模板"),
                 QStringLiteral("%1 年 %2 月").arg(taxYear).arg(choice.month));
    // Said before the tables move on to the writing.
    const std::vector<std::string> summary = declarationSummaryLines(built.result, request);
    std::vector<std::pair<QString, SheetTable>> files;
    for (DeclarationExport& e : built.result.sheets)
        files.emplace_back(declarationFilePath(choice, e.sheet, taxYear), std::move(e.table));
    built.result.sheets.clear();
    const int perSheet = static_cast<int>(source.employees.size());
    QFuture<DeclarationWritten> writing =
        runOffThread([files = std::move(files), xlsx = choice.xlsx, cancel = cancelled.token(),
                      done, perSheet]() -> DeclarationWritten {
            DeclarationWritten out;
            try {
                for (const auto& file : files) {
                    // Named references, not a structured binding: Clang does not let the
                    // writer's lambda capture one.
                    const QString& path = file.first;
                    const SheetTable& table = file.second;
                    const QString name = QFileInfo(path).fileName();
                    std::optional<QString> failure;
                    if (xlsx) {
                        failure = writeFileAside(
                            path, FilePrivacy::OwnerOnly,
                            [&](const QString& aside) -> std::optional<QString> {
                                if (auto f = writeSheetTableXlsx(
                                        QDir::toNativeSeparators(aside).toUtf8().toStdString(),
                                        table, cancel))
                                    return toQString(*f);
                                return std::nullopt;
                            },
                            cancel);
                    } else {
                        std::string bytes;
                        if (const auto refused = buildXlsWorkbook(table, bytes, cancel))
                            failure = toQString(*refused);
                        else
                            failure = writeWholeFile(
                                path, QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                FilePrivacy::OwnerOnly, cancel);
                    }
                    if (failure) {
                        out.failure = QStringLiteral("%1：%2").arg(name, *failure);
                        return out;
                    }
                    out.written << name;
                    done->fetch_add(perSheet);
                }
            } catch (const Cancelled&) {
                out.cancelled = true;
            }
            return out;
        });
    QCoro::Task<DeclarationWritten> waitingForFiles = whileAlive(this, writing);
    const DeclarationWritten written = co_await std::move(waitingForFiles);
    finishJob();
    QStringList lines;
    if (!written.written.isEmpty())
        lines << QStringLiteral("已写入 %1 个文件：%2")
                     .arg(written.written.size())
                     .arg(written.written.join(QStringLiteral("、")));
    if (written.cancelled) {
        lines << QStringLiteral("已取消，其余文件未写入");
    } else if (written.failure) {
        qCWarning(lcReports).noquote() << "declaration write failed:" << *written.failure;
        lines << QStringLiteral(
                     "写入失败（%1），其余文件未写入；请换一个文件夹或关闭占用该文件的程序后重试")
                     .arg(*written.failure);
    }
    // A long list of names is cut: the dialog must stay readable for a large unit.
    constexpr qsizetype kMaxSummaryLines = 200;
    for (std::size_t i = 0; i < summary.size(); ++i) {
        if (lines.size() == kMaxSummaryLines) {
            lines << QStringLiteral("……另有 %1 行未列出").arg(summary.size() - i);
            break;
        }
        lines << toQString(summary[i]);
    }
    if (written.failure)
        notify(NotifyKind::Error, QStringLiteral("申报导出未完成"));
    else if (written.cancelled)
        notify(NotifyKind::Message, QStringLiteral("已取消申报导出"));
    else
        notify(NotifyKind::Success,
               QStringLiteral("已导出 %1 个申报模板文件").arg(written.written.size()));
    showDeclarationSummary(lines);
    Q_EMIT flowFinished();
}

void ReportActions::showDeclarationSummary(const QStringList& lines) {
    auto* dialog = new ModalDialog(dialogParent());
    dialog->setObjectName(QStringLiteral("declarationSummaryDialog"));
    dialog->setTitle(QStringLiteral("申报导出"));
    dialog->setDialogWidth(DialogWidth::Medium);
    dialog->setBackdropCloses(true);
    auto* body = new QLabel(lines.join(u'\n'));
    body->setObjectName(QStringLiteral("declarationSummaryText"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(body, TextRole::Secondary);
    dialog->setBody(body);
    auto* close = new QPushButton(QStringLiteral("知道了"));
    close->setObjectName(QStringLiteral("declarationSummaryClose"));
    styleButton(close, ButtonKind::Primary);
    connect(close, &QPushButton::clicked, dialog, [dialog] {
        dialog->close();
        dialog->deleteLater();
    });
    connect(dialog, &ModalDialog::closeRequested, dialog, &QObject::deleteLater);
    dialog->addFooterButton(close);
    dialog->open();
}

void ReportActions::preview() {
    const QDate today = m_today();
    if (m_scope == Scope::Unit) {
        if (m_store.employees().empty()) {
            notify(NotifyKind::Message, QStringLiteral("暂无员工可打印"));
            return;
        }
        UnitSummary summary = buildUnitSummary(collectReportData(m_store));
        openPrintPreview(dialogParent(), QPageLayout::Landscape, QStringLiteral("全员预扣汇总"),
                         [summary = std::move(summary), today](QPrinter& printer) {
                             return Printout::unitSummary(printer, summary, today);
                         });
        return;
    }
    const Employee* employee = m_store.selectedEmployee();
    if (!employee) {
        notify(NotifyKind::Message, QStringLiteral("请先选择员工"));
        return;
    }
    ReportData statement = collectReportData(m_store, employee->id);
    openPrintPreview(dialogParent(), QPageLayout::Portrait, QStringLiteral("个人全年预扣明细"),
                     [statement = std::move(statement), today](QPrinter& printer) {
                         return Printout::statements(printer, statement, today);
                     });
}

void ReportActions::openPayslips() {
    if (m_store.employees().empty()) {
        notify(NotifyKind::Message, QStringLiteral("暂无员工，无工资条可生成"));
        return;
    }
    auto* dialog = new PayslipDialog(dialogParent(), m_store, m_payslipMonth);
    connect(dialog, &ModalDialog::closed, dialog, &QObject::deleteLater);
    connect(dialog, &PayslipDialog::outputChosen, this,
            [this, dialog](PayslipDialog::Output output, const PayslipChoices& choices) {
                m_payslipMonth = choices.month;
                dialog->close();
                switch (output) {
                case PayslipDialog::Output::Pdf:
                    startFlow(exportPayslipPdf(choices), m_notifications);
                    break;
                case PayslipDialog::Output::Workbook:
                    startFlow(exportPayslipWorkbook(choices), m_notifications);
                    break;
                case PayslipDialog::Output::Preview:
                    previewPayslips(choices);
                    break;
                }
            });
    dialog->open();
}

std::optional<PayslipBook> ReportActions::payslipBook(const PayslipChoices& choices) {
    PayslipBook book = buildPayslipBook(collectReportData(m_store), choices);
    if (book.entries.empty()) {
        notify(NotifyKind::Message,
               QStringLiteral("%1月没有员工的工资数据，未生成工资条").arg(choices.month));
        return std::nullopt;
    }
    return book;
}

namespace {

// Said after a payslip document is made, beside its success: a net below zero is never
// handed out unnoticed.
QString negativeNetsWarning(const PayslipBook& book) {
    return QStringLiteral("注意：%1 人实发工资为负数，已在工资条上标注，请核对后再发放")
        .arg(book.negativeNets);
}

} // namespace

QCoro::Task<> ReportActions::exportPayslipPdf(PayslipChoices choices) {
    if (m_busy)
        co_return; // one file job at a time; the buttons are off meanwhile
    std::optional<PayslipBook> made = payslipBook(choices);
    if (!made) {
        Q_EMIT flowFinished();
        co_return;
    }
    auto book = std::make_shared<const PayslipBook>(std::move(*made));
    const QDate today = m_today();
    QCoro::Task<std::optional<QString>> asking =
        askSavePath(QStringLiteral("导出工资条 PDF"),
                    toQString(payslipFileName(book->unitName, book->taxYear, book->month, ".pdf")),
                    kPdfFilter, QStringLiteral("pdf"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!path || m_busy) {
        Q_EMIT flowFinished();
        co_return;
    }

    m_busy = true;
    refresh();
    const int total = static_cast<int>(book->entries.size());
    const CancelSource cancelled = m_store.longJobs().begin();
    auto done = std::make_shared<std::atomic<int>>(0);
    openProgress(total, cancelled, QStringLiteral("正在生成工资条 PDF"),
                 QStringLiteral("%1 · 每位员工一条，按姓名拼音顺序")
                     .arg(toQString(payslipPeriodText(book->taxYear, book->month))));
    QTimer* ticker = followPeopleDone(done, total);
    QFuture<WriteResult> writing = runOffThread([book, today, cancel = cancelled.token(), done,
                                                 target = *path]() -> WriteResult {
        try {
            const std::optional<QByteArray> pdf = payslipsPdf(*book, today, [&](int finished, int) {
                done->store(finished);
                return !cancel.isCancelled();
            });
            if (!pdf)
                return {true, std::nullopt};
            return {false, writeWholeFile(target, *pdf, FilePrivacy::OwnerOnly, cancel)};
        } catch (const Cancelled&) {
            return {true, std::nullopt};
        }
    });
    QCoro::Task<WriteResult> waiting = whileAlive(this, writing);
    const WriteResult result = co_await std::move(waiting);
    ticker->stop();
    ticker->deleteLater();
    closeProgress();
    m_busy = false;
    refresh();
    if (result.cancelled) {
        notify(NotifyKind::Message, QStringLiteral("已取消导出工资条，未写入文件"));
    } else if (result.failure) {
        reportWriteFailure(*path, *result.failure);
    } else {
        notify(NotifyKind::Success, QStringLiteral("已导出 %1月工资条：%2 人（%3）")
                                        .arg(book->month)
                                        .arg(total)
                                        .arg(QFileInfo(*path).fileName()));
        if (book->negativeNets > 0)
            notify(NotifyKind::Error, negativeNetsWarning(*book));
    }
    Q_EMIT flowFinished();
}

QCoro::Task<> ReportActions::exportPayslipWorkbook(PayslipChoices choices) {
    if (m_busy)
        co_return;
    std::optional<PayslipBook> made = payslipBook(choices);
    if (!made) {
        Q_EMIT flowFinished();
        co_return;
    }
    auto book = std::make_shared<const PayslipBook>(std::move(*made));
    QCoro::Task<std::optional<QString>> asking =
        askSavePath(QStringLiteral("导出工资条 Excel"),
                    toQString(payslipFileName(book->unitName, book->taxYear, book->month, ".xlsx")),
                    QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!path || m_busy) {
        Q_EMIT flowFinished();
        co_return;
    }
    const CancelSource job = beginJob();
    QFuture<WriteResult> writing =
        runOffThread([book, target = *path, cancel = job.token()]() -> WriteResult {
            try {
                return {false, writePayslipWorkbook(target, *book, cancel)};
            } catch (const Cancelled&) {
                return {true, std::nullopt};
            }
        });
    QCoro::Task<WriteResult> waiting = whileAlive(this, writing);
    const WriteResult result = co_await std::move(waiting);
    endJob();
    if (result.cancelled) {
        notify(NotifyKind::Message, QStringLiteral("已取消导出工资条，未写入文件"));
    } else if (result.failure) {
        reportWriteFailure(*path, *result.failure);
    } else {
        notify(NotifyKind::Success, QStringLiteral("已导出 %1月工资条：%2 人（%3）")
                                        .arg(book->month)
                                        .arg(book->entries.size())
                                        .arg(QFileInfo(*path).fileName()));
        if (book->negativeNets > 0)
            notify(NotifyKind::Error, negativeNetsWarning(*book));
    }
    Q_EMIT flowFinished();
}

void ReportActions::previewPayslips(const PayslipChoices& choices) {
    std::optional<PayslipBook> book = payslipBook(choices);
    if (!book)
        return;
    const QDate today = m_today();
    if (book->negativeNets > 0)
        notify(NotifyKind::Error, negativeNetsWarning(*book));
    openPrintPreview(
        dialogParent(), QPageLayout::Portrait,
        QStringLiteral("工资条 %1").arg(toQString(payslipPeriodText(book->taxYear, book->month))),
        [book = std::move(*book), today](QPrinter& printer) {
            return Printout::payslips(printer, book, today);
        });
}

// The worker only counts; the progress dialog reads the count on its own clock, so nothing is
// sent to this widget from the other thread.
QTimer* ReportActions::followPeopleDone(std::shared_ptr<std::atomic<int>> done, int total) {
    auto* ticker = new QTimer(this);
    ticker->setInterval(100);
    connect(ticker, &QTimer::timeout, this, [this, done, total] {
        if (m_progressBar)
            m_progressBar->setValue(done->load());
        if (m_progressText)
            m_progressText->setText(
                QStringLiteral("已完成 %1 / %2 人").arg(done->load()).arg(total));
    });
    ticker->start();
    return ticker;
}

void ReportActions::openProgress(int total, CancelSource cancelled, const QString& title,
                                 const QString& subtitle) {
    closeProgress();
    auto* dialog = new ModalDialog(dialogParent());
    dialog->setObjectName(QStringLiteral("reportProgressDialog"));
    dialog->setTitle(title);
    dialog->setSubtitle(subtitle);
    dialog->setDialogWidth(DialogWidth::Small);
    dialog->setClosable(false);
    dialog->setBackdropCloses(false);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new QProgressBar(body);
    m_progressBar->setObjectName(QStringLiteral("reportProgressBar"));
    m_progressBar->setRange(0, total);
    m_progressBar->setValue(0);
    layout->addWidget(m_progressBar);
    m_progressText = new QLabel(QStringLiteral("已完成 0 / %1 人").arg(total), body);
    setTextRole(m_progressText, TextRole::Secondary);
    layout->addWidget(m_progressText);
    dialog->setBody(body);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("reportCancelButton"));
    styleButton(cancel, ButtonKind::Secondary);
    connect(cancel, &QPushButton::clicked, dialog, [this, cancel, cancelled] {
        cancelled.cancel();
        cancel->setEnabled(false);
        if (m_progressText)
            m_progressText->setText(QStringLiteral("正在取消…"));
    });
    dialog->addFooterButton(cancel);
    m_progress = dialog;
    dialog->open();
}

void ReportActions::closeProgress() {
    m_progressBar = nullptr;
    m_progressText = nullptr;
    if (m_progress) {
        m_progress->close();
        delete m_progress.data();
    }
}

} // namespace qv
