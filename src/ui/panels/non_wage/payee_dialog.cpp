#include "ui/panels/non_wage/payee_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/employee_identity.h"
#include "ui/widgets/chinese_date_input.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

OptText optionalDate(const ChineseDateInput* field) {
    const QString value = field->value().trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value.toStdString();
}

} // namespace

PayeeDialog::PayeeDialog(QWidget* host, AppStore& store, std::string payeeId)
    : ModalDialog(host), m_store(store), m_payeeId(std::move(payeeId)) {
    setObjectName(QStringLiteral("payeeDialog"));
    setDialogWidth(DialogWidth::Medium);
    setBackdropCloses(false);
    if (const Payee* existing = m_store.payee(m_payeeId))
        m_original = *existing;
    else
        m_payeeId.clear();
    const bool adding = m_payeeId.empty();
    setTitle(adding ? QStringLiteral("添加收款人") : QStringLiteral("编辑收款人"));
    setSubtitle(QStringLiteral("支付劳务报酬、稿酬、特许权使用费的个人 · 扣缴申报所需"));

    const FormBody formBody = makeFormBody();
    QWidget* body = formBody.body;
    QVBoxLayout* layout = formBody.layout;
    QFormLayout* form = formBody.form;
    const auto label = [&formBody](const QString& caption) { return formBody.label(caption); };

    m_name = new QLineEdit(toQString(m_original.name), body);
    m_name->setObjectName(QStringLiteral("payeeNameField"));
    m_name->setPlaceholderText(QStringLiteral("收款人姓名"));
    form->addRow(label(QStringLiteral("姓名")), m_name);

    m_documentType = new QComboBox(body);
    m_documentType->setObjectName(QStringLiteral("payeeDocumentTypeCombo"));
    for (const std::string_view item : documentTypes())
        m_documentType->addItem(text(item));
    const QString currentType = toQString(m_original.identity.documentType);
    // A type from a file that is not in the list stays visible, so that saving says why.
    if (m_documentType->findText(currentType) < 0)
        m_documentType->addItem(currentType);
    m_documentType->setCurrentText(currentType);
    ignoreWheelWhenClosed(m_documentType);
    form->addRow(label(QStringLiteral("证件类型")), m_documentType);

    m_documentNumber = new QLineEdit(toQString(m_original.identity.documentNumber), body);
    m_documentNumber->setObjectName(QStringLiteral("payeeDocumentNumberField"));
    m_documentNumber->setAccessibleName(QStringLiteral("证件号码"));
    form->addRow(label(QStringLiteral("证件号码")), m_documentNumber);
    m_numberHint = new QLabel(body);
    m_numberHint->setObjectName(QStringLiteral("payeeDocumentNumberHint"));
    m_numberHint->setWordWrap(true);
    setTextRole(m_numberHint, TextRole::Caption);
    form->addRow(QString(), m_numberHint);

    m_employeeNumber = new QLineEdit(toQString(m_original.identity.employeeNumber), body);
    m_employeeNumber->setObjectName(QStringLiteral("payeeEmployeeNumberField"));
    m_employeeNumber->setPlaceholderText(QStringLiteral("选填"));
    form->addRow(label(QStringLiteral("工号")), m_employeeNumber);

    m_intern = new QCheckBox(QStringLiteral("在校学生实习（劳务报酬按累计预扣法预扣）"), body);
    m_intern->setObjectName(QStringLiteral("payeeInternCheck"));
    m_intern->setChecked(m_original.intern);
    form->addRow(label(QStringLiteral("是否学生实习")), m_intern);

    const int year = m_store.taxYear();
    auto dateField = [body, year](const QString& name, const OptText& value) {
        auto* field = new ChineseDateInput(body);
        field->setObjectName(name);
        field->setHintYear(year);
        field->setAllowEmpty(true);
        field->setValue(value ? toQString(*value) : QString());
        return field;
    };
    m_internStart = dateField(QStringLiteral("payeeInternStart"), m_original.internStart);
    form->addRow(label(QStringLiteral("实习开始")), m_internStart);
    m_internEnd = dateField(QStringLiteral("payeeInternEnd"), m_original.internEnd);
    form->addRow(label(QStringLiteral("实习结束")), m_internEnd);
    m_internHint = new QLabel(
        QStringLiteral("实习期间每月减除费用 5,000 元，按工资薪金预扣率表累计预扣。开始留空：自"
                       "本年第一笔劳务报酬当月起；结束留空：至年末。"),
        body);
    m_internHint->setObjectName(QStringLiteral("payeeInternHint"));
    m_internHint->setWordWrap(true);
    setTextRole(m_internHint, TextRole::Caption);
    form->addRow(QString(), m_internHint);
    layout->addLayout(form);

    m_error = makeErrorLine(body, QStringLiteral("payeeDialogError"));
    layout->addWidget(m_error);
    setBody(body);

    const FormButtons buttons =
        addCancelAndConfirm(QStringLiteral("保存"), QStringLiteral("payeeDialogCancel"),
                            QStringLiteral("payeeDialogSave"));
    setInitialFocus(m_name);

    connect(buttons.confirm, &QPushButton::clicked, this, &PayeeDialog::save);
    connect(m_documentType, &QComboBox::currentTextChanged, this, &PayeeDialog::refreshDerived);
    connect(m_documentNumber, &QLineEdit::textChanged, this, &PayeeDialog::refreshDerived);
    connect(m_intern, &QCheckBox::toggled, this, &PayeeDialog::refreshDerived);
    // The selectors never change by themselves: the dialog holds each date until saving.
    for (ChineseDateInput* field : {m_internStart, m_internEnd})
        connect(field, &ChineseDateInput::valueEdited, field,
                [field](const QString& value) { field->setValue(value); });
    // The payee removed (an undo, another year opened) while the dialog is open.
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges) {
        if (!m_payeeId.empty() && m_store.payee(m_payeeId) == nullptr)
            close();
    });
    refreshDerived();
}

Payee PayeeDialog::entered() const {
    Payee p = m_original;
    p.name = m_name->text().trimmed().toStdString();
    p.identity.documentType = m_documentType->currentText().toStdString();
    p.identity.documentNumber = m_documentNumber->text().toStdString();
    p.identity.employeeNumber = m_employeeNumber->text().toStdString();
    p.intern = m_intern->isChecked();
    // The span is kept only for an intern: unticking forgets it, as the clerk sees.
    p.internStart = p.intern ? optionalDate(m_internStart) : std::nullopt;
    p.internEnd = p.intern ? optionalDate(m_internEnd) : std::nullopt;
    return p;
}

void PayeeDialog::refreshDerived() {
    const bool intern = m_intern->isChecked();
    m_internStart->setEnabled(intern);
    m_internEnd->setEnabled(intern);
    const bool resident = m_documentType->currentText() == text(kResidentIdCard);
    const QString number = m_documentNumber->text().trimmed();
    if (!resident || number.isEmpty()) {
        m_numberHint->setText(resident ? QStringLiteral("18 位居民身份证号码，扣缴申报时必填")
                                       : QStringLiteral("请按证件填写号码"));
        setTextRole(m_numberHint, TextRole::Caption);
        return;
    }
    const ResidentIdCheck check = checkResidentId(number.toStdString());
    if (!check.fault.empty()) {
        m_numberHint->setText(text(check.fault));
        setTextRole(m_numberHint, TextRole::Error);
        return;
    }
    m_numberHint->setText(
        QStringLiteral("号码校验通过：%1，%2 出生").arg(text(check.gender), text(check.birthDate)));
    setTextRole(m_numberHint, TextRole::Caption);
}

void PayeeDialog::save() {
    const Payee payee = entered();
    if (!m_payeeId.empty() && payee == m_original) {
        close();
        return;
    }
    std::string id = m_payeeId;
    std::string refusal;
    if (id.empty()) {
        PayeeEditOutcome added = m_store.addPayee(payee);
        refusal = std::move(added.fault);
        id = std::move(added.id);
    } else {
        refusal = m_store.updatePayee(payee);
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
