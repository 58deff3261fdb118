#include "ui/panels/roster/employee_details_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/employee_identity.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {

namespace {

QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string text(const QLineEdit* field) {
    return field->text().toStdString();
}

QComboBox* choiceBox(QWidget* parent, const QString& name, std::span<const std::string_view> items,
                     const std::string& current) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const std::string_view item : items)
        box->addItem(text(item));
    // A value from before the lists (or from a file) that is not in them stays visible, so
    // that saving shows why it is refused instead of silently changing it.
    if (box->findText(text(current)) < 0)
        box->addItem(text(current));
    box->setCurrentText(text(current));
    ignoreWheelWhenClosed(box);
    return box;
}

QLineEdit* lineField(QWidget* parent, const QString& name, const std::string& value,
                     const QString& placeholder = {}) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setText(text(value));
    field->setPlaceholderText(placeholder);
    return field;
}

} // namespace

EmployeeDetailsDialog::EmployeeDetailsDialog(QWidget* host, AppStore& store, std::string employeeId)
    : ModalDialog(host), m_store(store), m_employeeId(std::move(employeeId)) {
    setObjectName(QStringLiteral("employeeDetailsDialog"));
    setDialogWidth(DialogWidth::Medium);
    setBackdropCloses(false);
    setTitle(QStringLiteral("员工信息"));
    const Employee* employee = m_store.employee(m_employeeId);
    const EmployeeIdentity identity = employee ? employee->identity : EmployeeIdentity{};
    setSubtitle(QStringLiteral("%1 · 扣缴客户端人员信息采集所需")
                    .arg(employee ? text(employee->name) : QString()));

    const FormBody formBody = makeFormBody();
    QWidget* body = formBody.body;
    QVBoxLayout* layout = formBody.layout;
    QFormLayout* form = formBody.form;
    const auto label = [&formBody](const QString& caption) { return formBody.label(caption); };
    m_employeeNumber = lineField(body, QStringLiteral("employeeNumberField"),
                                 identity.employeeNumber, QStringLiteral("选填，单位内不重复"));
    form->addRow(label(QStringLiteral("工号")), m_employeeNumber);
    m_documentType = choiceBox(body, QStringLiteral("documentTypeCombo"), documentTypes(),
                               identity.documentType);
    form->addRow(label(QStringLiteral("证件类型")), m_documentType);
    m_documentNumber =
        lineField(body, QStringLiteral("documentNumberField"), identity.documentNumber);
    m_documentNumber->setAccessibleName(QStringLiteral("证件号码"));
    form->addRow(label(QStringLiteral("证件号码")), m_documentNumber);
    m_numberHint = new QLabel(body);
    m_numberHint->setObjectName(QStringLiteral("documentNumberHint"));
    m_numberHint->setWordWrap(true);
    setTextRole(m_numberHint, TextRole::Caption);
    form->addRow(QString(), m_numberHint);
    m_nationality = lineField(body, QStringLiteral("nationalityField"), identity.nationality);
    form->addRow(label(QStringLiteral("国籍（地区）")), m_nationality);
    const std::string_view genders[] = {"", kMale, kFemale};
    m_gender = choiceBox(body, QStringLiteral("genderCombo"), genders, identity.gender);
    form->addRow(label(QStringLiteral("性别")), m_gender);
    m_birthDate = lineField(body, QStringLiteral("birthDateField"), identity.birthDate,
                            QStringLiteral("如 1985-03-07"));
    form->addRow(label(QStringLiteral("出生日期")), m_birthDate);
    m_mobile =
        lineField(body, QStringLiteral("mobileField"), identity.mobile, QStringLiteral("选填"));
    form->addRow(label(QStringLiteral("手机号码")), m_mobile);
    m_employmentType = choiceBox(body, QStringLiteral("employmentTypeCombo"), employmentTypes(),
                                 identity.employmentType);
    form->addRow(label(QStringLiteral("任职受雇从业类型")), m_employmentType);
    layout->addLayout(form);

    m_error = makeErrorLine(body, QStringLiteral("employeeDetailsError"));
    layout->addWidget(m_error);
    setBody(body);

    const FormButtons buttons =
        addCancelAndConfirm(QStringLiteral("保存"), QStringLiteral("employeeDetailsCancelButton"),
                            QStringLiteral("employeeDetailsSaveButton"));
    setInitialFocus(m_employeeNumber);

    connect(buttons.confirm, &QPushButton::clicked, this, &EmployeeDetailsDialog::save);
    connect(m_documentType, &QComboBox::currentTextChanged, this,
            &EmployeeDetailsDialog::refreshDerived);
    connect(m_documentNumber, &QLineEdit::textChanged, this,
            &EmployeeDetailsDialog::refreshDerived);
    // The employee removed (an undo, a restore) while the dialog is open: nothing to save to.
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges) {
        if (m_store.employee(m_employeeId) == nullptr)
            close();
    });
    refreshDerived();
}

EmployeeIdentity EmployeeDetailsDialog::entered() const {
    EmployeeIdentity id;
    id.employeeNumber = text(m_employeeNumber);
    id.documentType = m_documentType->currentText().toStdString();
    id.documentNumber = text(m_documentNumber);
    id.nationality = text(m_nationality);
    id.gender = m_gender->currentText().toStdString();
    id.birthDate = text(m_birthDate);
    id.mobile = text(m_mobile);
    id.employmentType = m_employmentType->currentText().toStdString();
    return id;
}

void EmployeeDetailsDialog::refreshDerived() {
    const bool resident = m_documentType->currentText() == text(kResidentIdCard);
    const QString number = m_documentNumber->text().trimmed();
    const bool derived = resident && !number.isEmpty();
    m_gender->setEnabled(!derived);
    m_birthDate->setEnabled(!derived);
    if (!derived) {
        m_numberHint->setText(resident
                                  ? QStringLiteral("18 位居民身份证号码，性别与出生日期由号码得出")
                                  : QStringLiteral("性别与出生日期请按证件填写"));
        setTextRole(m_numberHint, TextRole::Caption);
        return;
    }
    const ResidentIdCheck check = checkResidentId(number.toStdString());
    if (!check.fault.empty()) {
        m_numberHint->setText(text(check.fault));
        setTextRole(m_numberHint, TextRole::Error);
        return;
    }
    m_gender->setCurrentText(text(check.gender));
    m_birthDate->setText(text(check.birthDate));
    m_numberHint->setText(
        QStringLiteral("号码校验通过：%1，%2 出生").arg(text(check.gender), text(check.birthDate)));
    setTextRole(m_numberHint, TextRole::Caption);
}

void EmployeeDetailsDialog::save() {
    const std::string refusal = m_store.setEmployeeIdentity(m_employeeId, entered());
    if (!refusal.empty()) {
        m_error->setText(text(refusal));
        m_error->show();
        return;
    }
    close();
}

} // namespace qv
