#include "ui/shell/year_history_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace qv {

YearHistoryDialog::YearHistoryDialog(QWidget* host, const std::vector<int>& years,
                                     std::optional<int> current)
    : ModalDialog(host) {
    setDialogWidth(DialogWidth::Small);
    setBackdropCloses(true);
    setClosable(true);
    setIcon(IconName::Calendar);
    setTitle(QStringLiteral("选择历史年份"));
    setSubtitle(QStringLiteral("共 %1 个年度 · 点击切换").arg(years.size()));

    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(QStringLiteral("导航栏仅显示最近年份；更早的年度请在此选择。"), body);
    note->setWordWrap(true);
    setTextRole(note, TextRole::Secondary);
    layout->addWidget(note);
    auto* grid = new QGridLayout();
    grid->setSpacing(8);
    int i = 0;
    for (int year : years) {
        const bool isCurrent = current && *current == year;
        auto* button =
            new QPushButton(QStringLiteral("%1\n年 · %2")
                                .arg(year)
                                .arg(isCurrent ? QStringLiteral("当前") : QStringLiteral("历史")),
                            body);
        button->setAccessibleName(QStringLiteral("%1 年").arg(year));
        styleButton(button, isCurrent ? ButtonKind::Primary : ButtonKind::Secondary);
        button->setMinimumHeight(52);
        connect(button, &QPushButton::clicked, this, [this, year] {
            close();
            Q_EMIT yearChosen(year);
        });
        grid->addWidget(button, i / 3, i % 3);
        m_buttons.append(button);
        ++i;
    }
    layout->addLayout(grid);
    setBody(body);

    auto* cancel = new QPushButton(QStringLiteral("取消"));
    styleButton(cancel, ButtonKind::Secondary);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    addFooterButton(cancel);
}

} // namespace qv
