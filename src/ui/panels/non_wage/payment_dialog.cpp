#include "ui/panels/non_wage/payment_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/non_wage_income.h"
#include "ui/widgets/amount_input.h"
#include "ui/widgets/chinese_date_input.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {

namespace {

constexpr NonWageCategory kCategories[] = {NonWageCategory::Labour, NonWageCategory::Authorship,
                                           NonWageCategory::Royalty};

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

Fen fenOf(const AmountInput* field) {
    return toFen(field->value().value_or(0));
}

AmountInput* amountField(QWidget* parent, const QString& name, Fen value) {
    auto* field = new AmountInput(parent);
    field->setObjectName(name);
    field->setValue(fromFen(value));
    return field;
}

} // namespace

PaymentDialog::PaymentDialog(QWidget* host, AppStore& store, std::string paymentId,
                             std::string payeeId, std::string defaultDate)
    : ModalDialog(host), m_store(store), m_paymentId(std::move(paymentId)) {
    setObjectName(QStringLiteral("paymentDialog"));
    setDialogWidth(DialogWidth::Medium);
    setBackdropCloses(false);
    if (const PayeePayment* existing = m_store.payment(m_paymentId)) {
        m_original = *existing;
    } else {
        m_paymentId.clear();
        m_original.payeeId = std::move(payeeId);
        m_original.date = std::move(defaultDate);
    }
    setTitle(m_paymentId.empty() ? QStringLiteral("添加支付") : QStringLiteral("编辑支付"));
    setSubtitle(QStringLiteral("同一收款人同一项目同月的支付合并为一次预扣"));

    const FormBody formBody = makeFormBody();
    QWidget* body = formBody.body;
    QVBoxLayout* layout = formBody.layout;
    QFormLayout* form = formBody.form;
    const auto label = [&formBody](const QString& caption) { return formBody.label(caption); };

    m_payee = new QComboBox(body);
    m_payee->setObjectName(QStringLiteral("paymentPayeeCombo"));
    for (const Payee& p : m_store.payees()) {
        QString shown = toQString(p.name);
        if (!p.identity.employeeNumber.empty())
            shown += QStringLiteral("（%1）").arg(toQString(p.identity.employeeNumber));
        m_payee->addItem(shown, toQString(p.id));
    }
    m_payee->setCurrentIndex(std::max(0, m_payee->findData(toQString(m_original.payeeId))));
    ignoreWheelWhenClosed(m_payee);
    form->addRow(label(QStringLiteral("收款人")), m_payee);

    m_date = new ChineseDateInput(body);
    m_date->setObjectName(QStringLiteral("paymentDate"));
    m_date->setHintYear(m_store.taxYear());
    m_date->setValue(toQString(m_original.date));
    form->addRow(label(QStringLiteral("支付日期")), m_date);

    m_category = new QComboBox(body);
    m_category->setObjectName(QStringLiteral("paymentCategoryCombo"));
    for (const NonWageCategory c : kCategories)
        m_category->addItem(text(nonWageCategoryLabel(c)), static_cast<int>(c));
    m_category->setCurrentIndex(
        std::max(0, m_category->findData(static_cast<int>(m_original.category))));
    ignoreWheelWhenClosed(m_category);
    form->addRow(label(QStringLiteral("所得项目")), m_category);

    m_project = new QLineEdit(toQString(m_original.project), body);
    m_project->setObjectName(QStringLiteral("paymentProjectField"));
    m_project->setPlaceholderText(QStringLiteral("如 财务讲座；同项目同月合并，留空单独计"));
    form->addRow(label(QStringLiteral("项目")), m_project);

    m_income = amountField(body, QStringLiteral("paymentIncomeField"), m_original.income);
    form->addRow(label(QStringLiteral("收入")), m_income);
    m_freeIncome =
        amountField(body, QStringLiteral("paymentFreeIncomeField"), m_original.freeIncome);
    form->addRow(label(QStringLiteral("免税收入")), m_freeIncome);
    m_donation = amountField(body, QStringLiteral("paymentDonationField"), m_original.donation);
    form->addRow(label(QStringLiteral("准予扣除的捐赠额")), m_donation);
    m_reduction =
        amountField(body, QStringLiteral("paymentReductionField"), m_original.taxReduction);
    form->addRow(label(QStringLiteral("减免税额")), m_reduction);

    m_note = new QLineEdit(toQString(m_original.note), body);
    m_note->setObjectName(QStringLiteral("paymentNoteField"));
    m_note->setPlaceholderText(QStringLiteral("选填"));
    form->addRow(label(QStringLiteral("备注")), m_note);
    layout->addLayout(form);

    m_preview = new QLabel(body);
    m_preview->setObjectName(QStringLiteral("paymentPreview"));
    m_preview->setWordWrap(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(m_preview, TextRole::Secondary);
    layout->addWidget(m_preview);

    m_error = makeErrorLine(body, QStringLiteral("paymentDialogError"));
    layout->addWidget(m_error);
    setBody(body);

    const FormButtons buttons =
        addCancelAndConfirm(QStringLiteral("保存"), QStringLiteral("paymentDialogCancel"),
                            QStringLiteral("paymentDialogSave"));
    setInitialFocus(m_income);

    connect(buttons.confirm, &QPushButton::clicked, this, &PaymentDialog::save);
    connect(m_date, &ChineseDateInput::valueEdited, this, [this](const QString& value) {
        m_date->setValue(value);
        refreshPreview();
    });
    connect(m_payee, &QComboBox::currentIndexChanged, this, &PaymentDialog::refreshPreview);
    connect(m_category, &QComboBox::currentIndexChanged, this, &PaymentDialog::refreshPreview);
    for (AmountInput* field : {m_income, m_freeIncome, m_donation, m_reduction})
        connect(field, &AmountInput::valueEdited, this, &PaymentDialog::refreshPreview);
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges) {
        // The payment went (an undo, another year opened) while the dialog was open.
        if (!m_paymentId.empty() && m_store.payment(m_paymentId) == nullptr)
            close();
    });
    refreshPreview();
}

PayeePayment PaymentDialog::entered() const {
    PayeePayment p = m_original;
    p.payeeId = m_payee->currentData().toString().toStdString();
    p.date = m_date->value().toStdString();
    p.category = static_cast<NonWageCategory>(m_category->currentData().toInt());
    p.project = m_project->text().trimmed().toStdString();
    p.income = fenOf(m_income);
    p.freeIncome = fenOf(m_freeIncome);
    p.donation = fenOf(m_donation);
    p.taxReduction = fenOf(m_reduction);
    p.note = m_note->text().trimmed().toStdString();
    return p;
}

void PaymentDialog::refreshPreview() {
    const PayeePayment p = entered();
    const Payee* payee = m_store.payee(p.payeeId);
    if (payee && payee->intern && p.category == NonWageCategory::Labour) {
        m_preview->setText(QStringLiteral("学生实习：本笔并入当月劳务报酬，按累计预扣法预扣，"
                                          "保存后在表中显示本月预扣税额。"));
        return;
    }
    const NonWageWithholding w =
        computeNonWageWithholding(p.category, p.income, p.freeIncome, p.donation, p.taxReduction);
    m_preview->setText(QStringLiteral("本笔单独计算：%1（同项目同月的其他支付会与之合并计算）")
                           .arg(toQString(w.explanation)));
}

void PaymentDialog::save() {
    const PayeePayment payment = entered();
    if (payment.payeeId.empty()) {
        m_error->setText(QStringLiteral("请先添加收款人"));
        m_error->show();
        return;
    }
    if (payment.date.empty()) {
        m_error->setText(QStringLiteral("请选择支付日期"));
        m_error->show();
        return;
    }
    if (!m_paymentId.empty() && payment == m_original) {
        close();
        return;
    }
    std::string id = m_paymentId;
    std::string refusal;
    if (id.empty()) {
        PayeeEditOutcome added = m_store.addPayment(payment);
        refusal = std::move(added.fault);
        id = std::move(added.id);
    } else {
        refusal = m_store.updatePayment(payment);
    }
    if (!refusal.empty()) {
        m_error->setText(toQString(refusal));
        m_error->show();
        return;
    }
    Q_EMIT saved(toQString(id));
    close();
}

} // namespace qv
