#include "ui/shell/unit_management_dialog.h"
#include "ui/widgets/flow.h"
#include "ui/widgets/notifications.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <QCoroFuture>

#include "persistence/storage_thread.h"
#include "ui/shell/shell_logic.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {

namespace {
const QString kWelcomeNote = QStringLiteral("首次使用需创建至少一个单位（如公司、工作室或团队名称）"
                                            "。创建后单位内<b> 不会自动添加示例员工</b>，"
                                            "请到画布中的「员工花名册」模块自行新建员工。");
const QString kManageNote = QStringLiteral("每个单位可独立维护多年份工作区与员工数据。删除单位将清"
                                           "除其下全部工作区、员工与工资记录，且不可恢复。"
                                           "新建单位不会附带示例员工。");
} // namespace

void UnitManagementDialog::launch(QCoro::Task<> flow) {
    startFlow(std::move(flow),
              window()->findChild<NotificationHost*>(QString(), Qt::FindDirectChildrenOnly));
}

UnitManagementDialog::UnitManagementDialog(QWidget* host) : ModalDialog(host) {
    setDialogWidth(DialogWidth::Large);
    setLayer(OverlayLayer::RaisedDialog);
    setBackdropCloses(false);
    setCloseOnRequest(false);
    setHeightLimit(0.8, 560);
    setIcon(IconName::Building);

    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_note = new QLabel(body);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::RichText);
    setTextRole(m_note, TextRole::Secondary);
    layout->addWidget(m_note);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* nameBox = new QVBoxLayout();
    auto* nameLabel = new QLabel(QStringLiteral("单位名称"), body);
    setTextRole(nameLabel, TextRole::Label);
    m_name = new QLineEdit(body);
    m_name->setPlaceholderText(QStringLiteral("请输入新单位名称"));
    m_name->setAccessibleName(QStringLiteral("新单位名称"));
    nameLabel->setBuddy(m_name);
    nameBox->addWidget(nameLabel);
    nameBox->addWidget(m_name);
    row->addLayout(nameBox, 1);

    auto* yearBox = new QVBoxLayout();
    auto* yearLabel = new QLabel(QStringLiteral("启用年份"), body);
    setTextRole(yearLabel, TextRole::Label);
    m_year = new QComboBox(body);
    m_year->setObjectName(QStringLiteral("unitStartYear"));
    m_year->setFixedWidth(120);
    ignoreWheelWhenClosed(m_year);
    m_year->setToolTip(QStringLiteral("新建单位后首个工作区的纳税年度"));
    yearLabel->setBuddy(m_year);
    yearBox->addWidget(yearLabel);
    yearBox->addWidget(m_year);
    row->addLayout(yearBox);

    m_add = new QPushButton(QStringLiteral("添加"), body);
    setButtonIcon(m_add, IconName::Plus);
    styleButton(m_add, ButtonKind::Primary);
    row->addWidget(m_add, 0, Qt::AlignBottom);
    layout->addLayout(row);

    auto* hint = new QLabel(
        QStringLiteral(
            "启用年份为该单位首个工作区年度；后续可在导航栏「年度」中切换或新建其它年份。"),
        body);
    hint->setWordWrap(true);
    setTextRole(hint, TextRole::Hint);
    layout->addWidget(hint);

    m_error = makeErrorLine(body, QStringLiteral("unitError"));
    layout->addWidget(m_error);

    m_table = new QTableWidget(0, 3, body);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("单位名称"), QStringLiteral("工作区"), QStringLiteral("操作")});
    m_table->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
    m_table->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setMinimumHeight(160);
    // Rows parted by a line under each cell (the theme's), no frame around single cells.
    m_table->setShowGrid(false);
    // Its cells are widgets that fill them: the items' padding would narrow them.
    m_table->setProperty("qvWidgetCells", true);
    m_table->verticalHeader()->setDefaultSectionSize(44);
    layout->addWidget(m_table, 1);
    setBody(body);

    // On a new computer the first thing a clerk may need is the backup, and the welcome
    // form cannot be closed: both ways out stay inside it.
    m_quit = new QPushButton(QStringLiteral("退出"));
    m_quit->setObjectName(QStringLiteral("unitDialogQuit"));
    setButtonIcon(m_quit, IconName::LogOut);
    styleButton(m_quit, ButtonKind::Ghost);
    addFooterButton(m_quit);
    m_restore = new QPushButton(QStringLiteral("从备份恢复"));
    m_restore->setObjectName(QStringLiteral("unitDialogRestore"));
    setButtonIcon(m_restore, IconName::Upload);
    styleButton(m_restore, ButtonKind::Secondary);
    addFooterButton(m_restore);
    m_done = new QPushButton(QStringLiteral("完成"));
    m_done->setObjectName(QStringLiteral("unitDone"));
    styleButton(m_done, ButtonKind::Secondary);
    addFooterButton(m_done);
    connect(m_quit, &QPushButton::clicked, this, &UnitManagementDialog::quitRequested);
    connect(m_restore, &QPushButton::clicked, this, &UnitManagementDialog::restoreRequested);

    connect(m_add, &QPushButton::clicked, this, [this] { launch(addUnit()); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] { launch(addUnit()); });
    connect(m_name, &QLineEdit::textEdited, this, [this] { setError({}); });
    connect(m_year, &QComboBox::activated, this, [this] { setError({}); });
    connect(m_done, &QPushButton::clicked, this, &UnitManagementDialog::handleCloseRequest);
    connect(this, &ModalDialog::closeRequested, this, &UnitManagementDialog::handleCloseRequest);
    refreshForm();
}

void UnitManagementDialog::setInputs(Inputs inputs) {
    const bool reload =
        isOpen() && (inputs.repo != m_inputs.repo || inputs.defaultYear != m_inputs.defaultYear);
    m_inputs = std::move(inputs);
    setTitle(m_inputs.welcome ? QStringLiteral("欢迎使用 Quorvane") : QStringLiteral("单位管理"));
    setSubtitle(m_inputs.welcome ? QStringLiteral("请先创建核算单位，再添加员工与工资")
                                 : QStringLiteral("添加或删除独立核算单位"));
    setClosable(!m_inputs.welcome);
    m_quit->setVisible(m_inputs.welcome);
    m_restore->setVisible(m_inputs.welcome);
    m_note->setText(m_inputs.welcome ? kWelcomeNote : kManageNote);
    if (reload)
        openFresh();
    else
        refreshTable();
}

void UnitManagementDialog::openFresh() {
    m_name->clear();
    setError({});
    if (m_confirm) {
        m_confirm->close();
        m_confirm->deleteLater();
        m_confirm = nullptr;
    }
    refreshForm();
    if (!isOpen())
        open();
    m_name->setFocus(Qt::OtherFocusReason);
    launch(reloadUnits());
}

void UnitManagementDialog::refreshForm() {
    m_year->clear();
    for (int y : startYearChoices(m_inputs.defaultYear))
        m_year->addItem(QStringLiteral("%1 年").arg(y), y);
    m_year->setCurrentIndex(m_year->findData(m_inputs.defaultYear));
}

void UnitManagementDialog::setError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

QCoro::Task<> UnitManagementDialog::reloadUnits() {
    QPointer<UnitManagementDialog> self(this);
    auto repo = m_inputs.repo;
    if (!repo) {
        m_units.clear();
        refreshTable();
        Q_EMIT unitsReloaded();
        co_return;
    }
    std::vector<OrganizationSummary> units;
    try {
        // Kept in a local: GCC 12 may destroy temporaries of a co_await expression twice.
        auto listing = repo->run([](WorkspaceRepository& r) { return r.listOrganizations(); });
        units = co_await listing;
    } catch (const std::exception& e) {
        if (self)
            setError(QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    m_units = std::move(units);
    refreshTable();
    Q_EMIT unitsReloaded();
}

void UnitManagementDialog::refreshTable() {
    m_table->clearContents();
    if (m_units.empty()) {
        m_table->setRowCount(1);
        auto* item = new QTableWidgetItem(QStringLiteral("暂无单位，请先添加"));
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(themeColor(ThemeColor::TextMuted));
        m_table->setItem(0, 0, item);
        m_table->setSpan(0, 0, 1, 3);
        return;
    }
    m_table->clearSpans();
    m_table->setRowCount(static_cast<int>(m_units.size()));
    int actionsWidth = 0;
    for (int i = 0; i < static_cast<int>(m_units.size()); ++i) {
        const auto& unit = m_units[static_cast<std::size_t>(i)];
        const bool current = m_inputs.currentUnitId && *m_inputs.currentUnitId == unit.id;
        auto* nameCell = new QWidget();
        nameCell->setProperty("qvCurrentRow", current);
        nameCell->setProperty("qvTableCell", true);
        auto* nameLayout = new QHBoxLayout(nameCell);
        nameLayout->setContentsMargins(8, 0, 8, 0);
        // Long names end in "…" with the whole name as the tooltip, never cut mid-character.
        auto* name = new ElidedLabel(QString::fromStdString(unit.name));
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        nameLayout->addWidget(name, 1);
        if (current) {
            // A mark, not a control: its own height, centred, no frame.
            auto* badge = new QLabel(QStringLiteral("当前"));
            badge->setObjectName(QStringLiteral("currentUnitBadge"));
            styleBadge(badge, BadgeKind::Quiet);
            nameLayout->addWidget(badge, 0, Qt::AlignVCenter);
        }
        m_table->setCellWidget(i, 0, nameCell);
        // Plain text on the row's own background: in a cell of its own between two tinted
        // ones it read as a field to type in.
        auto* count = new QLabel(QString::number(unit.workspaceCount));
        count->setObjectName(QStringLiteral("unitWorkspaceCount"));
        count->setAlignment(Qt::AlignCenter);
        count->setProperty("qvCurrentRow", current);
        count->setProperty("qvTableCell", true);
        m_table->setCellWidget(i, 1, count);
        auto* actions = new QWidget();
        actions->setProperty("qvCurrentRow", current);
        actions->setProperty("qvTableCell", true);
        auto* actionLayout = new QHBoxLayout(actions);
        actionLayout->setContentsMargins(4, 0, 8, 0);
        actionLayout->setSpacing(4);
        actionLayout->addStretch(1);
        auto* rename = new QPushButton(QStringLiteral("重命名"));
        rename->setObjectName(QStringLiteral("renameUnit"));
        styleButton(rename, ButtonKind::Ghost, ButtonSize::Small);
        connect(rename, &QPushButton::clicked, this, [this, unit] { askRename(unit); });
        actionLayout->addWidget(rename);
        auto* remove = new QPushButton(QStringLiteral("删除"));
        remove->setObjectName(QStringLiteral("deleteUnit"));
        setButtonIcon(remove, IconName::Trash);
        styleButton(remove, ButtonKind::DangerSoft, ButtonSize::Small);
        connect(remove, &QPushButton::clicked, this, [this, unit] { askDelete(unit); });
        actionLayout->addWidget(remove);
        m_table->setCellWidget(i, 2, actions);
        // The header sizes a column by its items only; the buttons would be cut otherwise.
        actionsWidth = std::max(actionsWidth, actions->sizeHint().width());
    }
    m_table->horizontalHeader()->resizeSection(
        2, std::max(actionsWidth, m_table->horizontalHeader()->sectionSizeHint(2)));
}

QCoro::Task<> UnitManagementDialog::addUnit() {
    auto repo = m_inputs.repo;
    if (!repo || m_working)
        co_return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setError(QStringLiteral("请输入单位名称"));
        co_return;
    }
    const int year = m_year->currentData().toInt();
    if (year < 2000 || year > 2100) {
        setError(QStringLiteral("请选择有效的启用年份"));
        co_return;
    }
    const std::string nameText = name.toStdString();
    for (const auto& unit : m_units) {
        if (unit.name == nameText) {
            setError(QStringLiteral("单位「%1」已存在，请换名称或在导航栏切换年度").arg(name));
            co_return;
        }
    }
    QPointer<UnitManagementDialog> self(this);
    m_working = true;
    std::string unitId;
    try {
        auto creating = repo->run([nameText, year](WorkspaceRepository& r) {
            const Organization unit = r.createOrganization(nameText);
            r.ensureOrgAndWorkspace(nameText, year);
            return unit.id;
        });
        unitId = co_await creating;
    } catch (const std::exception& e) {
        if (self) {
            m_working = false;
            setError(QString::fromUtf8(e.what()));
        }
        co_return;
    }
    if (!self)
        co_return;
    m_working = false;
    m_name->clear();
    setError({});
    co_await reloadUnits();
    if (!self)
        co_return;
    Q_EMIT unitCreated(unitId, year);
}

void UnitManagementDialog::askDelete(const OrganizationSummary& unit) {
    if (m_confirm)
        m_confirm->deleteLater();
    m_confirm = new ConfirmDialog(parentWidget());
    m_confirm->setLayer(OverlayLayer::TopDialog);
    m_confirm->setDialogWidth(DialogWidth::Small);
    m_confirm->setTitle(QStringLiteral("确认删除单位？"));
    m_confirm->setMessage(
        QStringLiteral("即将删除「%1」及其下 %2 个工作区的全部员工与工资数据，此操作不可撤销。")
            .arg(QString::fromStdString(unit.name))
            .arg(unit.workspaceCount));
    m_confirm->setConfirmText(QStringLiteral("确认删除"));
    m_confirm->setConfirmStyle(ConfirmStyle::Danger);
    const std::string id = unit.id;
    ConfirmDialog* confirm = m_confirm;
    connect(confirm, &ConfirmDialog::finished, this, [this, confirm, id](bool ok) {
        if (m_confirm == confirm)
            m_confirm = nullptr;
        confirm->deleteLater();
        if (ok)
            launch(deleteUnit(id));
    });
    m_confirm->open();
}

void UnitManagementDialog::askRename(const OrganizationSummary& unit) {
    if (m_rename)
        m_rename->deleteLater();
    auto* dialog = new ModalDialog(parentWidget());
    m_rename = dialog;
    dialog->setObjectName(QStringLiteral("renameUnitDialog"));
    dialog->setLayer(OverlayLayer::TopDialog);
    dialog->setDialogWidth(DialogWidth::Small);
    dialog->setTitle(QStringLiteral("重命名单位"));
    dialog->setClosable(true);
    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("新名称"), body);
    setTextRole(label, TextRole::Label);
    auto* field = new QLineEdit(QString::fromStdString(unit.name), body);
    field->setObjectName(QStringLiteral("renameUnitField"));
    field->setAccessibleName(QStringLiteral("新单位名称"));
    label->setBuddy(field);
    auto* error = new QLabel(body);
    error->setObjectName(QStringLiteral("renameUnitError"));
    error->setWordWrap(true);
    setTextRole(error, TextRole::Error);
    error->hide();
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(error);
    dialog->setBody(body);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    styleButton(cancel, ButtonKind::Secondary);
    auto* save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("renameUnitSave"));
    styleButton(save, ButtonKind::Primary);
    dialog->addFooterButton(cancel);
    dialog->addFooterButton(save);
    dialog->setInitialFocus(field);
    connect(cancel, &QPushButton::clicked, dialog, &QWidget::close);
    connect(dialog, &ModalDialog::closed, dialog, &QObject::deleteLater);
    connect(field, &QLineEdit::textEdited, error, [error] { error->hide(); });
    const std::string id = unit.id;
    auto submit = [this, dialog, field, error, id] {
        launch(renameUnit(id, field->text(), dialog, error));
    };
    connect(save, &QPushButton::clicked, this, submit);
    connect(field, &QLineEdit::returnPressed, this, submit);
    dialog->open();
    field->selectAll();
}

QCoro::Task<> UnitManagementDialog::renameUnit(std::string unitId, QString text,
                                               QPointer<ModalDialog> dialog,
                                               QPointer<QLabel> error) {
    auto repo = m_inputs.repo;
    if (!repo || m_working)
        co_return;
    QPointer<UnitManagementDialog> self(this);
    m_working = true;
    const std::string name = text.toStdString();
    // The repository applies the name rules (trimmed, not empty, not another unit's) against
    // what the file holds, and words the refusal.
    RenameOutcome outcome;
    try {
        // A save captured before the rename would write the old name back over it.
        if (m_inputs.flushPending && m_inputs.currentUnitId == unitId) {
            auto flushing = m_inputs.flushPending();
            co_await flushing;
        }
        auto renaming = repo->run(
            [unitId, name](WorkspaceRepository& r) { return r.renameOrganization(unitId, name); });
        outcome = co_await renaming;
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    if (!self)
        co_return;
    m_working = false;
    if (!outcome.ok) {
        if (error) {
            error->setText(QString::fromStdString(outcome.error));
            error->show();
        }
        co_return;
    }
    if (dialog)
        dialog->close();
    co_await reloadUnits();
    if (!self)
        co_return;
    Q_EMIT unitRenamed(unitId, outcome.organization.name);
}

QCoro::Task<> UnitManagementDialog::deleteUnit(std::string unitId) {
    auto repo = m_inputs.repo;
    if (!repo)
        co_return;
    QPointer<UnitManagementDialog> self(this);
    const bool wasCurrent = m_inputs.currentUnitId && *m_inputs.currentUnitId == unitId;
    if (wasCurrent && m_inputs.flushPending) {
        try {
            auto flushing = m_inputs.flushPending();
            co_await flushing;
        } catch (const std::exception&) {
            // Its wording reached the save-failure notice; deleting goes ahead.
        }
        if (!self)
            co_return;
    }
    try {
        auto deleting =
            repo->run([unitId](WorkspaceRepository& r) { return r.deleteOrganization(unitId); });
        co_await deleting;
    } catch (const std::exception& e) {
        if (self)
            setError(QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;
    co_await reloadUnits();
    if (!self)
        co_return;
    if (m_units.empty())
        Q_EMIT allUnitsDeleted();
    else
        Q_EMIT unitDeleted(wasCurrent);
}

void UnitManagementDialog::handleCloseRequest() {
    if (m_inputs.welcome) {
        setError(QStringLiteral("请先创建单位名称并添加，才能开始使用"));
        return;
    }
    close();
}

} // namespace qv
