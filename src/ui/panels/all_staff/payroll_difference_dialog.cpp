#include "ui/panels/all_staff/payroll_difference_dialog.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include "domain/payroll_difference.h"
#include "ui/panels/result_format.h"
#include "ui/panels/results/month_table_model.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {
constexpr int kRowHeight = 28;
constexpr int kHeaderHeight = 30;
using Field = MonthTableModel::Field;
} // namespace

PayrollDifferenceDialog::PayrollDifferenceDialog(AppStore& store, std::string employeeId,
                                                 QWidget* host)
    : ModalDialog(host), m_store(store), m_employeeId(std::move(employeeId)) {
    setDialogWidth(DialogWidth::Large);
    setHeightLimit(0.9, 640);
    setClosable(true);
    setBackdropCloses(true);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* intro = new QLabel(
        QStringLiteral("写在工资表上的个税实扣与软件应预扣对照；不改变累计预扣计算结果。"), body);
    intro->setWordWrap(true);
    setTextRole(intro, TextRole::Label);
    layout->addWidget(intro);

    m_model = new MonthTableModel({{Field::Month, QStringLiteral("月份")},
                                   {Field::ThisMonthTax, QStringLiteral("本期应预扣")},
                                   {Field::Withheld, QStringLiteral("工资单扣缴")},
                                   {Field::Difference, QStringLiteral("差异")}},
                                  this);
    m_table = new QTableView(body);
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setFixedHeight(kHeaderHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setAccessibleName(QStringLiteral("各月工资单扣缴差异"));
    // All twelve months at once; the dialog body scrolls when the window is short.
    m_table->setFixedHeight(kHeaderHeight + kMonthsPerYear * kRowHeight +
                            2 * m_table->frameWidth() + 2);
    layout->addWidget(m_table);

    m_summary = new QLabel(body);
    m_summary->setObjectName(QStringLiteral("differenceDialogSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);
    setBody(body);

    connect(this, &ModalDialog::closed, this, &QObject::deleteLater);
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & kEmployeeViewChanges)
            refresh();
    });
    refresh();
}

PayrollDifferenceDialog::~PayrollDifferenceDialog() = default;

void PayrollDifferenceDialog::refresh() {
    EmployeeView view = m_store.employeeView(m_employeeId);
    if (!view) {
        // Removed (or a different unit or year opened): nothing left to show.
        if (isOpen())
            close();
        return;
    }
    if (m_shown == view)
        return;
    m_shown = std::move(view);

    setTitle(toQString(m_shown->employee->name) + QStringLiteral(" · 工资单扣缴差异（") +
             QString::number(m_shown->taxYear) + QStringLiteral("）"));
    m_model->setMonths(m_shown->schedule, m_shown->months);

    const std::optional<double> diffSum = sumPayrollDifferences(m_model->differences()).sum;
    if (diffSum) {
        m_summary->setText(QStringLiteral("合计差异：") + differenceCellText(diffSum) +
                           QStringLiteral(" · ") + differenceToolTip(diffSum));
        setTextRole(m_summary, TextRole::Secondary);
        setTextTone(m_summary, differenceTextTone(diffSum));
    } else {
        m_summary->setText(
            QStringLiteral("尚未录入任何月份的工资单扣缴。请在「个人月工资」中填写。"));
        setTextTone(m_summary, TextTone::Role);
        setTextRole(m_summary, TextRole::Secondary);
    }
}

} // namespace qv
