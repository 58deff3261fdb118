#include "ui/panels/report_actions.h"
#include "state/run_off_thread.h"
#include "ui/widgets/flow.h"

#include <QBoxLayout>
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

#include "host/private_files.h"
#include "host/whole_file.h"
#include "reports/report_data.h"
#include "reports/report_files.h"
#include "reports/report_pdf.h"
#include "reports/results_workbook.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modal_dialog.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"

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
    d.saveFile = askSaveFileName;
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
    const QColor muted = themeColor(ThemeColor::Text);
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
    m_pdf->setIcon(makeIcon(IconName::Download, muted));
    m_print = add(QStringLiteral("打印"), QStringLiteral("reportPrintButton"),
                  unit ? QStringLiteral("打印全员预扣汇总")
                       : QStringLiteral("打印所选员工的个人全年预扣明细"));
    if (unit) {
        m_allStatements =
            add(QStringLiteral("全员明细 PDF"), QStringLiteral("reportAllStatementsButton"),
                QStringLiteral("每位员工一份个人全年预扣明细，按姓名拼音顺序合并为一个 PDF"));
        m_allStatements->setIcon(makeIcon(IconName::Download, muted));
        m_workbook = add(QStringLiteral("导出 Excel"), QStringLiteral("reportWorkbookButton"),
                         QStringLiteral("全员汇总与每位员工的 12 个月明细导出为 Excel 工作簿"));
        m_workbook->setIcon(makeIcon(IconName::Spreadsheet, muted));
    }
    m_cancelJob = new JobCancelButton(QStringLiteral("reportJobCancel"),
                                      QStringLiteral("停止生成，不写入文件"), this);
    row->addWidget(m_cancelJob);

    connect(m_pdf, &QPushButton::clicked, this,
            [this] { startFlow(exportPdf(), m_notifications); });
    connect(m_print, &QPushButton::clicked, this, [this] { startFlow(print(), m_notifications); });
    if (m_allStatements)
        connect(m_allStatements, &QPushButton::clicked, this,
                [this] { startFlow(exportAllStatements(), m_notifications); });
    if (m_workbook)
        connect(m_workbook, &QPushButton::clicked, this,
                [this] { startFlow(exportWorkbook(), m_notifications); });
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
    for (QPushButton* b : {m_pdf, m_print, m_allStatements, m_workbook})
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
    QPointer<ReportActions> guard(this);
    const QString proposed = m_lastFolder.isEmpty() ? fileName : m_lastFolder + u'/' + fileName;
    // Every argument of a co_await is a named local: GCC 12 mishandles temporaries that
    // live across a suspension.
    QCoro::Task<std::optional<QString>> asking =
        m_dialogs.saveFile(dialogParent(), title, proposed, QStringList{filter}, suffix);
    std::optional<QString> chosen = co_await std::move(asking);
    if (!guard || !chosen || chosen->isEmpty())
        co_return std::nullopt;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    m_lastFolder = QFileInfo(path).absolutePath();
    co_return path;
}

QCoro::Task<> ReportActions::exportPdf() {
    QPointer<ReportActions> guard(this);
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
    if (!guard)
        co_return;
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
    const WriteResult result = co_await writing;
    if (!guard)
        co_return;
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
        m_dialogs.printer(dialogParent(), unit ? QPageLayout::Landscape : QPageLayout::Portrait);
    const std::shared_ptr<QPrinter> printer = co_await std::move(asking);
    if (!guard)
        co_return;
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
    QPointer<ReportActions> guard(this);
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
    if (!guard)
        co_return;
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
    openProgress(total, cancelled);
    // The worker only counts; the dialog reads the count on its own clock, so nothing is
    // sent to this widget from the other thread.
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
    const WriteResult result = co_await writing;
    if (!guard)
        co_return;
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
    QPointer<ReportActions> guard(this);
    if (refuseEmptyRoster())
        co_return;
    const ReportData source = collectReportData(m_store);
    QCoro::Task<std::optional<QString>> asking =
        askSavePath(QStringLiteral("导出预扣结果工作簿"),
                    toQString(resultsWorkbookFileName(source.unitName, source.taxYear)),
                    QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!guard)
        co_return;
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
    const WriteResult result = co_await writing;
    if (!guard)
        co_return;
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

void ReportActions::openProgress(int total, CancelSource cancelled) {
    closeProgress();
    auto* dialog = new ModalDialog(dialogParent());
    dialog->setObjectName(QStringLiteral("reportProgressDialog"));
    dialog->setTitle(QStringLiteral("正在生成全员明细 PDF"));
    dialog->setSubtitle(QStringLiteral("每位员工一份个人全年预扣明细，按姓名拼音顺序"));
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
