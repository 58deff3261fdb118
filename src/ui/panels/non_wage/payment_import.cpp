#include "ui/panels/non_wage/payment_import.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroFuture>
#include <QCoroSignal>

#include <map>

#include "exchange/input_limits.h"
#include "state/run_off_thread.h"
#include "ui/panels/salary_entry/column_mapping_dialog.h"
#include "ui/panels/salary_entry/import_messages_dialog.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/flow.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/while_alive.h"

namespace qv {

namespace {

constexpr std::size_t kPreviewRows = 5;
// New payees named in the question; the rest are counted.
constexpr qsizetype kNamesListed = 20;

QStringList importFilters() {
    return {QStringLiteral("支付文件 (*.csv *.txt *.xlsx *.xls)"),
            QStringLiteral("CSV 文件 (*.csv *.txt)"), QStringLiteral("Excel 工作簿 (*.xlsx *.xls)"),
            QStringLiteral("所有文件 (*)")};
}

QString viewText(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString amountText(Fen fen) {
    return fen == 0 ? QString() : toQString(formatGroupedFen(fen));
}

PaymentColumnMapping mappingOf(const QList<int>& sources, std::size_t headerLine) {
    PaymentColumnMapping mapping;
    mapping.headerLine = headerLine;
    for (qsizetype k = 0; k < sources.size() && k < qsizetype(kPaymentColumnCount); ++k)
        mapping.source[static_cast<std::size_t>(k)] = sources[k];
    return mapping;
}

QString encodingNote(const PaymentsFileRead& read) {
    if (read.format != SalaryFileFormat::Text || read.encoding == TextEncoding::Utf8)
        return {};
    return QStringLiteral("（按 %1 编码读取）").arg(viewText(textEncodingName(read.encoding)));
}

} // namespace

QStringList paymentPreviewLabels() {
    return {QStringLiteral("姓名"), QStringLiteral("日期"),     QStringLiteral("类别"),
            QStringLiteral("项目"), QStringLiteral("收入"),     QStringLiteral("免税收入"),
            QStringLiteral("捐赠"), QStringLiteral("减免税额"), QStringLiteral("备注")};
}

std::vector<QStringList> paymentPreviewRows(const PaymentImportPlan& plan,
                                            const std::vector<Payee>& existing, std::size_t max) {
    std::map<std::string, QString> names;
    for (const Payee& p : existing)
        names[p.id] = toQString(p.name);
    for (const Payee& p : plan.newPayees)
        names[p.id] = toQString(p.name) + QStringLiteral("（新建）");
    std::vector<QStringList> rows;
    for (std::size_t i = 0; i < plan.payments.size() && rows.size() < max; ++i) {
        const PayeePayment& p = plan.payments[i];
        rows.push_back({names[p.payeeId], toQString(p.date),
                        viewText(nonWageCategoryLabel(p.category)), toQString(p.project),
                        toQString(formatGroupedFen(p.income)), amountText(p.freeIncome),
                        amountText(p.donation), amountText(p.taxReduction), toQString(p.note)});
    }
    return rows;
}

PaymentImport::PaymentImport(AppStore& store, QWidget* owner)
    : QObject(owner), m_store(store), m_owner(owner), m_dialogs(nativeFileDialogs()) {}

PaymentImport::~PaymentImport() = default;

QWidget* PaymentImport::dialogParent() const {
    return m_owner ? visibleWindow(m_owner) : nullptr;
}

void PaymentImport::notify(NotifyKind kind, const QString& text, int durationMs) {
    if (m_notifications)
        m_notifications->notify(kind, text, durationMs);
}

void PaymentImport::finish() {
    m_busy = false;
    Q_EMIT flowFinished();
}

void PaymentImport::showMessages(const QString& summary, const std::vector<std::string>& messages) {
    if (messages.empty() || !dialogParent())
        return;
    QStringList lines;
    for (const std::string& m : messages)
        lines << toQString(m);
    auto* dialog = new ImportMessagesDialog(dialogParent(), summary, lines);
    dialog->setObjectName(QStringLiteral("paymentImportMessages"));
    dialog->open();
}

QCoro::Task<> PaymentImport::importPayments() {
    if (m_busy)
        co_return;
    if (!m_store.workspace()) {
        notify(NotifyKind::Error, QStringLiteral("请先创建或打开单位与年度，再导入支付"));
        Q_EMIT flowFinished();
        co_return;
    }
    m_busy = true;
    QCoro::Task<std::optional<QString>> asking =
        whileAlive(this, m_dialogs.openFile(dialogParent(), QStringLiteral("选择要导入的支付文件"),
                                            importFilters(), m_lastFolder));
    const std::optional<QString> chosen = co_await std::move(asking);
    m_busy = false;
    if (!chosen || chosen->isEmpty()) {
        Q_EMIT flowFinished();
        co_return;
    }
    QCoro::Task<> importing = importFile(*chosen);
    co_await std::move(importing);
}

QCoro::Task<> PaymentImport::importFile(QString path) {
    if (m_busy)
        co_return;
    if (!m_store.workspace()) {
        notify(NotifyKind::Error, QStringLiteral("请先创建或打开单位与年度，再导入支付"));
        Q_EMIT flowFinished();
        co_return;
    }
    m_busy = true;
    m_lastFolder = QFileInfo(path).absolutePath();
    // Read whole off the interface thread: a year's payments of a large unit are thousands
    // of lines, and a workbook is unpacked first.
    QFuture<PaymentsFileRead> reading =
        runOffThread([file = path.toStdString()] { return readPaymentsFile(file); });
    QCoro::Task<PaymentsFileRead> waiting = whileAlive(this, reading);
    PaymentsFileRead read = co_await std::move(waiting);
    if (read.failure) {
        notify(NotifyKind::Error, toQString(*read.failure));
        finish();
        co_return;
    }
    if (read.rows.empty()) {
        notify(NotifyKind::Error, QStringLiteral("文件中没有可导入的支付，未导入任何数据"));
        finish();
        co_return;
    }
    // The program's own columns are read as they are; any other sheet's are chosen first.
    if (!paymentMappingComplete(exactPaymentColumns(read.rows.front()))) {
        openMappingDialog(path, std::move(read));
        co_return;
    }
    QCoro::Task<> importing = importRows(path, std::move(read));
    co_await std::move(importing);
}

void PaymentImport::openMappingDialog(const QString& path, PaymentsFileRead read) {
    const PaymentColumnMapping proposal = suggestPaymentColumnMapping(read.rows);
    std::vector<MappingField> fields;
    for (std::size_t k = 0; k < kPaymentColumnCount; ++k) {
        const auto column = static_cast<PaymentColumn>(k);
        fields.push_back({viewText(paymentColumnKey(column)), viewText(paymentColumnHeader(column)),
                          paymentColumnRequired(column), proposal.source[k]});
    }
    auto* dialog = new ColumnMappingDialog(
        dialogParent(), QStringLiteral("对应支付文件的列"),
        QStringLiteral("「%1」不是本程序的支付文件格式。请为每一项选择文件中的列，或选「不导入」。"
                       "类别须为 劳务报酬所得、稿酬所得 或 特许权使用费所得。")
            .arg(QFileInfo(path).fileName()),
        read.rows, proposal.headerLine, std::move(fields));
    QPointer<ColumnMappingDialog> shown(dialog);
    auto file = std::make_shared<PaymentsFileRead>(std::move(read));
    const std::size_t headerLine = proposal.headerLine;
    const auto preview = [this, shown, file, headerLine](const QList<int>& sources) {
        if (!shown || !m_store.workspace())
            return;
        const PaymentColumnMapping mapping = mappingOf(sources, headerLine);
        if (!paymentMappingComplete(mapping)) {
            shown->showRows(paymentPreviewLabels(), {},
                            QStringLiteral("请先选择「姓名」「日期」「类别」「收入」"), false);
            return;
        }
        const PaymentImportPlan plan = planPaymentImport(
            parseNonWageRows(file->rows, mapping), m_store.payees(), m_store.workspace()->year);
        QString counts = QStringLiteral("将导入 %1 笔支付，新建收款人 %2 名")
                             .arg(plan.payments.size())
                             .arg(plan.newPayees.size());
        if (!plan.messages.empty()) {
            counts += QStringLiteral("；跳过 %1 行").arg(plan.messages.size());
            for (std::size_t i = 0; i < plan.messages.size() && i < 4; ++i)
                counts += u'\n' + toQString(plan.messages[i]);
        }
        shown->showRows(paymentPreviewLabels(),
                        paymentPreviewRows(plan, m_store.payees(), kPreviewRows), counts,
                        !plan.payments.empty());
    };
    connect(dialog, &ColumnMappingDialog::fieldsChanged, this, preview);
    connect(dialog, &ColumnMappingDialog::fieldsConfirmed, this,
            [this, path, file, headerLine](const QList<int>& sources) {
                auto chosen = std::make_shared<PaymentsFileRead>(std::move(*file));
                file->rows.clear();
                chosen->parsed = parseNonWageRows(chosen->rows, mappingOf(sources, headerLine));
                // Once the mapping dialog has gone: the question about new payees opens alone.
                QTimer::singleShot(0, this, [this, path, chosen] {
                    startFlow(importRows(path, std::move(*chosen)), m_notifications);
                });
            });
    // Closed without "导入": the import ends here.
    connect(dialog, &ModalDialog::closed, this, [this, file] {
        if (!file->rows.empty()) {
            notify(NotifyKind::Message, QStringLiteral("已取消导入，未导入任何数据"));
            finish();
        }
    });
    dialog->open();
    preview(dialog->fieldSources());
}

QCoro::Task<> PaymentImport::importRows(QString, PaymentsFileRead read) {
    QPointer<PaymentImport> guard(this);
    m_busy = true;
    if (!m_store.workspace()) {
        notify(NotifyKind::Error, QStringLiteral("请先创建或打开单位与年度，再导入支付"));
        finish();
        co_return;
    }
    const PaymentImportPlan plan =
        planPaymentImport(read.parsed, m_store.payees(), m_store.workspace()->year);
    const QString note = encodingNote(read);
    if (plan.payments.empty()) {
        notify(NotifyKind::Error,
               plan.messages.empty()
                   ? QStringLiteral("文件中没有可导入的支付，未导入任何数据")
                   : QStringLiteral("未导入任何数据：") + toQString(plan.messages.front()));
        showMessages(QStringLiteral("未导入任何数据。") + note, plan.messages);
        finish();
        co_return;
    }
    if (m_store.payees().size() + plan.newPayees.size() > limits::kMaxEmployeesPerUnit) {
        notify(NotifyKind::Error,
               QStringLiteral("导入后收款人将超过 %1 名，未导入任何数据")
                   .arg(QLocale(QLocale::Chinese, QLocale::China)
                            .toString(static_cast<qulonglong>(limits::kMaxEmployeesPerUnit))));
        finish();
        co_return;
    }
    if (!plan.newPayees.empty()) {
        QStringList names;
        for (const Payee& p : plan.newPayees) {
            if (names.size() == kNamesListed)
                break;
            names << toQString(p.name);
        }
        QString list = names.join(QStringLiteral("、"));
        if (qsizetype(plan.newPayees.size()) > kNamesListed)
            list += QStringLiteral(" 等");
        auto* dialog = new ConfirmDialog(dialogParent());
        QPointer<ConfirmDialog> asked(dialog);
        dialog->setObjectName(QStringLiteral("paymentImportNewPayees"));
        dialog->setLayer(OverlayLayer::TopDialog);
        dialog->setDialogWidth(DialogWidth::Medium);
        dialog->setTitle(QStringLiteral("新建收款人"));
        dialog->setMessage(QStringLiteral("文件中有 %1 名收款人不在名单中：%2")
                               .arg(plan.newPayees.size())
                               .arg(list));
        dialog->setDetail(QStringLiteral("导入时将按文件中的姓名与证件新建他们，再导入 %1 笔支付；"
                                         "选「取消」则不导入任何数据。")
                              .arg(plan.payments.size()));
        dialog->setConfirmText(QStringLiteral("新建并导入"));
        dialog->open();
        const bool confirmed = co_await qCoro(dialog, &ConfirmDialog::finished);
        if (asked)
            asked->deleteLater();
        if (!guard)
            co_return;
        if (!confirmed) {
            notify(NotifyKind::Message, QStringLiteral("已取消导入，未导入任何数据"));
            finish();
            co_return;
        }
    }
    // The payees may have changed while the question was open (an undo, an edit): the plan
    // is made again from the store as it is now, so it never names a payee that went away.
    const PaymentImportPlan now =
        m_store.workspace()
            ? planPaymentImport(read.parsed, m_store.payees(), m_store.workspace()->year)
            : PaymentImportPlan{};
    if (now.payments.empty() || now.newPayees.size() > plan.newPayees.size()) {
        notify(NotifyKind::Error, QStringLiteral("收款人名单已改变，未导入任何数据，请重新导入"));
        finish();
        co_return;
    }
    const PaymentImportOutcome outcome = m_store.importPayments(now.newPayees, now.payments);
    if (!outcome) {
        notify(NotifyKind::Error, QStringLiteral("未导入任何数据：") + toQString(outcome.fault));
        finish();
        co_return;
    }
    QString summary = QStringLiteral("已导入支付 %1 笔").arg(outcome.paymentIds.size());
    if (!outcome.payeeIds.empty())
        summary += QStringLiteral("（新建收款人 %1 名）").arg(outcome.payeeIds.size());
    if (now.messages.empty()) {
        notify(NotifyKind::Success, summary + note, 8000);
    } else {
        // As the salary import says it: what was done, the first line left out, how many.
        QString text = summary + QStringLiteral("；") + toQString(now.messages.front());
        if (now.messages.size() > 1)
            text += QStringLiteral("（共 %1 条提示）").arg(now.messages.size());
        notify(NotifyKind::Message, text + note, 8000);
        showMessages(summary + note + QStringLiteral("。"), now.messages);
    }
    finish();
}

} // namespace qv
