#include "ui/panels/all_staff/all_staff_tax_panel.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

#include "ui/panels/all_staff/all_staff_model.h"
#include "ui/panels/all_staff/non_wage_totals_model.h"
#include "ui/panels/all_staff/payroll_difference_dialog.h"
#include "ui/panels/link_cell_delegate.h"
#include "ui/panels/report_actions.h"
#include "ui/panels/result_format.h"
#include "ui/panels/results/frozen_column_table_view.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {
constexpr int kRowHeight = 32;
constexpr int kNameColumnWidth = 104;
} // namespace

AllStaffTaxPanel::AllStaffTaxPanel(AppStore& store, QWidget* dialogHost, QWidget* parent)
    : QWidget(parent), m_store(store), m_dialogHost(dialogHost) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new Panel(this);
    m_frame->setObjectName(QStringLiteral("allStaffFrame"));
    m_frame->setFill(true);
    m_frame->setTitle(QStringLiteral("全员预扣汇总"));
    outer->addWidget(m_frame);
    m_frame->setHeaderRight(new ReportActions(m_store, ReportActions::Scope::Unit));

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_empty = new QLabel(QStringLiteral("暂无员工。请先在花名册中添加员工并录入工资。"), body);
    m_empty->setObjectName(QStringLiteral("allStaffEmpty"));
    m_empty->setWordWrap(true);
    setTextRole(m_empty, TextRole::Secondary);
    layout->addWidget(m_empty);

    m_model = new AllStaffModel(m_store, this);
    m_model->setObjectName(QStringLiteral("allStaffModel"));
    m_table = new FrozenColumnTableView(body);
    m_table->setObjectName(QStringLiteral("allStaffTable"));
    m_table->setUniformRowHeight(kRowHeight);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setAccessibleName(QStringLiteral("全员每月本期应预扣税额"));
    m_table->setModel(m_model);
    m_delegate = new LinkCellDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    m_table->frozenView()->setItemDelegate(m_delegate);

    // The other items' rows stand right under the table, in its columns.
    m_nonWageCaption = new QLabel(
        QStringLiteral("劳务报酬、稿酬、特许权使用费按支付月份的预扣税额（元），及连同工资薪金的"
                       "每月预扣合计"),
        body);
    m_nonWageCaption->setObjectName(QStringLiteral("allStaffNonWageCaption"));
    m_nonWageCaption->setWordWrap(true);
    setTextRole(m_nonWageCaption, TextRole::Label);
    m_nonWageModel = new NonWageTotalsModel(this);
    m_nonWageModel->setObjectName(QStringLiteral("allStaffNonWageModel"));
    m_nonWageTable = new FrozenColumnTableView(body);
    m_nonWageTable->setObjectName(QStringLiteral("allStaffNonWageTable"));
    m_nonWageTable->setUniformRowHeight(kRowHeight);
    m_nonWageTable->horizontalHeader()->hide();
    m_nonWageTable->frozenView()->horizontalHeader()->hide();
    m_nonWageTable->setAccessibleName(QStringLiteral("其他所得每月预扣税额"));
    m_nonWageTable->setModel(m_nonWageModel);
    // It follows the table's sideways scrolling instead of having a bar of its own.
    m_nonWageTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_nonWageTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_nonWageTable->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged,
            m_nonWageTable->horizontalScrollBar(), &QScrollBar::setValue);

    // Widths from the digits of a large amount, so that six-figure taxes are not cut.
    const QFontMetrics digits(numericFont(13));
    const int amountWidth = digits.horizontalAdvance(QStringLiteral("000000.00")) + 22;
    for (FrozenColumnTableView* table : {m_table, m_nonWageTable}) {
        for (int c = AllStaffModel::FirstMonthColumn; c < AllStaffModel::YearTotalColumn; ++c)
            table->setColumnWidth(c, amountWidth);
        table->setColumnWidth(AllStaffModel::YearTotalColumn,
                              digits.horizontalAdvance(QStringLiteral("0000000.00")) + 26);
        table->setColumnWidth(
            AllStaffModel::DiffSumColumn,
            std::max(
                digits.horizontalAdvance(QStringLiteral("+000000.00")) + 26,
                QFontMetrics(interfaceFont(11)).horizontalAdvance(QStringLiteral("扣缴差异合计")) +
                    28));
        table->setColumnWidth(
            AllStaffModel::SettlementColumn,
            QFontMetrics(numericFont(13)).horizontalAdvance(QStringLiteral("应退 000000.00")) + 26);
        table->setFrozenColumnWidth(kNameColumnWidth);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    }
    layout->addWidget(m_table, 1);
    layout->addWidget(m_nonWageCaption);
    layout->addWidget(m_nonWageTable);

    connect(m_delegate, &LinkCellDelegate::linkActivated, this, &AllStaffTaxPanel::openFromIndex);
    connect(m_table, &FrozenColumnTableView::linkActivated, this, &AllStaffTaxPanel::openFromIndex);
    // A row is an employee: choosing it shows that employee in every other card, as the
    // roster does.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_table),
                                    static_cast<QAbstractItemView*>(m_table->frozenView())})
        connect(view, &QAbstractItemView::clicked, this, &AllStaffTaxPanel::selectFromIndex);

    m_footnote = new QLabel(
        QStringLiteral("差异 = 工资单扣缴 − 本期应预扣。正数表示多扣（以后月份预扣时自动抵减；"
                       "已缴税款只能通过更正申报退还），负数表示少扣（建议未来扣回）。未录入扣缴"
                       "显示「—」。点击差异可看逐月明细。预计汇算的已预扣按工资单扣缴（未录入的"
                       "月份按本期应预扣）与年终奖按推荐方式的税额，应纳税额按全年 6 万元基本"
                       "减除费用与更优的年终奖计税方式估算，假设本单位为唯一收入来源。"),
        body);
    m_footnote->setObjectName(QStringLiteral("allStaffFootnote"));
    m_footnote->setWordWrap(true);
    setTextRole(m_footnote, TextRole::Hint);
    layout->addWidget(m_footnote);
    // Without the table the text and the footnote stand at the top; this takes the rest.
    layout->addStretch(0);
    m_frame->setBody(body);

    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & (StoreChange::Workspace | StoreChange::Roster | StoreChange::Data))
            refresh();
        else if (what & StoreChange::Payees)
            refreshNonWage();
        else if (what & StoreChange::Selection)
            showSelectedRow();
    });
    refresh();
}

void AllStaffTaxPanel::showSelectedRow() {
    QItemSelectionModel* selection = m_table->selectionModel();
    if (!selection)
        return;
    const std::optional<std::string>& id = m_store.selectedEmployeeId();
    const int row = id ? m_model->rowOf(*id) : -1;
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    if (!selection->isRowSelected(row))
        selection->select(m_model->index(row, 0),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

AllStaffTaxPanel::~AllStaffTaxPanel() {
    // The dialog lives on the window, not in the panel; it shows this panel's detail and
    // goes with it.
    if (m_dialog) {
        m_dialog->disconnect(this);
        m_dialog->close();
        delete m_dialog.data();
    }
}

PayrollDifferenceDialog* AllStaffTaxPanel::differenceDialog() const {
    return m_dialog.data();
}

void AllStaffTaxPanel::refresh() {
    const int year = m_store.taxYear();
    if (year != m_year) {
        m_year = year;
        m_frame->setSubtitle(
            QString::number(year) +
            QStringLiteral(" 年度 · 各员工每月本期应预扣税额（元）；右侧为工资单扣缴差异合计"));
    }
    m_model->refresh();
    const bool none = m_model->employeeCount() == 0;
    m_empty->setVisible(none);
    m_table->setVisible(!none);
    showSelectedRow();
    refreshNonWage();
}

void AllStaffTaxPanel::refreshNonWage() {
    m_nonWageModel->setTotals(m_store.nonWageMonthTotals(), m_model->colTotals());
    const bool shown = !m_nonWageModel->isEmpty();
    m_nonWageCaption->setVisible(shown);
    m_nonWageTable->setVisible(shown);
    if (shown) {
        // Without employees the wage table is not there to name the months: this one does.
        const bool ownHeader = m_model->employeeCount() == 0;
        m_nonWageTable->horizontalHeader()->setVisible(ownHeader);
        m_nonWageTable->frozenView()->horizontalHeader()->setVisible(ownHeader);
        const int header = ownHeader ? m_nonWageTable->horizontalHeader()->sizeHint().height() : 0;
        m_nonWageTable->setFixedHeight(header + kRowHeight * m_nonWageModel->rowCount() +
                                       2 * m_nonWageTable->frameWidth());
        m_nonWageTable->horizontalScrollBar()->setValue(m_table->horizontalScrollBar()->value());
    }
    // The table ends at its last row so the other items stand right under its total, not under
    // the empty stretch of a short roster; a long roster still scrolls inside it.
    int tableHeight = QWIDGETSIZE_MAX;
    if (shown && m_model->rowCount() > 0)
        tableHeight =
            m_table->horizontalHeader()->sizeHint().height() + kRowHeight * m_model->rowCount() +
            m_table->horizontalScrollBar()->sizeHint().height() + 2 * m_table->frameWidth();
    m_table->setMaximumHeight(tableHeight);
}

void AllStaffTaxPanel::openFromIndex(const QModelIndex& index) {
    if (!index.isValid() || !index.data(kLinkCellRole).toBool())
        return;
    openDifferenceDialog(index.data(AllStaffModel::EmployeeIdRole).toString().toStdString());
}

void AllStaffTaxPanel::selectFromIndex(const QModelIndex& index) {
    if (!index.isValid() || index.data(AllStaffModel::TotalRowRole).toBool())
        return;
    const std::string id = index.data(AllStaffModel::EmployeeIdRole).toString().toStdString();
    if (!id.empty() && m_store.employees().contains(id) && m_store.selectedEmployeeId() != id)
        m_store.selectEmployee(id);
}

void AllStaffTaxPanel::openDifferenceDialog(const std::string& employeeId) {
    if (!m_store.employees().contains(employeeId))
        return;
    if (m_dialog) {
        if (m_dialog->employeeId() == employeeId)
            return;
        m_dialog->close();
        delete m_dialog.data();
    }
    QWidget* host = m_dialogHost ? m_dialogHost.data() : visibleWindow(this);
    m_dialog = new PayrollDifferenceDialog(m_store, employeeId, host);
    m_dialog->open();
}

} // namespace qv
