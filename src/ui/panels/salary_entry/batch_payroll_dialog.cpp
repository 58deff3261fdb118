#include "ui/panels/salary_entry/batch_payroll_dialog.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

#include "ui/widgets/theme.h"

namespace qv {

BatchPayrollDialog::BatchPayrollDialog(QWidget* host, const std::vector<int>& initial)
    : ModalDialog(host) {
    setDialogWidth(DialogWidth::Medium);
    setBackdropCloses(true);
    setTitle(QStringLiteral("批量填入工资单扣缴数"));

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* text = new QLabel(
        QStringLiteral("将所选月份的「本期应预扣」写入对应「工资单扣缴」。勾选会记住，下次"
                       "打开沿用上次选择。收入与应预扣均为 0 的闲置月会自动跳过，不会"
                       "写成 0。"),
        body);
    text->setWordWrap(true);
    setTextRole(text, TextRole::Secondary);
    layout->addWidget(text);

    auto* quick = new QHBoxLayout;
    quick->setSpacing(8);
    m_all = new QPushButton(QStringLiteral("全选"), body);
    m_all->setObjectName(QStringLiteral("batchAll"));
    m_none = new QPushButton(QStringLiteral("清空"), body);
    m_none->setObjectName(QStringLiteral("batchNone"));
    styleButton(m_all, ButtonKind::Secondary, ButtonSize::Small);
    styleButton(m_none, ButtonKind::Secondary, ButtonSize::Small);
    quick->addWidget(m_all);
    quick->addWidget(m_none);
    quick->addStretch(1);
    layout->addLayout(quick);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    for (int m = 1; m <= 12; ++m) {
        auto* button = new QPushButton(QStringLiteral("%1月").arg(m), body);
        button->setCheckable(true);
        m_months[static_cast<std::size_t>(m - 1)] = button;
        grid->addWidget(button, (m - 1) / 6, (m - 1) % 6);
        connect(button, &QPushButton::toggled, this, &BatchPayrollDialog::refresh);
    }
    layout->addLayout(grid);

    m_count = new QLabel(body);
    m_count->setObjectName(QStringLiteral("batchCount"));
    m_count->setWordWrap(true);
    setTextRole(m_count, TextRole::Hint);
    layout->addWidget(m_count);
    setBody(body);

    m_cancel = new QPushButton(QStringLiteral("取消"));
    m_cancel->setObjectName(QStringLiteral("batchCancel"));
    styleButton(m_cancel, ButtonKind::Secondary);
    m_confirm = new QPushButton(QStringLiteral("确认填入"));
    m_confirm->setObjectName(QStringLiteral("batchConfirm"));
    styleButton(m_confirm, ButtonKind::Primary);
    addFooterButton(m_cancel);
    addFooterButton(m_confirm);

    connect(m_all, &QPushButton::clicked, this, [this] {
        setMonths({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    });
    connect(m_none, &QPushButton::clicked, this, [this] { setMonths({}); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        const std::vector<int> chosen = months();
        if (!chosen.empty())
            Q_EMIT confirmedMonths(chosen);
    });

    setMonths(initial);
}

std::vector<int> BatchPayrollDialog::months() const {
    std::vector<int> chosen;
    for (int m = 1; m <= 12; ++m)
        if (monthButton(m)->isChecked())
            chosen.push_back(m);
    return chosen;
}

void BatchPayrollDialog::setMonths(const std::vector<int>& months) {
    for (int m = 1; m <= 12; ++m) {
        const QSignalBlocker block(monthButton(m));
        monthButton(m)->setChecked(std::find(months.begin(), months.end(), m) != months.end());
    }
    refresh();
}

void BatchPayrollDialog::refresh() {
    const std::vector<int> chosen = months();
    QStringList names;
    for (int m = 1; m <= 12; ++m) {
        QPushButton* button = monthButton(m);
        const ButtonKind kind = button->isChecked() ? ButtonKind::Primary : ButtonKind::Secondary;
        const QString wanted =
            kind == ButtonKind::Primary ? QStringLiteral("primary") : QStringLiteral("secondary");
        if (button->property("qvButton").toString() != wanted)
            styleButton(button, kind, ButtonSize::Small);
        if (button->isChecked())
            names << QStringLiteral("%1月").arg(m);
    }
    QString line = QStringLiteral("已选 %1 个月").arg(chosen.size());
    if (!names.isEmpty())
        line += QStringLiteral("：") + names.join(QStringLiteral("、"));
    m_count->setText(line);
    m_confirm->setEnabled(!chosen.empty());
}

} // namespace qv
