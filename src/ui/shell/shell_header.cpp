#include "ui/shell/shell_header.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "ui/widgets/elided_label.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {

namespace {

// The unit switcher: a long unit name ends in "…" instead of being cut mid-character.
class UnitSwitcher : public QComboBox {
public:
    using QComboBox::QComboBox;

    bool isCurrentTextElided() const {
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        return elided(opt) != opt.currentText;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        opt.currentText = elided(opt);
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }

private:
    QString elided(const QStyleOptionComboBox& opt) const {
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        return fontMetrics().elidedText(opt.currentText, Qt::ElideRight, field.width());
    }
};

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 24);
    line->setObjectName(QStringLiteral("shellDivider"));
    return line;
}

QPushButton* toolButton(const QString& text, std::optional<IconName> icon, ButtonKind kind,
                        const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    styleButton(b, kind, ButtonSize::Small);
    if (icon)
        setButtonIcon(b, *icon);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// The brand square: an indigo gradient with a white calculator.
class BrandMark : public QWidget {
public:
    explicit BrandMark(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 32, 32);
        g.setColorAt(0, themeColor(ThemeColor::BrandMarkTop));
        g.setColorAt(1, themeColor(ThemeColor::Primary));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), 9, 9);
        makeIcon(IconName::Calculator, themeColor(ThemeColor::BrandMarkGlyph))
            .paint(&p, rect().adjusted(7, 7, -7, -7));
    }
};

} // namespace

ShellHeader::ShellHeader(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("shellHeader"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);
    outer->setSpacing(12);
    auto* flowHost = new QWidget(this);
    auto* flow = new FlowLayout(flowHost, 10, 8);
    flow->setContentsMargins(0, 0, 0, 0);

    auto* brand = new QWidget(flowHost);
    auto* brandLayout = new QHBoxLayout(brand);
    brandLayout->setContentsMargins(0, 0, 0, 0);
    brandLayout->setSpacing(8);
    brandLayout->addWidget(new BrandMark(brand));
    auto* title = new QLabel(QStringLiteral("Quorvane"), brand);
    title->setObjectName(QStringLiteral("shellBrandName"));
    brandLayout->addWidget(title);
    flow->addWidget(brand);

    m_dividerUnit = divider(flowHost);
    flow->addWidget(m_dividerUnit);

    m_chip = new QWidget(flowHost);
    m_chip->setObjectName(QStringLiteral("unitChip"));
    auto* chipLayout = new QHBoxLayout(m_chip);
    chipLayout->setContentsMargins(10, 4, 12, 4);
    chipLayout->setSpacing(6);
    m_chipDot = new QLabel(m_chip);
    m_chipDot->setObjectName(QStringLiteral("unitChipDot"));
    m_chipDot->setFixedSize(6, 6);
    chipLayout->addWidget(m_chipDot);
    m_unitName = new ElidedLabel(m_chip);
    m_unitName->setObjectName(QStringLiteral("unitChipName"));
    m_unitName->setAutoToolTip(false);
    chipLayout->addWidget(m_unitName);
    flow->addWidget(m_chip);

    m_years = new YearSelector(flowHost);
    flow->addWidget(m_years);

    m_manage = toolButton(QStringLiteral("单位管理"), IconName::Building, ButtonKind::Secondary,
                          QStringLiteral("添加或删除单位"), flowHost);
    flow->addWidget(m_manage);

    m_switcher = new UnitSwitcher(flowHost);
    m_switcher->setObjectName(QStringLiteral("unitSwitcher"));
    m_switcher->setMaximumWidth(160);
    ignoreWheelWhenClosed(m_switcher);
    // The list may be wider than the closed box, so that most names show whole there.
    m_switcher->view()->setMinimumWidth(240);
    m_switcher->view()->setTextElideMode(Qt::ElideRight);
    m_switcher->setToolTip(QStringLiteral("切换单位"));
    m_switcher->setAccessibleName(QStringLiteral("切换单位"));
    m_switcher->hide();
    connect(m_switcher, &QComboBox::activated, this, [this](int index) {
        if (m_updatingSwitcher || index < 0 || index >= static_cast<int>(m_units.size()))
            return;
        Q_EMIT unitChosen(m_units[static_cast<std::size_t>(index)].id);
    });
    flow->addWidget(m_switcher);

    m_dividerTools = divider(flowHost);
    flow->addWidget(m_dividerTools);

    m_undo = toolButton(QStringLiteral("撤销"), IconName::Undo, ButtonKind::Secondary, QString(),
                        flowHost);
    m_undo->setObjectName(QStringLiteral("undoButton"));
    m_redo = toolButton(QStringLiteral("重做"), IconName::Redo, ButtonKind::Secondary, QString(),
                        flowHost);
    m_redo->setObjectName(QStringLiteral("redoButton"));
    m_saveNow = toolButton(
        QStringLiteral("立即保存"), IconName::Save, ButtonKind::Primary,
        QStringLiteral("将当前未落盘的编辑立即写入本地数据库，降低关窗/断电丢数风险"), flowHost);
    m_export =
        toolButton(QStringLiteral("导出备份"), IconName::Download, ButtonKind::Secondary,
                   QStringLiteral("导出全部单位与工作区数据；可自选保存路径与文件名"), flowHost);
    m_restore =
        toolButton(QStringLiteral("从备份恢复"), IconName::Upload, ButtonKind::Secondary,
                   QStringLiteral("自选备份文件恢复；将覆盖当前全部数据，请先导出备份"), flowHost);
    m_saveLayout = toolButton(
        QStringLiteral("保存当前布局为默认"), IconName::Save, ButtonKind::Ghost,
        QStringLiteral(
            "将当前卡片位置、大小与画布缩放保存为默认，之后「恢复默认布局」即回到此状态"),
        flowHost);
    m_resetLayout = toolButton(QStringLiteral("恢复默认布局"), std::nullopt, ButtonKind::Secondary,
                               QString(), flowHost);
    m_dataLocation = toolButton(QStringLiteral("数据位置"), IconName::Database, ButtonKind::Ghost,
                                QString(), flowHost);
    for (auto* b : {m_undo, m_redo, m_saveNow, m_export, m_restore, m_saveLayout, m_resetLayout,
                    m_dataLocation})
        flow->addWidget(b);
    auto* hint = new QLabel(
        QStringLiteral("空白处拖动平移 · 空格+拖动可从卡片上平移 · 悬停边缘调大小 · 拖卡片移动"),
        flowHost);
    hint->setWordWrap(false);
    setTextRole(hint, TextRole::Caption);
    flow->addWidget(hint);

    outer->addWidget(flowHost, 1);
    m_quit = toolButton(QStringLiteral("退出"), IconName::LogOut, ButtonKind::Secondary,
                        QStringLiteral("保存当前修改并退出程序"), this);
    outer->addWidget(m_quit, 0, Qt::AlignTop);
    setState(State{});
}

void ShellHeader::setState(const State& s) {
    if (m_shown && *m_shown == s)
        return;
    const State* was = m_shown ? &*m_shown : nullptr;
    const bool hasUnit = s.unitName.has_value();
    if (!was || was->unitName != s.unitName) {
        m_unitName->setText(hasUnit ? QString::fromStdString(*s.unitName)
                                    : QStringLiteral("未创建单位"));
        m_chip->setToolTip(hasUnit ? QStringLiteral("当前单位") : QStringLiteral("尚未创建单位"));
        m_chipDot->setProperty("qvActive", hasUnit);
        repolish(m_chipDot);
    }
    m_years->setData(s.years);

    if (!was || was->units != s.units || was->currentUnitId != s.currentUnitId) {
        m_units = s.units;
        m_updatingSwitcher = true;
        m_switcher->clear();
        int currentIndex = -1;
        for (std::size_t i = 0; i < m_units.size(); ++i) {
            const QString name = QString::fromStdString(m_units[i].name);
            m_switcher->addItem(name);
            m_switcher->setItemData(m_switcher->count() - 1, name, Qt::ToolTipRole);
            if (s.currentUnitId && m_units[i].id == *s.currentUnitId)
                currentIndex = static_cast<int>(i);
        }
        m_switcher->setCurrentIndex(currentIndex);
        m_updatingSwitcher = false;
        m_switcher->setVisible(m_units.size() >= 2);
        refreshSwitcherToolTip();
    }

    for (auto* b : {m_saveNow, m_export, m_restore})
        b->setEnabled(s.storageButtonsEnabled);
    m_manage->setEnabled(s.navigationEnabled);
    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y: shown in the tooltip so that the keys are found.
    m_undo->setEnabled(s.navigationEnabled && !s.undoLabel.isEmpty());
    if (!was || was->undoLabel != s.undoLabel)
        m_undo->setToolTip(s.undoLabel.isEmpty()
                               ? QStringLiteral("没有可撤销的操作")
                               : QStringLiteral("撤销：%1（Ctrl+Z）").arg(s.undoLabel));
    m_redo->setEnabled(s.navigationEnabled && !s.redoLabel.isEmpty());
    if (!was || was->redoLabel != s.redoLabel)
        m_redo->setToolTip(
            s.redoLabel.isEmpty()
                ? QStringLiteral("没有可重做的操作")
                : QStringLiteral("重做：%1（Ctrl+Shift+Z 或 Ctrl+Y）").arg(s.redoLabel));
    m_switcher->setEnabled(s.navigationEnabled);
    if (!was || was->exiting != s.exiting) {
        m_quit->setText(s.exiting ? QStringLiteral("正在退出…") : QStringLiteral("退出"));
        m_quit->setEnabled(!s.exiting);
    }
    if (!was || was->dataLocation != s.dataLocation)
        m_dataLocation->setToolTip(
            QStringLiteral("SQLite 文件：%1\n点击复制路径，退出后可复制该文件备份")
                .arg(s.dataLocation));
    m_shown = s;
    refreshWidths();
}

void ShellHeader::refreshSwitcherToolTip() {
    // The whole name is in the tooltip whenever the box shows it cut.
    const bool elided = static_cast<UnitSwitcher*>(m_switcher)->isCurrentTextElided();
    m_switcher->setToolTip(elided ? QStringLiteral("切换单位\n%1").arg(m_switcher->currentText())
                                  : QStringLiteral("切换单位"));
}

void ShellHeader::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    refreshWidths();
}

void ShellHeader::refreshWidths() {
    const int w = window()->width();
    m_dividerUnit->setVisible(w >= 640);
    m_dividerTools->setVisible(w >= 768);
    // The chip is as wide as its name, up to the limit, and cuts longer names.
    const int limit = w >= 640 ? 192 : 128;
    const int wanted = m_unitName->fontMetrics().horizontalAdvance(m_unitName->text()) + 4;
    m_unitName->setFixedWidth(std::min(wanted, limit));
}

} // namespace qv
