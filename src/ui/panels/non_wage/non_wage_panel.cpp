#include "ui/panels/non_wage/non_wage_panel.h"

#include <QBoxLayout>
#include <QDate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <map>

#include "ui/panels/non_wage/non_wage_models.h"
#include "ui/panels/non_wage/payee_dialog.h"
#include "ui/panels/non_wage/payment_dialog.h"
#include "ui/panels/non_wage/payment_import.h"
#include "ui/widgets/flow.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/notifications.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/wrap_label.h"

namespace qv {

namespace {

constexpr int kRowHeight = 30;
// A long explanation is cut in its column (the whole of it stands under the table), so that
// a narrow card does not scroll the amounts out of view; a wide card shows it whole.
constexpr int kExplanationColumnMaxWidth = 560;
// 备注 as wide as a few words; a longer note shows whole on hover.
constexpr int kNoteColumnMaxWidth = 160;

QTableView* makeTable(QWidget* parent, const QString& name, const QString& accessibleName) {
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setAccessibleName(accessibleName);
    return table;
}

QPushButton* makeButton(QWidget* parent, const QString& text, const QString& name, ButtonKind kind,
                        std::optional<IconName> icon = std::nullopt) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    if (icon)
        setButtonIcon(button, *icon);
    styleButton(button, kind, ButtonSize::Small);
    return button;
}

QLabel* heading(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    setTextRole(label, TextRole::SectionHeading);
    return label;
}

QString monthCaption(int month) {
    return month == 0 ? QStringLiteral("全年") : QStringLiteral("%1 月").arg(month);
}

} // namespace

std::string nonWageTotalsText(const std::string& scope, const std::vector<PaymentRow>& rows) {
    struct Sum {
        int count = 0;
        Fen income = 0;
        Fen withheld = 0;
    };
    std::array<Sum, kNonWageCategoryCount> sums{};
    Fen all = 0;
    for (const PaymentRow& row : rows) {
        Sum& s = sums[static_cast<std::size_t>(row.payment.category)];
        // A combined payment is one payment for the tax, counted once, on the part that
        // carries it.
        if (row.result.firstPart)
            s.count += 1;
        s.income += row.payment.income;
        s.withheld += row.result.withheld;
        all += row.result.withheld;
    }
    std::string out = scope + "合计：";
    bool any = false;
    for (int c = 0; c < kNonWageCategoryCount; ++c) {
        const Sum& s = sums[static_cast<std::size_t>(c)];
        if (s.count == 0 && s.income == 0)
            continue;
        if (any)
            out += "；";
        any = true;
        out += std::string(nonWageCategoryLabel(static_cast<NonWageCategory>(c))) + " " +
               std::to_string(s.count) + " 次，收入 " + formatGroupedFen(s.income) + " 元，预扣 " +
               formatGroupedFen(s.withheld) + " 元";
    }
    if (!any)
        return scope + "暂无支付";
    return out + "。共预扣 " + formatGroupedFen(all) + " 元";
}

NonWagePanel::NonWagePanel(AppStore& store, NotificationHost* notifications, QWidget* parent)
    : QWidget(parent), m_store(store), m_notifications(notifications) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new Panel(this);
    m_frame->setObjectName(QStringLiteral("nonWageFrame"));
    m_frame->setFill(true);
    m_frame->setTitle(QStringLiteral("劳务报酬等扣缴"));
    outer->addWidget(m_frame);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // ---- Payees
    auto* payeeRow = new QHBoxLayout;
    payeeRow->setSpacing(8);
    payeeRow->addWidget(heading(body, QStringLiteral("收款人")));
    payeeRow->addStretch(1);
    auto* addPayee =
        makeButton(body, QStringLiteral("添加收款人"), QStringLiteral("nonWageAddPayee"),
                   ButtonKind::Primary, IconName::UserPlus);
    payeeRow->addWidget(addPayee);
    m_editPayee = makeButton(body, QStringLiteral("编辑"), QStringLiteral("nonWageEditPayee"),
                             ButtonKind::Secondary);
    payeeRow->addWidget(m_editPayee);
    m_removePayee = makeButton(body, QStringLiteral("删除"), QStringLiteral("nonWageRemovePayee"),
                               ButtonKind::DangerSoft);
    payeeRow->addWidget(m_removePayee);
    layout->addLayout(payeeRow);

    m_empty = new QLabel(QStringLiteral("暂无收款人。向非本单位员工支付劳务报酬、稿酬或特许权使用"
                                        "费时，先点「添加收款人」，再为其添加支付。"),
                         body);
    m_empty->setObjectName(QStringLiteral("nonWageEmpty"));
    m_empty->setWordWrap(true);
    setTextRole(m_empty, TextRole::Secondary);
    layout->addWidget(m_empty);

    m_payeeModel = new PayeeTableModel(this);
    m_payeeModel->setObjectName(QStringLiteral("nonWagePayeeModel"));
    m_payeeTable = makeTable(body, QStringLiteral("nonWagePayeeTable"), QStringLiteral("收款人"));
    m_payeeTable->setModel(m_payeeModel);
    m_payeeTable->setMinimumHeight(kRowHeight * 4 + 4);
    // The internship's span is the longest text; the count stays beside it.
    m_payeeTable->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(m_payeeTable, 1);

    // ---- Payments
    auto* paymentRow = new QHBoxLayout;
    paymentRow->setSpacing(8);
    paymentRow->addWidget(heading(body, QStringLiteral("支付与预扣")));
    m_scope = new QLabel(body);
    m_scope->setObjectName(QStringLiteral("nonWageScope"));
    setTextRole(m_scope, TextRole::Label);
    paymentRow->addWidget(m_scope);
    m_allPayees = makeButton(body, QStringLiteral("显示全部收款人"),
                             QStringLiteral("nonWageAllPayees"), ButtonKind::Ghost);
    paymentRow->addWidget(m_allPayees);
    paymentRow->addStretch(1);
    m_import = new PaymentImport(m_store, this);
    m_import->setObjectName(QStringLiteral("nonWagePaymentImport"));
    m_import->setNotifications(m_notifications);
    auto* importButton =
        makeButton(body, QStringLiteral("导入支付"), QStringLiteral("nonWageImportPayments"),
                   ButtonKind::Secondary, IconName::Upload);
    importButton->setToolTip(
        QStringLiteral("从 CSV 或 Excel 文件导入支付（姓名、日期、类别、项目、收入等列），"
                       "新收款人会先询问再建立"));
    paymentRow->addWidget(importButton);
    m_addPayment = makeButton(body, QStringLiteral("添加支付"), QStringLiteral("nonWageAddPayment"),
                              ButtonKind::Primary, IconName::Plus);
    paymentRow->addWidget(m_addPayment);
    m_editPayment = makeButton(body, QStringLiteral("编辑"), QStringLiteral("nonWageEditPayment"),
                               ButtonKind::Secondary);
    paymentRow->addWidget(m_editPayment);
    m_removePayment = makeButton(body, QStringLiteral("删除"),
                                 QStringLiteral("nonWageRemovePayment"), ButtonKind::DangerSoft);
    paymentRow->addWidget(m_removePayment);
    layout->addLayout(paymentRow);

    auto* months = new QWidget(body);
    auto* flow = new FlowLayout(months, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("支付月份"), months);
    setTextRole(caption, TextRole::Label);
    caption->setMinimumHeight(26);
    flow->addWidget(caption);
    for (int m = 0; m <= 12; ++m) {
        auto* button = new QPushButton(
            m == 0 ? QStringLiteral("全年") : QStringLiteral("%1月").arg(m), months);
        button->setObjectName(QStringLiteral("nonWageMonth%1").arg(m));
        styleButton(button, m == m_month ? ButtonKind::Primary : ButtonKind::Secondary,
                    ButtonSize::Small);
        m_monthButtons[static_cast<std::size_t>(m)] = button;
        flow->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, m] { chooseMonth(m); });
    }
    layout->addWidget(months);

    m_paymentModel = new PaymentTableModel(this);
    m_paymentModel->setObjectName(QStringLiteral("nonWagePaymentModel"));
    m_paymentTable =
        makeTable(body, QStringLiteral("nonWagePaymentTable"), QStringLiteral("支付与预扣"));
    m_paymentTable->setModel(m_paymentModel);
    m_paymentTable->setMinimumHeight(kRowHeight * 5 + 4);
    layout->addWidget(m_paymentTable, 3);

    auto* detail = new WrapLabel(body);
    detail->setFollowsColumnWidth(true);
    m_detail = detail;
    m_detail->setObjectName(QStringLiteral("nonWagePaymentDetail"));
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(m_detail, TextRole::Secondary);
    layout->addWidget(m_detail);

    auto* totals = new WrapLabel(body);
    totals->setFollowsColumnWidth(true);
    m_totals = totals;
    m_totals->setObjectName(QStringLiteral("nonWageTotals"));
    m_totals->setWordWrap(true);
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(m_totals, TextRole::Label);
    layout->addWidget(m_totals);
    m_frame->setBody(body);

    connect(addPayee, &QPushButton::clicked, this, [this] { openPayeeDialog({}); });
    connect(importButton, &QPushButton::clicked, this, [this] {
        if (!m_import->busy())
            startFlow(m_import->importPayments(), m_notifications);
    });
    connect(m_editPayee, &QPushButton::clicked, this, [this] {
        if (!m_payeeId.empty())
            openPayeeDialog(m_payeeId);
    });
    connect(m_removePayee, &QPushButton::clicked, this, &NonWagePanel::removeChosenPayee);
    connect(m_payeeTable, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (const Payee* p = m_payeeModel->payeeAt(index.row()))
            choosePayee(p->id);
    });
    connect(m_payeeTable, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) {
                if (const Payee* p = m_payeeModel->payeeAt(index.row()))
                    openPayeeDialog(p->id);
            });
    connect(m_allPayees, &QPushButton::clicked, this, [this] { choosePayee({}); });
    connect(m_addPayment, &QPushButton::clicked, this, [this] { openPaymentDialog({}); });
    connect(m_editPayment, &QPushButton::clicked, this, [this] {
        if (const std::string id = chosenPaymentId(); !id.empty())
            openPaymentDialog(id);
    });
    connect(m_removePayment, &QPushButton::clicked, this, &NonWagePanel::removeChosenPayment);
    connect(m_paymentTable, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) {
                if (const PaymentRow* row = m_paymentModel->rowAt(index.row()))
                    openPaymentDialog(row->payment.id);
            });
    connect(m_paymentTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NonWagePanel::showPaymentDetail);
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & (StoreChange::Workspace | StoreChange::Payees))
            refresh();
    });
    refresh();
}

NonWagePanel::~NonWagePanel() = default;

void NonWagePanel::refresh() {
    const int year = m_store.taxYear();
    if (year != m_year) {
        m_year = year;
        m_frame->setSubtitle(QString::number(year) +
                             QStringLiteral(" 年度 · 劳务报酬、稿酬、特许权使用费按次预扣；"
                                            "在校学生实习可按累计预扣法"));
    }
    const std::vector<Payee>& payees = m_store.payees();
    if (!m_payeeId.empty() && m_store.payee(m_payeeId) == nullptr)
        m_payeeId.clear(); // removed, or another year opened
    std::map<std::string, int> counts;
    for (const PayeePayment& p : m_store.payments())
        counts[p.payeeId] += 1;
    std::vector<int> countList;
    countList.reserve(payees.size());
    for (const Payee& p : payees)
        countList.push_back(counts[p.id]);
    m_payeeModel->setPayees(payees, std::move(countList), year);
    m_payeeTable->resizeColumnsToContents();
    const bool none = payees.empty();
    m_empty->setVisible(none);
    m_payeeTable->setVisible(!none);
    m_addPayment->setEnabled(!none);
    if (QItemSelectionModel* selection = m_payeeTable->selectionModel()) {
        const int row = m_payeeId.empty() ? -1 : m_payeeModel->rowOf(m_payeeId);
        if (row < 0)
            selection->clearSelection();
        else
            selection->select(m_payeeModel->index(row, 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_editPayee->setEnabled(!m_payeeId.empty());
    m_removePayee->setEnabled(!m_payeeId.empty());
    refreshPayments();
}

void NonWagePanel::refreshPayments() {
    const std::string keep = chosenPaymentId();
    const std::vector<PayeePayment>& payments = m_store.payments();
    const std::shared_ptr<const std::vector<PaymentResult>> results = m_store.paymentResults();
    std::map<std::string, std::string> names;
    for (const Payee& p : m_store.payees())
        names[p.id] = p.name;

    std::vector<PaymentRow> rows;
    for (std::size_t i = 0; i < payments.size(); ++i) {
        const PayeePayment& p = payments[i];
        if (!m_payeeId.empty() && p.payeeId != m_payeeId)
            continue;
        if (m_month != 0 && monthOfDate(OptText(p.date)) != m_month)
            continue;
        PaymentRow row;
        row.payment = p;
        row.payeeName = names[p.payeeId];
        if (i < results->size())
            row.result = (*results)[i];
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const PaymentRow& a, const PaymentRow& b) {
        return a.payment.date < b.payment.date;
    });

    QString scope = m_payeeId.empty() ? QStringLiteral("全部收款人") : toQString(names[m_payeeId]);
    scope += QStringLiteral(" · ") + monthCaption(m_month);
    m_scope->setText(scope);
    m_allPayees->setVisible(!m_payeeId.empty());
    m_totals->setText(toQString(nonWageTotalsText(monthCaption(m_month).toStdString(), rows)));

    m_paymentModel->setRows(std::move(rows));
    m_paymentTable->resizeColumnsToContents();
    if (m_paymentTable->columnWidth(PaymentTableModel::Explanation) > kExplanationColumnMaxWidth)
        m_paymentTable->setColumnWidth(PaymentTableModel::Explanation, kExplanationColumnMaxWidth);
    if (m_paymentTable->columnWidth(PaymentTableModel::Note) > kNoteColumnMaxWidth)
        m_paymentTable->setColumnWidth(PaymentTableModel::Note, kNoteColumnMaxWidth);
    if (const int row = keep.empty() ? -1 : m_paymentModel->rowOf(keep); row >= 0)
        m_paymentTable->selectionModel()->select(m_paymentModel->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    showPaymentDetail();
}

void NonWagePanel::showPaymentDetail() {
    const std::string id = chosenPaymentId();
    const int row = id.empty() ? -1 : m_paymentModel->rowOf(id);
    m_editPayment->setEnabled(row >= 0);
    m_removePayment->setEnabled(row >= 0);
    const PaymentRow* shown = m_paymentModel->rowAt(row);
    if (!shown) {
        m_detail->setText(m_paymentModel->rowCount() == 0
                              ? QStringLiteral("所选范围内暂无支付。")
                              : QStringLiteral("选中一笔支付，此处显示其预扣税额的计算过程。"));
        setTextRole(m_detail, TextRole::Hint);
        return;
    }
    QString text = toQString(shown->payeeName) + QStringLiteral(" · ") +
                   toQString(shown->payment.date) + QStringLiteral(" · ") +
                   toQString(std::string(nonWageCategoryLabel(shown->payment.category)));
    if (!shown->payment.project.empty())
        text += QStringLiteral(" · 项目 ") + toQString(shown->payment.project);
    text += QStringLiteral("：") + toQString(paymentExplanation(*shown));
    m_detail->setText(text);
    setTextRole(m_detail, TextRole::Secondary);
}

std::string NonWagePanel::chosenPaymentId() const {
    const QItemSelectionModel* selection = m_paymentTable->selectionModel();
    if (!selection)
        return {};
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty())
        return {};
    const PaymentRow* row = m_paymentModel->rowAt(rows.front().row());
    return row ? row->payment.id : std::string();
}

void NonWagePanel::chooseMonth(int month) {
    if (month < 0 || month > 12)
        return;
    m_month = month;
    for (int m = 0; m <= 12; ++m)
        styleButton(m_monthButtons[static_cast<std::size_t>(m)],
                    m == m_month ? ButtonKind::Primary : ButtonKind::Secondary, ButtonSize::Small);
    refreshPayments();
}

void NonWagePanel::choosePayee(const std::string& payeeId) {
    m_payeeId = (payeeId.empty() || m_store.payee(payeeId)) ? payeeId : std::string();
    refresh();
}

void NonWagePanel::openPayeeDialog(const std::string& payeeId) {
    auto* dialog = new PayeeDialog(visibleWindow(this), m_store, payeeId);
    connect(dialog, &ModalDialog::closed, dialog, &QObject::deleteLater);
    connect(dialog, &PayeeDialog::saved, this,
            [this](const QString& id) { choosePayee(id.toStdString()); });
    dialog->open();
}

void NonWagePanel::openPaymentDialog(const std::string& paymentId) {
    // A new payment goes to the payee shown, in the month shown (or this month, when the
    // year is this one; January otherwise).
    std::string date;
    if (paymentId.empty()) {
        const QDate today = QDate::currentDate();
        const int month = m_month != 0 ? m_month : (today.year() == m_year ? today.month() : 1);
        date = QStringLiteral("%1-%2-01")
                   .arg(m_year)
                   .arg(month, 2, 10, QLatin1Char('0'))
                   .toStdString();
    }
    auto* dialog =
        new PaymentDialog(visibleWindow(this), m_store, paymentId, m_payeeId, std::move(date));
    connect(dialog, &ModalDialog::closed, dialog, &QObject::deleteLater);
    connect(dialog, &PaymentDialog::saved, this, [this](const QString& id) {
        refreshPayments();
        if (const int row = m_paymentModel->rowOf(id.toStdString()); row >= 0)
            m_paymentTable->selectionModel()->select(m_paymentModel->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    });
    dialog->open();
}

void NonWagePanel::removeChosenPayee() {
    const Payee* payee = m_store.payee(m_payeeId);
    if (!payee)
        return;
    const QString name = toQString(payee->name);
    const std::string id = payee->id;
    const auto count = std::count_if(m_store.payments().begin(), m_store.payments().end(),
                                     [&id](const PayeePayment& p) { return p.payeeId == id; });
    m_store.removePayee(id);
    if (m_store.payee(id) != nullptr || !m_notifications)
        return;
    m_notifications->notify(
        NotifyKind::Success,
        count == 0 ? QStringLiteral("已删除 %1（可撤销）").arg(name)
                   : QStringLiteral("已删除 %1 及其 %2 笔支付（可撤销）").arg(name).arg(count));
}

void NonWagePanel::removeChosenPayment() {
    const std::string id = chosenPaymentId();
    const PaymentRow* row = m_paymentModel->rowAt(m_paymentModel->rowOf(id));
    if (!row)
        return;
    const QString what = toQString(row->payeeName) + QStringLiteral(" ") +
                         toQString(row->payment.date) + QStringLiteral(" 的支付");
    m_store.removePayment(id);
    if (m_notifications)
        m_notifications->notify(NotifyKind::Success,
                                QStringLiteral("已删除 %1（可撤销）").arg(what));
}

} // namespace qv
