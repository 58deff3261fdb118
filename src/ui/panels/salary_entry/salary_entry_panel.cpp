#include "ui/panels/salary_entry/salary_entry_panel.h"

#include <QCheckBox>

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

#include "domain/deduction_standards.h"
#include "domain/money.h"
#include "persistence/settings_store.h"
#include "ui/panels/salary_entry/batch_payroll_dialog.h"
#include "ui/panels/salary_entry/salary_csv_toolbar.h"
#include "ui/panels/salary_entry/salary_month_form.h"
#include "ui/panels/salary_entry/salary_overview_model.h"
#include "ui/panels/status_banner_owner.h"
#include "ui/widgets/chinese_date_input.h"
#include "ui/widgets/employee_combobox.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/notifications.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"

namespace qv {

namespace {

constexpr int kOverviewRowHeight = 28;

QLabel* headerCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    setTextRole(label, TextRole::Caption);
    return label;
}

} // namespace

SalaryEntryPanel::SalaryEntryPanel(AppStore& store, NotificationHost* notifications,
                                   QWidget* parent)
    : QWidget(parent), m_store(store), m_notifications(notifications),
      m_bannerOwner(new StatusBannerOwner(store, this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new Panel(this);
    m_frame->setObjectName(QStringLiteral("salaryEntryFrame"));
    m_frame->setFill(true);
    m_frame->setTitle(QStringLiteral("月度工资录入"));
    outer->addWidget(m_frame);
    buildHeaderDates();

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_picker = new EmployeeCombobox(body);
    m_picker->setObjectName(QStringLiteral("salaryEntryPicker"));
    m_picker->setLabel(QStringLiteral("编辑员工"));
    layout->addWidget(m_picker);
    connect(m_picker, &EmployeeCombobox::employeeChosen, this,
            [this](const QString& id) { m_store.selectEmployee(id.toStdString()); });

    m_csv = new SalaryCsvToolbar(m_store, m_notifications, body);
    m_csv->setObjectName(QStringLiteral("salaryCsvToolbar"));
    layout->addWidget(m_csv);

    m_emptyText = new QLabel(body);
    m_emptyText->setObjectName(QStringLiteral("salaryEmptyText"));
    m_emptyText->setWordWrap(true);
    setTextRole(m_emptyText, TextRole::Secondary);
    layout->addWidget(m_emptyText);

    m_editor = new QWidget(body);
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(10);
    m_banner = new QLabel(m_editor);
    m_banner->setObjectName(QStringLiteral("salaryStatusBanner"));
    styleBanner(m_banner, BannerKind::Info);
    m_banner->setTextFormat(Qt::PlainText);
    editor->addWidget(m_banner);
    editor->addWidget(buildMonthRow());

    m_backPayRow = new QWidget(m_editor);
    auto* backPay = new QHBoxLayout(m_backPayRow);
    backPay->setContentsMargins(0, 0, 0, 0);
    backPay->setSpacing(8);
    m_backPay = new QCheckBox(QStringLiteral("离职后补发"), m_backPayRow);
    m_backPay->setObjectName(QStringLiteral("salaryPaidAfterLeaving"));
    m_backPay->setToolTip(
        QStringLiteral("离职后支付的工资薪金仍由本单位预扣预缴（2018年第61号）：勾选后本月收入与"
                       "扣除并入全年累计，不另计减除费用；离职日期以后再改也不会清除本月"));
    backPay->addWidget(m_backPay, 0, Qt::AlignTop);
    m_backPayHint = new QLabel(m_backPayRow);
    m_backPayHint->setObjectName(QStringLiteral("salaryPaidAfterLeavingHint"));
    m_backPayHint->setWordWrap(true);
    setTextRole(m_backPayHint, TextRole::Hint);
    backPay->addWidget(m_backPayHint, 1);
    m_backPayRow->hide();
    editor->addWidget(m_backPayRow);
    // clicked, not toggled: only the clerk's own click is an edit.
    connect(m_backPay, &QCheckBox::clicked, this, [this](bool checked) {
        if (!m_formEmployeeId.empty())
            m_store.setMonthPaidAfterLeaving(m_formEmployeeId, m_formMonth, checked);
    });

    m_standardsWarning = new QLabel(m_editor);
    m_standardsWarning->setObjectName(QStringLiteral("salaryStandardsWarning"));
    m_standardsWarning->setTextFormat(Qt::PlainText);
    m_standardsWarning->setWordWrap(true);
    styleBanner(m_standardsWarning, BannerKind::Accent);
    m_standardsWarning->hide();
    editor->addWidget(m_standardsWarning);

    // Everything under the month row scrolls; the picker, the CSV row and the months stay.
    m_scroll = new QScrollArea(m_editor);
    m_scroll->setObjectName(QStringLiteral("salaryDetailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("qvSalaryScrollContent"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 6, 0);
    contentLayout->setSpacing(12);
    m_monthForm = new SalaryMonthForm(content);
    m_monthForm->setObjectName(QStringLiteral("salaryMonthForm"));
    contentLayout->addWidget(m_monthForm);
    contentLayout->addWidget(buildOverview());
    contentLayout->addStretch(1);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    editor->addWidget(m_scroll, 1);
    layout->addWidget(m_editor, 1);
    // Without the editor the few items left stack at the top; this takes the rest.
    layout->addStretch(0);
    m_frame->setBody(body);

    connect(m_monthForm, &SalaryMonthForm::amountEdited, this, &SalaryEntryPanel::onAmountEdited);
    connect(m_monthForm, &SalaryMonthForm::payrollEdited, this, [this](std::optional<double> v) {
        if (!m_formEmployeeId.empty())
            m_store.updateMonthPayrollTaxWithheld(m_formEmployeeId, m_formMonth, v);
    });
    connect(m_monthForm, &SalaryMonthForm::bonusEdited, this, [this](double v) {
        if (!m_formEmployeeId.empty())
            m_store.setBonus(m_formEmployeeId, v);
    });
    connect(m_monthForm, &SalaryMonthForm::fillThisMonthRequested, this, [this] {
        if (m_formEmployeeId.empty())
            return;
        // Also when the month owes nothing: 0 is then what the payslip should say.
        const double due = m_monthForm->view().due;
        m_store.updateMonthPayrollTaxWithheld(m_formEmployeeId, m_formMonth, due);
    });
    connect(m_monthForm, &SalaryMonthForm::batchFillRequested, this,
            &SalaryEntryPanel::openBatchDialog);

    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & (kEmployeeViewChanges | StoreChange::Banner | StoreChange::Pending))
            refresh();
    });
    refresh();
}

SalaryEntryPanel::~SalaryEntryPanel() {
    if (m_batchDialog)
        delete m_batchDialog.data();
}

void SalaryEntryPanel::buildHeaderDates() {
    m_headerDates = new QWidget;
    auto* grid = new QGridLayout(m_headerDates);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    m_hireDate = new ChineseDateInput(m_headerDates);
    m_hireDate->setObjectName(QStringLiteral("salaryHireDate"));
    m_hireDate->setAccessibleName(QStringLiteral("入职日期"));
    m_hireDate->setYearChoices(YearChoices::Employment);
    m_leaveDate = new ChineseDateInput(m_headerDates);
    m_leaveDate->setObjectName(QStringLiteral("salaryLeaveDate"));
    m_leaveDate->setYearChoices(YearChoices::Employment);
    m_leaveDate->setAllowEmpty(true);
    m_leaveDate->setAccessibleName(QStringLiteral("离职日期"));
    grid->addWidget(headerCaption(QStringLiteral("入职"), m_headerDates), 0, 0);
    grid->addWidget(m_hireDate, 0, 1);
    grid->addWidget(headerCaption(QStringLiteral("离职"), m_headerDates), 1, 0);
    grid->addWidget(m_leaveDate, 1, 1);
    m_frame->setHeaderRight(m_headerDates);

    // The same proposals as the roster's date columns; the shell's dialog confirms them.
    connect(m_hireDate, &ChineseDateInput::valueEdited, this, [this](const QString& value) {
        if (m_formEmployeeId.empty() || value.isEmpty())
            return;
        m_store.setHireDate(m_formEmployeeId, value.toStdString());
    });
    connect(m_leaveDate, &ChineseDateInput::valueEdited, this, [this](const QString& value) {
        if (!m_formEmployeeId.empty())
            m_store.setLeaveDate(m_formEmployeeId, value.toStdString());
    });
}

QWidget* SalaryEntryPanel::buildMonthRow() {
    auto* row = new QWidget;
    auto* flow = new FlowLayout(row, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("所得期间（月）"), row);
    setTextRole(caption, TextRole::Label);
    caption->setMinimumHeight(26);
    flow->addWidget(caption);
    for (int m = 1; m <= 12; ++m) {
        auto* button = new QPushButton(QStringLiteral("%1月").arg(m), row);
        button->setObjectName(QStringLiteral("salaryMonth%1").arg(m));
        styleButton(button, m == m_month ? ButtonKind::Primary : ButtonKind::Secondary,
                    ButtonSize::Small);
        m_monthButtons[static_cast<std::size_t>(m - 1)] = button;
        flow->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, m] { chooseMonth(m); });
    }
    m_copy = new QPushButton(QStringLiteral("复制到后续月份"), row);
    m_copy->setObjectName(QStringLiteral("salaryCopyForward"));
    setButtonIcon(m_copy, IconName::Copy);
    styleButton(m_copy, ButtonKind::Secondary, ButtonSize::Small);
    flow->addWidget(m_copy);
    connect(m_copy, &QPushButton::clicked, this, &SalaryEntryPanel::copyForward);

    m_fold = new QPushButton(row);
    m_fold->setObjectName(QStringLiteral("salaryFold"));
    styleButton(m_fold, ButtonKind::Ghost, ButtonSize::Small);
    flow->addWidget(m_fold);
    connect(m_fold, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    refreshMonthRow();
    return row;
}

QWidget* SalaryEntryPanel::buildOverview() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("全年速览"), box);
    setTextRole(heading, TextRole::SectionHeading);
    layout->addWidget(heading);

    m_overviewModel = new SalaryOverviewModel(this);
    m_overviewModel->setObjectName(QStringLiteral("salaryOverviewModel"));
    m_overview = new QTableView(box);
    m_overview->setObjectName(QStringLiteral("salaryOverview"));
    m_overview->setModel(m_overviewModel);
    m_overview->setItemDelegate(new SalaryOverviewDelegate(m_overview));
    m_overview->setSelectionMode(QAbstractItemView::NoSelection);
    m_overview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_overview->setFocusPolicy(Qt::ClickFocus);
    m_overview->setShowGrid(false);
    m_overview->setWordWrap(false);
    m_overview->setMouseTracking(true);
    m_overview->verticalHeader()->hide();
    m_overview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_overview->verticalHeader()->setDefaultSectionSize(kOverviewRowHeight);
    m_overview->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_overview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = m_overview->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(44);
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(SalaryOverviewModel::Month, QHeaderView::Fixed);
    header->resizeSection(SalaryOverviewModel::Month, 52);
    // Twelve rows always fit: the table never scrolls on its own, the panel does.
    const int height = header->sizeHint().height() + 12 * kOverviewRowHeight + 4;
    m_overview->setFixedHeight(height);
    layout->addWidget(m_overview);

    connect(m_overview, &QTableView::pressed, this,
            [this](const QModelIndex& index) { chooseMonth(index.row() + 1); });
    return box;
}

void SalaryEntryPanel::setDialogHost(QWidget* host) {
    m_dialogHost = host;
}

void SalaryEntryPanel::chooseMonth(int month) {
    if (month < 1 || month > 12 || month == m_month)
        return;
    m_month = month;
    refresh();
}

void SalaryEntryPanel::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
}

void SalaryEntryPanel::notify(NotifyKind kind, const QString& text) {
    if (m_notifications)
        m_notifications->notify(kind, text);
}

void SalaryEntryPanel::refresh() {
    // A field that gives up the focus while the form is being redrawn reports its value,
    // and that store change asks for another redraw; it is done once this one is over.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        refreshOnce();
    } while (m_refreshAgain);
    m_refreshing = false;
}

bool SalaryEntryPanel::commitFocusedField() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !m_monthForm->isAncestorOf(focus))
        return false;
    // Leaving the field commits its text to the employee and month it was typed for.
    focus->clearFocus();
    return true;
}

void SalaryEntryPanel::refreshOnce() {
    Shown next;
    next.employees = m_store.employees();
    next.selected = m_store.selectedView();
    next.month = m_month;
    next.expanded = m_expanded;
    // The note after a date change belongs to the employee it was about.
    next.banner = m_bannerOwner->bannerFor(
        next.selected ? std::optional<std::string>(next.selected.id) : std::nullopt);
    if (m_shown == next)
        return;
    const EmployeeView& selected = next.selected;

    if (m_form == Form::Editing && (selected.id != m_formEmployeeId || m_formMonth != m_month) &&
        commitFocusedField()) {
        m_refreshAgain = true;
        return;
    }

    const bool rosterChanged = !m_shown || !m_shown->employees.isSameAs(next.employees);
    if (rosterChanged)
        refreshPicker();
    m_picker->setSelectedEmployeeId(selected ? toQString(selected.id) : QString());

    m_form = next.employees.empty() ? Form::NoEmployees
             : selected             ? Form::Editing
                                    : Form::NoSelection;
    const bool editing = m_form == Form::Editing;
    m_frame->setSubtitle(editing ? QStringLiteral("字段归类对齐「正常工资薪金所得」申报表")
                                 : QStringLiteral("对齐正常工资薪金申报项"));
    m_headerDates->setVisible(editing);
    m_editor->setVisible(editing);
    m_emptyText->setVisible(!editing);
    if (m_form == Form::NoEmployees)
        m_emptyText->setText(
            QStringLiteral("请先在「员工花名册」中添加员工，或直接「导入 CSV」批量建档。"));
    else if (m_form == Form::NoSelection)
        m_emptyText->setText(QStringLiteral("请从上方搜索或选择要编辑的员工。"));

    if (editing) {
        const Employee& e = *selected.employee;
        if (m_formEmployeeId != e.id) {
            // A year picked for the previous employee's empty date is not this one's.
            m_hireDate->dropDraft();
            m_leaveDate->dropDraft();
        }
        m_hireDate->setHintYear(selected.taxYear);
        m_leaveDate->setHintYear(selected.taxYear);
        m_hireDate->setValue(e.hireDate ? toQString(*e.hireDate) : QString());
        m_leaveDate->setValue(e.leaveDate ? toQString(*e.leaveDate) : QString());

        m_banner->setVisible(next.banner.has_value());
        if (next.banner)
            m_banner->setText(toQString(*next.banner));

        refreshMonthRow();

        const YearRecords& records = m_store.monthRecordsOf(e.id);
        const Schedule& schedule = *selected.schedule;
        const auto t = static_cast<std::size_t>(m_month - 1);
        SalaryMonthView view;
        view.month = m_month;
        view.employeeName = toQString(e.name);
        view.record =
            t < records.size() && records.size() == static_cast<std::size_t>(kMonthsPerYear)
                ? records[t]
                : emptyMonthlyRecord();
        view.bonus = selected.bonus;
        view.due = t < schedule.size() ? schedule[t].thisMonthTax : 0.0;
        view.expanded = m_expanded;
        m_formEmployeeId = e.id;
        m_formMonth = m_month;
        m_monthForm->setView(view);
        refreshBackPayAndStandards(selected, records);

        if (!m_shown || m_shown->selected.months != selected.months ||
            m_shown->selected.schedule != selected.schedule || m_shown->selected.id != selected.id)
            m_overviewModel->setYear(records, schedule);
        m_overviewModel->setChosenMonth(m_month);
    } else {
        m_formEmployeeId.clear();
    }
    m_shown = std::move(next);
}

void SalaryEntryPanel::refreshPicker() {
    const EmployeeMap& employees = m_store.employees();
    QList<EmployeeItem> items;
    items.reserve(static_cast<qsizetype>(employees.size()));
    for (const auto& [id, employee] : employees)
        items.append(EmployeeItem{toQString(id), toQString(employee->name)});
    // Dates and flags change the roster map too; the picker only cares about ids and names
    // (and sorting thousands of names is the costly part).
    if (items.size() == m_pickerItems.size() &&
        std::equal(items.begin(), items.end(), m_pickerItems.begin(),
                   [](const EmployeeItem& a, const EmployeeItem& b) {
                       return a.id == b.id && a.name == b.name;
                   }))
        return;
    m_pickerItems = items;
    m_picker->setEmployees(items, m_store.nameOrderFor(employees));
}

void SalaryEntryPanel::refreshBackPayAndStandards(const EmployeeView& selected,
                                                  const YearRecords& records) {
    const Employee& e = *selected.employee;
    const EmploymentPeriod period =
        deriveEmploymentPeriod(e.hireDate, e.leaveDate, selected.taxYear, e.isFirstTime);
    const bool haveYear = records.size() == static_cast<std::size_t>(kMonthsPerYear);
    const auto t = static_cast<std::size_t>(m_month - 1);
    const bool marked = haveYear && records[t].paidAfterLeaving;
    // Offered after a leave month of the year; a mark left on another month stays visible so
    // that it can be taken away.
    const bool afterLeaving = period.leaveMonth && m_month > *period.leaveMonth;
    m_backPayRow->setVisible(afterLeaving || marked);
    m_backPay->setChecked(marked);
    m_backPayHint->setText(
        !afterLeaving ? QStringLiteral("本月在任职期内，按正常月份计税；此标记不起作用。")
        : marked ? QStringLiteral("本月为离职后补发：收入与扣除并入累计预扣，不另计减除费用，"
                                  "本期应预扣 %1 元。")
                       .arg(toQString(formatAmount(selected.schedule->at(t).thisMonthTax)))
                 : QStringLiteral("%1 月离职后的月份不计税；如本月支付了离职后补发的工资，请勾选。")
                       .arg(*period.leaveMonth));

    const std::uint16_t counted = countedMonthsOf(*selected.schedule);
    QStringList lines;
    for (const DeductionWarning& w : deductionWarnings(selected.taxYear, records, counted))
        if (w.month == m_month)
            lines << toQString(w.text);
    m_standardsWarning->setVisible(!lines.isEmpty());
    if (!lines.isEmpty())
        m_standardsWarning->setText(QStringLiteral("超出扣除标准（仅提示，金额照常计算）：\n") +
                                    lines.join(QLatin1Char('\n')));
}

void SalaryEntryPanel::refreshMonthRow() {
    for (int m = 1; m <= 12; ++m) {
        QPushButton* button = monthButton(m);
        const bool chosen = m == m_month;
        const QString wanted = chosen ? QStringLiteral("primary") : QStringLiteral("secondary");
        if (button->property("qvButton").toString() != wanted)
            styleButton(button, chosen ? ButtonKind::Primary : ButtonKind::Secondary,
                        ButtonSize::Small);
    }
    const bool december = m_month >= 12;
    m_copy->setEnabled(!december);
    m_copy->setToolTip(
        december ? QStringLiteral("已是 12 月")
                 : QStringLiteral("将 %1 月工资与扣除明细复制到 %2–12 月（不覆盖各月工资单扣缴）")
                       .arg(m_month)
                       .arg(m_month + 1));
    m_fold->setText(m_expanded ? QStringLiteral("折叠明细") : QStringLiteral("展开明细"));
    setButtonIcon(m_fold, m_expanded ? IconName::ChevronUp : IconName::ChevronDown);
    m_fold->setToolTip(m_expanded ? QStringLiteral("折叠明细录入，便于浏览全年 1–12 月列表")
                                  : QStringLiteral("展开明细录入区"));
}

void SalaryEntryPanel::onAmountEdited(int fieldIndex, double value) {
    const auto& all = allAmountFieldsInListOrder();
    if (m_formEmployeeId.empty() || fieldIndex < 0 ||
        static_cast<std::size_t>(fieldIndex) >= all.size())
        return;
    m_store.updateMonthAmount(m_formEmployeeId, m_formMonth,
                              all[static_cast<std::size_t>(fieldIndex)], value);
}

void SalaryEntryPanel::copyForward() {
    commitFocusedField();
    const Employee* e = m_store.selectedEmployee();
    if (!e || m_month >= 12)
        return;
    m_store.copyMonthToFollowing(e->id, m_month);
    notify(NotifyKind::Success,
           QStringLiteral("已将 %1 月工资与扣除复制到 %2–12 月（未覆盖工资单扣缴）")
               .arg(m_month)
               .arg(m_month + 1));
}

BatchPayrollDialog* SalaryEntryPanel::batchDialog() const {
    return m_batchDialog.data();
}

void SalaryEntryPanel::openBatchDialog() {
    if (m_batchDialog)
        return;
    // Read afresh: ticks of a visit that was cancelled are forgotten.
    const std::vector<int> months = readBatchPayrollMonths(m_store.settings());
    QWidget* host = m_dialogHost ? m_dialogHost.data() : visibleWindow(this);
    auto* dialog = new BatchPayrollDialog(host, months);
    m_batchDialog = dialog;
    connect(dialog, &BatchPayrollDialog::confirmedMonths, this,
            &SalaryEntryPanel::onBatchConfirmed);
    // The dialog exists only while open.
    connect(dialog, &ModalDialog::closed, dialog, &QObject::deleteLater);
    dialog->open();
}

void SalaryEntryPanel::onBatchConfirmed(const std::vector<int>& months) {
    const Employee* e = m_store.selectedEmployee();
    if (!e)
        return;
    const std::string id = e->id;
    const QString name = toQString(e->name);
    const std::vector<int> saved = saveBatchPayrollMonths(m_store.settings(), months);
    const int written = m_store.fillPayrollTaxWithheldFromDue(id, saved);
    if (m_batchDialog)
        m_batchDialog->close();
    if (written == 0) {
        notify(
            NotifyKind::Message,
            QStringLiteral("所选月份均无收入且应预扣为 0，已跳过（不写入 0，避免误记为已录入）"));
        return;
    }
    const int skipped = static_cast<int>(saved.size()) - written;
    if (skipped > 0)
        notify(NotifyKind::Success,
               QStringLiteral("已写入 %1 个月工资单扣缴（%2）；跳过 %3 个闲置月")
                   .arg(written)
                   .arg(name)
                   .arg(skipped));
    else
        notify(
            NotifyKind::Success,
            QStringLiteral("已将 %1 个月的本期应预扣写入工资单扣缴（%2）").arg(written).arg(name));
}

} // namespace qv
