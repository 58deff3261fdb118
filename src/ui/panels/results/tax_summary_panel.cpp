#include "ui/panels/results/tax_summary_panel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <algorithm>
#include <array>

#include "domain/payroll_difference.h"
#include "ui/panels/link_cell_delegate.h"
#include "ui/panels/report_actions.h"
#include "ui/panels/result_format.h"
#include "ui/panels/results/month_bar_chart.h"
#include "ui/panels/results/month_table_model.h"
#include "ui/widgets/employee_combobox.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/wrap_label.h"

namespace qv {

namespace {

constexpr int kRowHeight = 30;
constexpr int kMinimumTableRows = 4;

using Field = MonthTableModel::Field;

std::vector<MonthTableModel::Column> summaryColumns() {
    return {
        {Field::Month, QStringLiteral("月份")},
        {Field::Salary, QStringLiteral("工资")},
        {Field::CumTaxable, QStringLiteral("累计应纳税所得")},
        {Field::Rate, QStringLiteral("税率")},
        {Field::ThisMonthTax, QStringLiteral("本期预扣"), true},
        {Field::Withheld, QStringLiteral("工资单扣缴")},
        {Field::Difference, QStringLiteral("差异")},
        {Field::CumTax, QStringLiteral("累计预扣")},
    };
}

} // namespace

TaxSummaryPanel::TaxSummaryPanel(AppStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new Panel(this);
    m_frame->setObjectName(QStringLiteral("taxSummaryFrame"));
    m_frame->setFill(true);
    m_frame->setTitle(QStringLiteral("预扣税额汇总"));
    outer->addWidget(m_frame);
    m_frame->setHeaderRight(new ReportActions(m_store, ReportActions::Scope::Employee));

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_picker = new EmployeeCombobox(body);
    m_picker->setObjectName(QStringLiteral("taxSummaryPicker"));
    m_picker->setLabel(QStringLiteral("查看员工"));
    layout->addWidget(m_picker);
    connect(m_picker, &EmployeeCombobox::employeeChosen, this,
            [this](const QString& id) { m_store.selectEmployee(id.toStdString()); });

    m_message = new QLabel(body);
    m_message->setObjectName(QStringLiteral("taxSummaryMessage"));
    m_message->setWordWrap(true);
    setTextRole(m_message, TextRole::Secondary);
    layout->addWidget(m_message);

    m_content = new QWidget(body);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    m_chart = new MonthBarChart(m_content);
    m_chart->setObjectName(QStringLiteral("taxSummaryChart"));
    content->addWidget(m_chart);

    m_model = new MonthTableModel(summaryColumns(), this);
    m_model->setObjectName(QStringLiteral("taxSummaryModel"));
    m_table = new QTableView(m_content);
    m_table->setObjectName(QStringLiteral("taxSummaryTable"));
    m_table->setModel(m_model);
    // Keeps the difference colours on the selected row, as in the all-staff table.
    m_table->setItemDelegate(new LinkCellDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setAccessibleName(QStringLiteral("各月预扣明细"));
    // A few rows stay visible however small the card; below that the body scrolls.
    m_table->setMinimumHeight(kRowHeight * (kMinimumTableRows + 1) + 4);
    content->addWidget(m_table, 1);
    m_table->viewport()->installEventFilter(this);

    auto* summaryLabel = new WrapLabel(m_content);
    summaryLabel->setFollowsColumnWidth(true);
    m_summary = summaryLabel;
    m_summary->setObjectName(QStringLiteral("taxSummaryDifference"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(m_summary);
    layout->addWidget(m_content, 1);
    // Without a schedule the picker and the message stand at the top; this takes the rest.
    layout->addStretch(0);
    m_frame->setBody(body);

    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & kEmployeeViewChanges)
            refresh();
    });
    refresh();
}

TaxSummaryPanel::~TaxSummaryPanel() = default;

bool TaxSummaryPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

void TaxSummaryPanel::fitColumns() {
    // Every column as wide as its widest text of the year; room left over is shared out
    // evenly, and a card too narrow for the table scrolls it sideways instead of cutting.
    constexpr int kCellPadding = 26;
    QHeaderView* header = m_table->horizontalHeader();
    const int columns = m_model->columnCount();
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        int w = header->sectionSizeHint(c);
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const QModelIndex index = m_model->index(r, c);
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : m_table->font());
            w = std::max(w, metrics.horizontalAdvance(index.data().toString()) + kCellPadding);
        }
        widths[static_cast<std::size_t>(c)] = w;
        total += w;
    }
    const int extra = m_table->viewport()->width() - total;
    for (int c = 0; c < columns; ++c) {
        int w = widths[static_cast<std::size_t>(c)];
        if (extra > 0)
            w += extra / columns + (c == columns - 1 ? extra % columns : 0);
        header->resizeSection(c, w);
    }
}

void TaxSummaryPanel::refresh() {
    const EmployeeMap& employees = m_store.employees();
    EmployeeView view = m_store.selectedView();
    const bool rosterMoved = !m_shown || !m_pickerEmployees.isSameAs(employees);
    if (!rosterMoved && m_shown == view)
        return;

    if (rosterMoved) {
        m_pickerEmployees = employees;
        QList<EmployeeItem> items;
        items.reserve(static_cast<qsizetype>(employees.size()));
        for (const auto& entry : employees)
            items.push_back({toQString(entry.key), toQString(entry.value->name)});
        m_picker->setEmployees(items, m_store.nameOrderFor(employees));
    }
    m_picker->setSelectedEmployeeId(view ? toQString(view.id) : QString());

    if (employees.empty()) {
        m_state = State::NoEmployees;
        m_message->setText(QStringLiteral("请先在「员工花名册」中添加员工。"));
    } else if (!view) {
        m_state = State::NoSelection;
        m_message->setText(QStringLiteral("请从上方搜索或选择员工，查看 12 个月预扣税额。"));
    } else {
        m_state = State::Months;
    }
    m_message->setVisible(m_state != State::Months);
    m_content->setVisible(m_state == State::Months);
    m_shown = std::move(view);
    if (m_state == State::Months) {
        showSchedule(*m_shown);
    } else {
        m_frame->setSubtitle(QString());
        m_model->setMonths(nullptr, nullptr);
    }
}

void TaxSummaryPanel::showSchedule(const EmployeeView& shown) {
    m_model->setMonths(shown.schedule, shown.months);
    fitColumns();
    const Schedule& schedule = *shown.schedule;

    std::array<double, MonthBarChart::kMonths> bars{};
    for (std::size_t i = 0; i < bars.size() && i < schedule.size(); ++i)
        bars[i] = schedule[i].thisMonthTax;
    m_chart->setValues(bars);

    const PayrollDifferenceSum summary = sumPayrollDifferences(m_model->differences());
    const double yearTax = schedule.size() >= static_cast<std::size_t>(kMonthsPerYear)
                               ? schedule[static_cast<std::size_t>(kMonthsPerYear - 1)].cumTax
                               : 0.0;
    QString subtitle = toQString(shown.employee->name) + QStringLiteral(" · 全年累计预扣约 ") +
                       toQString(formatAmount(yearTax)) + QStringLiteral(" 元");
    if (summary.sum)
        subtitle += QStringLiteral(" · 扣缴差异合计 ") + differenceCellText(summary.sum);
    m_frame->setSubtitle(subtitle);

    if (summary.sum) {
        // U+2212 in "扣缴 − 应预扣", as everywhere a difference is explained.
        m_summary->setText(
            QStringLiteral("已录入 %1 个月工资单扣缴 · 差异合计 （扣缴 \u2212 "
                           "应预扣）%2 · %3")
                .arg(summary.monthsWithData)
                .arg(differenceCellText(summary.sum), differenceToolTip(summary.sum)));
        setTextRole(m_summary, TextRole::Label);
        setTextTone(m_summary, differenceTextTone(summary.sum));
    } else {
        m_summary->setText(QStringLiteral("在「个人月工资」中录入「工资单个税扣缴」后，此处显示与"
                                          "本期应预扣的差异（正数=多扣，负数=少扣）。"));
        setTextTone(m_summary, TextTone::Role);
        setTextRole(m_summary, TextRole::Hint);
    }
}

} // namespace qv
