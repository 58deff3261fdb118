#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "exchange/payments_file.h"
#include "state/app_store.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/notifications.h"

class QWidget;

namespace qv {

// "导入支付": payments from a CSV (UTF-8, GB18030, UTF-16) or a workbook (.xlsx, .xls), in the
// program's own columns or, through the column-mapping dialog, in someone else's. Rows are
// matched to payees by 证件号码, then 姓名; names no payee has are listed and created only
// when the clerk agrees. Lines that cannot be taken are named ("第 N 行：…，已跳过") and the
// rest go in as one undoable step. Knows no card: whoever shows the button calls
// importPayments().
class PaymentImport final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentImport)
public:
    // owner: the widget the dialogs open over (its window); the import ends with it.
    PaymentImport(AppStore& store, QWidget* owner);
    ~PaymentImport() override;

    void setNotifications(NotificationHost* notifications) { m_notifications = notifications; }
    void setDialogs(FileDialogs dialogs) { m_dialogs = std::move(dialogs); }

    // Asks for the file, then importFile().
    QCoro::Task<> importPayments();
    // Reads the file and imports it, asking what it needs to.
    QCoro::Task<> importFile(QString path);
    bool busy() const { return m_busy; }

Q_SIGNALS:
    // After each import, whatever its outcome (tests wait for it), including one whose
    // columns the clerk was asked to choose and cancelled.
    void flowFinished();

private:
    QCoro::Task<> importRows(QString path, PaymentsFileRead read);
    void openMappingDialog(const QString& path, PaymentsFileRead read);
    void notify(NotifyKind kind, const QString& text, int durationMs = kNotifyDefaultMs);
    void showMessages(const QString& summary, const std::vector<std::string>& messages);
    void finish();
    QWidget* dialogParent() const;

    AppStore& m_store;
    QPointer<QWidget> m_owner;
    NotificationHost* m_notifications = nullptr;
    FileDialogs m_dialogs;
    QString m_lastFolder;
    bool m_busy = false;
};

// The rows a plan imports as the mapping dialog shows them: 姓名, 日期, 类别, 项目, 收入 …,
// the new payees marked "（新建）".
QStringList paymentPreviewLabels();
std::vector<QStringList> paymentPreviewRows(const PaymentImportPlan& plan,
                                            const std::vector<Payee>& existing, std::size_t max);

} // namespace qv
