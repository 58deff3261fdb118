#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/salary_column_mapping.h"
#include "exchange/salary_csv.h"
#include "state/app_store.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/job_cancel_button.h"
#include "ui/widgets/notifications.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv {

class ColumnMappingDialog;
class SalaryImportFlow;
struct SalaryImportRead;
struct SalaryImportReport;

// The CSV row of the salary entry panel: "导出全部", "导出当前", "下载模板", "导入 CSV" and
// the hint. Files are written as UTF-8 with a byte order mark where the user saves them;
// building and writing a file, and reading and parsing an imported one, run off the
// interface thread so a file of ten thousand employees does not freeze the window.
class SalaryCsvToolbar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalaryCsvToolbar)
public:
    SalaryCsvToolbar(AppStore& store, NotificationHost* notifications, QWidget* parent = nullptr);
    ~SalaryCsvToolbar() override;

    // The file dialogs the flows ask through (tests answer them); the platform's by default.
    void setFileDialogs(FileDialogs dialogs);
    // "Today" for the export file names.
    void setClock(std::function<QDate()> today);

    // The four flows, as the buttons run them. Each completes when its work and its message
    // are done; the buttons start them and do not wait.
    QCoro::Task<> exportAll();
    QCoro::Task<> exportCurrent();
    QCoro::Task<> downloadTemplate();
    QCoro::Task<> importCsv();
    // The whole workbook as .xlsx ("导出 Excel").
    QCoro::Task<> exportWorkbook();
    // A payroll sheet of another layout read through a mapping (the mapping dialog's "导入"),
    // which is then remembered for the open unit.
    QCoro::Task<> importWithMapping(QString path, SalaryColumnMapping mapping, PreviewRows rows,
                                    bool hireAtFirstIncome = false);
    bool isImporting() const { return m_importing; }
    // Drops the file being read: nothing of it is imported.
    void cancelImport();

Q_SIGNALS:
    // After each flow, whatever its outcome (tests and benchmarks wait for it).
    void flowFinished();

private:
    // The name both whole-unit exports propose (the CSV's; the workbook changes the
    // ending), or none after saying there is nobody to export.
    std::optional<QString> wholeUnitFileName();
    // Asks where to save (proposing fileName in the last folder used), then writes the text
    // built by `build` off the interface thread. Returns the path written, or none when the
    // user cancelled, the export's 取消 (or quitting) stopped it, or the write failed (each
    // has then been said). `build` checks the token between employees.
    QCoro::Task<std::optional<QString>>
    saveCsv(QString title, QString fileName, std::function<std::string(const CancelToken&)> build);
    void refresh();
    void notify(NotifyKind kind, const QString& text, int durationMs = kNotifyDefaultMs);
    QWidget* dialogParent() const;
    // Lists every message of the file reader in a dialog when there is more than one.
    void showImportMessages(const QString& summary, const std::vector<std::string>& messages);
    // After an import that created employees or left lines to check: everything in one list,
    // with the hire choice when employees were created.
    void showImportSummary(const SalaryImportRead& read, const SalaryImportReport& report);
    // Where the file dialogs start: the unit's folder of salary files, else an existing one.
    QString startFolder() const;
    // False (after saying so) when the folder of path does not exist.
    bool folderExists(const QString& path);
    // Reads the file off the interface thread with the progress bar running, and applies
    // what it holds; a sheet of another layout opens the mapping dialog instead.
    // A workbook with several sheets that hold data: which one (m_importSheet). False when
    // the clerk cancelled.
    QCoro::Task<bool> chooseImportSheet(QString path);
    QCoro::Task<> readAndApply(QString path, std::optional<SalaryColumnMapping> mapping,
                               PreviewRows rows, bool hireAtFirstIncome);
    QCoro::Task<> openMappingDialog(QString path);
    QCoro::Task<> previewMapping(QPointer<ColumnMappingDialog> dialog, QString path,
                                 PreviewRows rows, SalaryColumnMapping mapping,
                                 std::shared_ptr<int> generation);
    void setImporting(bool on);
    // One export at a time: the export buttons are off while one runs, its 取消 shown.
    CancelSource beginExport();
    void endExport();

    AppStore& m_store;
    NotificationHost* m_notifications = nullptr;
    FileDialogs m_dialogs;
    std::function<QDate()> m_today;
    std::unique_ptr<SalaryImportFlow> m_flow;
    bool m_importing = false;

    QPushButton* m_exportAll = nullptr;
    QPushButton* m_exportCurrent = nullptr;
    QPushButton* m_template = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_exportWorkbook = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancelImport = nullptr;
    JobCancelButton* m_cancelExport = nullptr;
    // The worksheet of the file being imported the clerk chose; empty: the first visible.
    std::string m_importSheet;
    QTimer* m_progressTimer = nullptr;
    std::shared_ptr<std::atomic<int>> m_progressPermille;
    QLabel* m_hint = nullptr;
};

} // namespace qv
