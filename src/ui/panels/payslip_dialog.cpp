#include "ui/panels/payslip_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "domain/payslip.h"
#include "persistence/settings_store.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {

namespace {

std::string orgIdOf(const AppStore& store) {
    return store.organization() ? store.organization()->id : std::string();
}

QString yuan(Fen amount) {
    return toQString(formatAmount(fromFen(amount)));
}

} // namespace

int lastPayslipMonth(const ReportData& data) {
    for (int month = kMonthsPerYear; month > 1; --month) {
        const auto i = static_cast<std::size_t>(month - 1);
        for (const ReportEmployee& e : data.employees) {
            const MonthlyRecord* record =
                e.months && i < e.months->size() ? &(*e.months)[i] : nullptr;
            const MonthResult* result =
                e.schedule && i < e.schedule->size() ? &(*e.schedule)[i] : nullptr;
            if (hasPayslip(record, result, false))
                return month;
        }
    }
    return 1;
}

PayslipDialog::PayslipDialog(QWidget* host, AppStore& store, int month)
    : ModalDialog(host), m_store(store) {
    setObjectName(QStringLiteral("payslipDialog"));
    setDialogWidth(DialogWidth::Medium);
    setBackdropCloses(true);
    setTitle(QStringLiteral("工资条"));
    const ReportData report = collectReportData(m_store);
    setSubtitle(QStringLiteral("%1 · %2 年度 · 每位员工一条，可导出 PDF、Excel 或打印")
                    .arg(toQString(report.unitName))
                    .arg(report.taxYear));

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* monthRow = new QHBoxLayout;
    auto* monthLabel = new QLabel(QStringLiteral("发放月份"), body);
    setTextRole(monthLabel, TextRole::Label);
    m_month = new QComboBox(body);
    m_month->setObjectName(QStringLiteral("payslipMonthCombo"));
    for (int m = 1; m <= kMonthsPerYear; ++m)
        m_month->addItem(QStringLiteral("%1月").arg(m), m);
    ignoreWheelWhenClosed(m_month);
    monthRow->addWidget(monthLabel);
    monthRow->addWidget(m_month);
    monthRow->addStretch(1);
    layout->addLayout(monthRow);

    m_bonus = new QCheckBox(QStringLiteral("本月随工资发放全年一次性奖金（单独计税）"), body);
    m_bonus->setObjectName(QStringLiteral("payslipBonusCheck"));
    bool anyBonus = false;
    for (const ReportEmployee& e : report.employees)
        anyBonus = anyBonus || bonusFenOf(e.bonus) > 0;
    m_bonus->setEnabled(anyBonus);
    if (!anyBonus)
        m_bonus->setToolTip(QStringLiteral("本单位员工均未录入全年一次性奖金"));
    layout->addWidget(m_bonus);

    auto* heading = new QLabel(QStringLiteral("从工资中扣除的项目（本单位记住）"), body);
    setTextRole(heading, TextRole::SectionHeading);
    layout->addWidget(heading);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    const std::vector<std::string> chosen =
        readPayslipDeductions(m_store.settings(), orgIdOf(m_store));
    int index = 0;
    for (const AmountField& f : kAmountFields) {
        if (!canBeTakenFromPay(f))
            continue;
        auto* box = new QCheckBox(toQString(std::string(f.label)), body);
        box->setObjectName(
            QStringLiteral("payslipDeduction_%1").arg(toQString(std::string(f.key))));
        box->setChecked(std::find(chosen.begin(), chosen.end(), f.key) != chosen.end());
        grid->addWidget(box, index / 3, index % 3);
        m_deductions.emplace(std::string(f.key), box);
        connect(box, &QCheckBox::toggled, this, [this] {
            saveDeductions();
            refresh();
        });
        ++index;
    }
    auto* tax = new QCheckBox(QStringLiteral("个人所得税"), body);
    tax->setChecked(true);
    tax->setEnabled(false);
    tax->setToolTip(
        QStringLiteral("个人所得税总是从工资中扣除：已录入工资单扣缴的按扣缴数，否则按本期应预扣"));
    grid->addWidget(tax, index / 3, index % 3);
    layout->addLayout(grid);

    m_summary = new QLabel(body);
    m_summary->setObjectName(QStringLiteral("payslipSummaryText"));
    m_summary->setWordWrap(true);
    setTextRole(m_summary, TextRole::Secondary);
    layout->addWidget(m_summary);
    m_warning = new QLabel(body);
    m_warning->setObjectName(QStringLiteral("payslipWarningText"));
    m_warning->setWordWrap(true);
    setTextRole(m_warning, TextRole::Error);
    layout->addWidget(m_warning);
    setBody(body);

    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("payslipCloseButton"));
    styleButton(close, ButtonKind::Secondary);
    addFooterButton(close);
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    auto addOutput = [this](const QString& text, const QString& name, Output output,
                            ButtonKind kind) {
        auto* button = new QPushButton(text);
        button->setObjectName(name);
        styleButton(button, kind);
        addFooterButton(button);
        m_outputs.push_back(button);
        connect(button, &QPushButton::clicked, this,
                [this, output] { Q_EMIT outputChosen(output, choices()); });
    };
    addOutput(QStringLiteral("打印预览"), QStringLiteral("payslipPreviewButton"), Output::Preview,
              ButtonKind::Secondary);
    addOutput(QStringLiteral("导出 Excel"), QStringLiteral("payslipWorkbookButton"),
              Output::Workbook, ButtonKind::Secondary);
    addOutput(QStringLiteral("导出 PDF"), QStringLiteral("payslipPdfButton"), Output::Pdf,
              ButtonKind::Primary);

    m_month->setCurrentIndex(
        (month >= 1 && month <= kMonthsPerYear ? month : lastPayslipMonth(report)) - 1);
    connect(m_month, &QComboBox::currentIndexChanged, this, &PayslipDialog::refresh);
    connect(m_bonus, &QCheckBox::toggled, this, &PayslipDialog::refresh);
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges) { refresh(); });
    refresh();
}

PayslipChoices PayslipDialog::choices() const {
    PayslipChoices c;
    c.month = m_month->currentData().toInt();
    c.bonusPaid = m_bonus->isEnabled() && m_bonus->isChecked();
    for (const AmountField& f : kAmountFields) {
        const auto it = m_deductions.find(std::string(f.key));
        if (it != m_deductions.end() && it->second->isChecked())
            c.deductions.emplace_back(f.key);
    }
    return c;
}

void PayslipDialog::saveDeductions() {
    savePayslipDeductions(m_store.settings(), orgIdOf(m_store), choices().deductions);
}

void PayslipDialog::refresh() {
    const PayslipChoices c = choices();
    const PayslipBook book = buildPayslipBook(collectReportData(m_store), c);
    const int count = static_cast<int>(book.entries.size());
    for (QPushButton* b : m_outputs)
        b->setEnabled(count > 0);
    if (count == 0) {
        m_summary->setText(QStringLiteral("%1月没有员工的工资数据，无工资条可生成。").arg(c.month));
        m_warning->clear();
        m_warning->hide();
        return;
    }
    QString text = QStringLiteral("%1月共 %2 人有工资条，应发合计 %3 元，实发合计 %4 元")
                       .arg(c.month)
                       .arg(count)
                       .arg(yuan(book.totalGross), yuan(book.totalNetTotal));
    if (book.withBonus)
        text +=
            QStringLiteral("（含奖金税后 %1 元）").arg(yuan(book.totalBonus - book.totalBonusTax));
    text += QStringLiteral("。%1 人按工资单扣缴数扣税，其余按本期应预扣。").arg(book.payrollTaxes);
    m_summary->setText(text);
    if (book.negativeNets > 0) {
        QStringList names;
        for (const PayslipEntry& e : book.entries) {
            if (e.slip.netNegative() && names.size() < 5)
                names << toQString(e.name);
        }
        m_warning->setText(
            QStringLiteral(
                "注意：%1 人实发工资为负数（扣款多于应发）：%2%3。工资条上会标注，请核对后再发放。")
                .arg(book.negativeNets)
                .arg(names.join(QStringLiteral("、")),
                     book.negativeNets > names.size() ? QStringLiteral(" 等") : QString()));
        m_warning->show();
    } else {
        m_warning->clear();
        m_warning->hide();
    }
}

} // namespace qv
