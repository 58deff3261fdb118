#include "ui/panels/all_staff/declaration_export_dialog.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "ui/widgets/file_dialog.h"
#include "ui/widgets/flow.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {

QString declarationFilePath(const DeclarationChoice& choice, DeclarationTemplate sheet,
                            int taxYear) {
    const QString name = toQString(declarationFileStem(sheet, taxYear, choice.month)) +
                         (choice.xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
    return QDir(choice.folder).filePath(name);
}

namespace {

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    setTextRole(label, TextRole::SectionHeading);
    return label;
}

} // namespace

DeclarationExportDialog::DeclarationExportDialog(
    QWidget* host, int taxYear, const DeclarationChoice& initial,
    std::vector<std::vector<DeclarationTemplate>> paymentTemplates)
    : ModalDialog(host), m_taxYear(taxYear), m_paymentTemplates(std::move(paymentTemplates)) {
    m_paymentTemplates.resize(12);
    setObjectName(QStringLiteral("declarationExportDialog"));
    setDialogWidth(DialogWidth::Medium);
    setClosable(false);
    setBackdropCloses(false);
    setTitle(QStringLiteral("申报导出"));
    setSubtitle(
        QStringLiteral("生成自然人电子税务局（扣缴端）可导入的模板，扣缴端据此自行计算税款"));

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* monthRow = new QHBoxLayout;
    monthRow->addWidget(sectionLabel(QStringLiteral("所属月份"), body));
    m_month = new QComboBox(body);
    m_month->setObjectName(QStringLiteral("declarationMonth"));
    for (int m = 1; m <= 12; ++m)
        m_month->addItem(QStringLiteral("%1 年 %2 月").arg(taxYear).arg(m), m);
    ignoreWheelWhenClosed(m_month);
    monthRow->addWidget(m_month);
    monthRow->addStretch(1);
    layout->addLayout(monthRow);

    layout->addWidget(sectionLabel(QStringLiteral("模板"), body));
    QLabel* lastNote = nullptr;
    const auto addCheck = [&](const QString& text, const QString& name, const QString& hint) {
        auto* box = new QCheckBox(text, body);
        box->setObjectName(name);
        layout->addWidget(box);
        auto* note = new QLabel(hint, body);
        note->setWordWrap(true);
        note->setContentsMargins(24, 0, 0, 0);
        setTextRole(note, TextRole::Caption);
        layout->addWidget(note);
        lastNote = note;
        connect(box, &QCheckBox::toggled, this, &DeclarationExportDialog::refresh);
        return box;
    };
    m_wage =
        addCheck(QStringLiteral("正常工资薪金所得"), QStringLiteral("declarationWage"),
                 QStringLiteral("当月有收入或扣除的员工各一行；累计专项附加扣除为本年任职受雇月份"
                                "截至当月的合计，其余为当月数"));
    m_bonus = addCheck(QStringLiteral("全年一次性奖金收入"), QStringLiteral("declarationBonus"),
                       QStringLiteral("年终奖在所选月份发放：单独计税的部分填入本模板"));
    auto* methods = new QWidget(body);
    auto* methodLayout = new QVBoxLayout(methods);
    methodLayout->setContentsMargins(24, 0, 0, 0);
    methodLayout->setSpacing(4);
    m_recommended =
        new QRadioButton(QStringLiteral("按推荐方式：单独计税，或全部并入当月工资薪金"), methods);
    m_recommended->setObjectName(QStringLiteral("declarationBonusRecommended"));
    m_bestSplit = new QRadioButton(
        QStringLiteral("按最优拆分：单独计税部分填入本模板，其余并入当月工资薪金"), methods);
    m_bestSplit->setObjectName(QStringLiteral("declarationBonusBestSplit"));
    auto* methodGroup = new QButtonGroup(this);
    methodGroup->addButton(m_recommended);
    methodGroup->addButton(m_bestSplit);
    methodLayout->addWidget(m_recommended);
    methodLayout->addWidget(m_bestSplit);
    layout->addWidget(methods);
    m_person = addCheck(QStringLiteral("人员信息采集"), QStringLiteral("declarationPerson"),
                        QStringLiteral("截至当月已入职的员工（含已离职）；程序未记录的栏目留空"));
    m_payments =
        addCheck(QStringLiteral("劳务报酬所得、稿酬所得、特许权使用费所得"),
                 QStringLiteral("declarationPayments"),
                 QStringLiteral("当月有支付的所得项目各一个文件，同一项目同月的支付合并为一行"));
    m_paymentsNote = lastNote;
    m_paymentsNote->setObjectName(QStringLiteral("declarationPaymentsNote"));

    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(sectionLabel(QStringLiteral("文件格式"), body));
    m_xls = new QRadioButton(QStringLiteral(".xls（扣缴端模板格式）"), body);
    m_xls->setObjectName(QStringLiteral("declarationFormatXls"));
    m_xlsx = new QRadioButton(QStringLiteral(".xlsx"), body);
    m_xlsx->setObjectName(QStringLiteral("declarationFormatXlsx"));
    auto* formatGroup = new QButtonGroup(this);
    formatGroup->addButton(m_xls);
    formatGroup->addButton(m_xlsx);
    formatRow->addWidget(m_xls);
    formatRow->addWidget(m_xlsx);
    formatRow->addStretch(1);
    layout->addLayout(formatRow);

    layout->addWidget(sectionLabel(QStringLiteral("保存到文件夹"), body));
    auto* folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(body);
    m_folder->setObjectName(QStringLiteral("declarationFolder"));
    folderRow->addWidget(m_folder, 1);
    auto* choose = new QPushButton(QStringLiteral("选择…"), body);
    choose->setObjectName(QStringLiteral("declarationChooseFolder"));
    styleButton(choose, ButtonKind::Secondary, ButtonSize::Small);
    folderRow->addWidget(choose);
    layout->addLayout(folderRow);

    m_files = new QLabel(body);
    m_files->setObjectName(QStringLiteral("declarationFiles"));
    m_files->setWordWrap(true);
    setTextRole(m_files, TextRole::Hint);
    layout->addWidget(m_files);
    m_error = makeErrorLine(body, QStringLiteral("declarationError"));
    layout->addWidget(m_error);
    setBody(body);

    const FormButtons buttons =
        addCancelAndConfirm(QStringLiteral("导出"), QStringLiteral("declarationCancel"),
                            QStringLiteral("declarationConfirm"), false);
    QPushButton* cancel = buttons.cancel;
    m_confirm = buttons.confirm;

    m_month->setCurrentIndex(std::clamp(initial.month, 1, 12) - 1);
    const auto wants = [&](DeclarationTemplate t) {
        return std::find(initial.templates.begin(), initial.templates.end(), t) !=
               initial.templates.end();
    };
    m_wage->setChecked(wants(DeclarationTemplate::Wage));
    m_bonus->setChecked(wants(DeclarationTemplate::Bonus));
    m_person->setChecked(wants(DeclarationTemplate::Person));
    m_payments->setChecked(wants(DeclarationTemplate::Labour) ||
                           wants(DeclarationTemplate::Authorship) ||
                           wants(DeclarationTemplate::Royalty));
    (initial.bonusMethod == BonusExportMethod::BestSplit ? m_bestSplit : m_recommended)
        ->setChecked(true);
    (initial.xlsx ? m_xlsx : m_xls)->setChecked(true);
    m_folder->setText(QDir::toNativeSeparators(initial.folder));

    connect(m_month, &QComboBox::currentIndexChanged, this, &DeclarationExportDialog::refresh);
    connect(m_xls, &QRadioButton::toggled, this, &DeclarationExportDialog::refresh);
    connect(m_folder, &QLineEdit::textChanged, this, &DeclarationExportDialog::refresh);
    connect(choose, &QPushButton::clicked, this, &DeclarationExportDialog::chooseFolder);
    connect(cancel, &QPushButton::clicked, this, [this] {
        close();
        Q_EMIT finished(false);
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        const DeclarationChoice chosen = choice();
        if (chosen.templates.empty())
            return;
        if (chosen.folder.isEmpty() || !QFileInfo(chosen.folder).isDir()) {
            m_error->setText(QStringLiteral("文件夹不存在，请重新选择"));
            m_error->show();
            return;
        }
        close();
        Q_EMIT finished(true);
    });
    refresh();
}

DeclarationChoice DeclarationExportDialog::choice() const {
    DeclarationChoice c;
    c.month = m_month->currentData().toInt();
    if (m_wage->isChecked())
        c.templates.push_back(DeclarationTemplate::Wage);
    if (m_bonus->isChecked())
        c.templates.push_back(DeclarationTemplate::Bonus);
    if (m_person->isChecked())
        c.templates.push_back(DeclarationTemplate::Person);
    if (m_payments->isChecked() && m_payments->isEnabled()) {
        const auto& paid = m_paymentTemplates[static_cast<std::size_t>(c.month - 1)];
        c.templates.insert(c.templates.end(), paid.begin(), paid.end());
    }
    c.bonusMethod =
        m_bestSplit->isChecked() ? BonusExportMethod::BestSplit : BonusExportMethod::Recommended;
    c.xlsx = m_xlsx->isChecked();
    c.folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    return c;
}

void DeclarationExportDialog::refresh() {
    // Only a month with payments has their templates to offer.
    const int month = m_month->currentData().toInt();
    const bool paid = month >= 1 && month <= 12 &&
                      !m_paymentTemplates[static_cast<std::size_t>(month - 1)].empty();
    m_payments->setEnabled(paid);
    m_paymentsNote->setText(
        paid ? QStringLiteral("当月有支付的所得项目各一个文件，同一项目同月的支付合并为一行")
             : QStringLiteral("当月没有劳务报酬、稿酬或特许权使用费的支付"));
    const DeclarationChoice c = choice();
    m_recommended->setEnabled(m_bonus->isChecked());
    m_bestSplit->setEnabled(m_bonus->isChecked());
    QStringList names;
    for (const DeclarationTemplate t : c.templates)
        names << QFileInfo(declarationFilePath(c, t, m_taxYear)).fileName();
    m_files->setText(names.isEmpty()
                         ? QStringLiteral("请至少勾选一个模板")
                         : QStringLiteral("将写入：") + names.join(QStringLiteral("、")));
    m_confirm->setEnabled(!c.templates.empty() && !c.folder.isEmpty());
    m_error->hide();
}

void DeclarationExportDialog::chooseFolder() {
    QPointer<DeclarationExportDialog> guard(this);
    auto flow = [](QPointer<DeclarationExportDialog> self) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asking = askFolder(
            self->window(), QStringLiteral("选择保存申报模板的文件夹"), self->choice().folder);
        const std::optional<QString> folder = co_await std::move(asking);
        if (self && folder)
            self->m_folder->setText(QDir::toNativeSeparators(*folder));
    };
    startFlow(flow(guard), nullptr);
}

} // namespace qv
