#pragma once

#include <QDate>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "reports/payslip_book.h"
#include "state/app_store.h"
#include "ui/panels/all_staff/declaration_export_dialog.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/job_cancel_button.h"
#include "ui/widgets/modal_dialog.h" // QPointer needs the complete type
#include "ui/widgets/notifications.h"

class QPrinter;
class QTimer;
class QProgressBar;
class QPushButton;
class QLabel;

namespace qv {

// The dialogs of the report flows as functions, so that tests answer them. Each completes
// when the user has answered, without a nested event loop; none (null) means cancelled.
struct ReportDialogs {
    // The same file dialogs as every other flow's.
    FileDialogs files;
    // The system print dialog over a printer set to A4 in the given orientation.
    std::function<QCoro::Task<std::shared_ptr<QPrinter>>(QWidget* parent,
                                                         QPageLayout::Orientation orientation)>
        printer;
};
ReportDialogs nativeReportDialogs();

// The report buttons of a result panel. For one employee (the withholding summary):
// "导出 PDF" (the statement) and "打印". For the unit (the all-staff summary): "导出 PDF"
// (the summary), "打印", "全员明细 PDF" (every employee's statement in one file, with its
// progress and a way to cancel) and "导出 Excel" (the results workbook).
//
// The documents are built from the store's data taken at the press of the button; building
// and writing a file run off the interface thread. Printing paints on the interface thread,
// as the printer the dialog set up belongs to it.
class ReportActions final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportActions)
public:
    enum class Scope { Employee, Unit };

    ReportActions(AppStore& store, Scope scope, QWidget* parent = nullptr);
    ~ReportActions() override;

    void setNotifications(NotificationHost* notifications) { m_notifications = notifications; }
    void setDialogs(ReportDialogs dialogs);
    // "Today" for the date printed on the documents.
    void setClock(std::function<QDate()> today);

    // The flows as the buttons run them; each completes when its work and message are done.
    QCoro::Task<> exportPdf();
    QCoro::Task<> print();
    QCoro::Task<> exportAllStatements();
    QCoro::Task<> exportWorkbook();
    // "申报导出": the withholding client's templates of one month, into a folder.
    QCoro::Task<> exportDeclaration();
    // "打印预览": the panel's document in the system's print preview, printed from there.
    void preview();
    // "工资条": the dialog of the month's payslips; its outputs run the flows below.
    void openPayslips();
    QCoro::Task<> exportPayslipPdf(PayslipChoices choices);
    QCoro::Task<> exportPayslipWorkbook(PayslipChoices choices);
    void previewPayslips(const PayslipChoices& choices);

    // The progress dialog of "全员明细 PDF" while it runs, or null.
    ModalDialog* progressDialog() const { return m_progress.data(); }

Q_SIGNALS:
    // After each flow, whatever its outcome (tests wait for it).
    void flowFinished();

private:
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString fileName, QString filter,
                                                    QString suffix);
    void refresh();
    void notify(NotifyKind kind, const QString& text);
    bool refuseEmptyRoster();
    void reportWriteFailure(const QString& path, const QString& reason);
    // A file job with 取消 beside the buttons (which are off meanwhile); quitting cancels it too.
    CancelSource beginJob();
    void endJob();
    void openProgress(int total, CancelSource cancelled, const QString& title,
                      const QString& subtitle);
    // A started timer that shows `done` of `total` employees in the progress dialog.
    QTimer* followPeopleDone(std::shared_ptr<std::atomic<int>> done, int total);
    // Asks one question in a dialog named `name`; true for the confirming answer.
    QCoro::Task<bool> ask(QString name, QString title, QString message, QString detail,
                          QString confirmText);
    void showDeclarationSummary(const QStringList& lines);
    // The month's payslips from the store now; none (and a message) when nobody has one.
    std::optional<PayslipBook> payslipBook(const PayslipChoices& choices);
    void closeProgress();
    QWidget* dialogParent() const;

    AppStore& m_store;
    Scope m_scope;
    NotificationHost* m_notifications = nullptr;
    ReportDialogs m_dialogs;
    std::function<QDate()> m_today;
    QString m_lastFolder;
    bool m_busy = false;

    QPushButton* m_pdf = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_allStatements = nullptr;
    QPushButton* m_workbook = nullptr;
    QPushButton* m_declaration = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_payslips = nullptr;
    int m_payslipMonth = 0; // the month last chosen, for the next opening
    std::optional<DeclarationChoice> m_declarationChoice;
    JobCancelButton* m_cancelJob = nullptr;
    QPointer<ModalDialog> m_progress;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
};

} // namespace qv
