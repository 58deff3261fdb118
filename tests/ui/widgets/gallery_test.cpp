// Renders the shared elements into PNG files so that a person can look at them: set
// QUORVANE_SCREENSHOT_DIR to a directory and run this test; without it the test is skipped.
#include <QBoxLayout>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/widgets/amount_input.h"
#include "ui/widgets/chinese_date_input.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/employee_combobox.h"
#include "ui/widgets/notifications.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"
#include "widget_test_support.h"

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;

class GalleryWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintWindowBackground(p, rect());
    }
};

QWidget* labelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* l = new QLabel(label);
    setTextRole(l, TextRole::Label);
    column->addWidget(l);
    column->addWidget(field);
    return box;
}

QPushButton* button(const QString& text, ButtonKind kind, ButtonSize size = ButtonSize::Normal) {
    auto* b = new QPushButton(text);
    styleButton(b, kind, size);
    return b;
}

struct Gallery {
    std::unique_ptr<GalleryWindow> window;
    EmployeeCombobox* picker = nullptr;
    NotificationHost* notifications = nullptr;
};

Gallery buildGallery() {
    Gallery g;
    g.window = std::make_unique<GalleryWindow>();
    g.window->resize(1180, 780);
    auto* outer = new QHBoxLayout(g.window.get());
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(20);

    // A salary-entry-like card in fill mode.
    auto* entry = new Panel;
    entry->setTitle(u"月度工资录入"_s);
    entry->setSubtitle(u"字段归类对齐「正常工资薪金所得」申报表"_s);
    auto* dates = new QWidget;
    auto* dateRows = new QGridLayout(dates);
    dateRows->setContentsMargins(0, 0, 0, 0);
    auto* hire = new ChineseDateInput;
    hire->setHintYear(2025);
    hire->setValue(u"2025-03-01"_s);
    auto* leave = new ChineseDateInput;
    leave->setHintYear(2025);
    leave->setAllowEmpty(true);
    leave->setValue(u"2025-11-30"_s);
    auto* hireLabel = new QLabel(u"入职"_s);
    auto* leaveLabel = new QLabel(u"离职"_s);
    setTextRole(hireLabel, TextRole::Hint);
    setTextRole(leaveLabel, TextRole::Hint);
    dateRows->addWidget(hireLabel, 0, 0);
    dateRows->addWidget(hire, 0, 1);
    dateRows->addWidget(leaveLabel, 1, 0);
    dateRows->addWidget(leave, 1, 1);
    entry->setHeaderRight(dates);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(14);
    g.picker = new EmployeeCombobox;
    g.picker->setLabel(u"编辑员工"_s);
    g.picker->setEmployees({{u"1"_s, u"张三"_s},
                            {u"2"_s, u"李四"_s},
                            {u"3"_s, u"王五"_s},
                            {u"4"_s, u"赵六"_s},
                            {u"5"_s, u"欧阳娜娜"_s},
                            {u"6"_s, u"钱七"_s},
                            {u"7"_s, u"孙八"_s},
                            {u"8"_s, u"周九"_s}});
    g.picker->setSelectedEmployeeId(u"3"_s);
    column->addWidget(g.picker);

    auto* info = new QLabel(u"已按新的入职日期清空 1–2 月数据，请核对。"_s);
    styleBanner(info, BannerKind::Info);
    column->addWidget(info);
    auto* accent = new QLabel(u"本月工资单扣缴少于应预扣 120.00 元。"_s);
    styleBanner(accent, BannerKind::Accent);
    column->addWidget(accent);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    auto amount = [](double v, bool nullable = false) {
        auto* a = new AmountInput;
        a->setNullable(nullable);
        a->setValue(v);
        return a;
    };
    grid->addWidget(labelled(u"3月收入额（工资薪金）"_s, amount(18500)), 0, 0);
    grid->addWidget(labelled(u"3月免税收入"_s, amount(0)), 0, 1);
    grid->addWidget(labelled(u"3月基本养老保险费"_s, amount(1480.4)), 1, 0);
    grid->addWidget(labelled(u"工资单个税扣缴（元）"_s, amount(0, true)), 1, 1);
    column->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(u"立即保存"_s, ButtonKind::Primary, ButtonSize::Small));
    buttons->addWidget(button(u"导出备份"_s, ButtonKind::Secondary, ButtonSize::Small));
    buttons->addWidget(button(u"数据位置"_s, ButtonKind::Ghost, ButtonSize::Small));
    buttons->addWidget(button(u"删除"_s, ButtonKind::DangerSoft, ButtonSize::Small));
    buttons->addWidget(button(u"确认删除"_s, ButtonKind::Danger, ButtonSize::Small));
    auto* chip = button(u"2025"_s, ButtonKind::Chip, ButtonSize::Small);
    chip->setCheckable(true);
    chip->setChecked(true);
    buttons->addWidget(chip);
    buttons->addWidget(button(u"2024"_s, ButtonKind::Chip, ButtonSize::Small));
    buttons->addStretch();
    column->addLayout(buttons);
    auto* badges = new QHBoxLayout;
    auto* soft = new QLabel(u"当前"_s);
    styleBadge(soft, BadgeKind::Soft);
    auto* success = new QLabel(u"推荐"_s);
    styleBadge(success, BadgeKind::Success);
    auto* error = new QLabel(u"请先创建单位名称并添加，才能开始使用"_s);
    setTextRole(error, TextRole::Error);
    badges->addWidget(soft);
    badges->addWidget(success);
    badges->addWidget(error);
    badges->addStretch();
    column->addLayout(badges);
    column->addStretch();
    entry->setBody(body);
    entry->setFill(true);
    outer->addWidget(entry, 3);

    // A second card with the empty-allowed date field and the empty picker.
    auto* roster = new Panel;
    roster->setTitle(u"员工花名册"_s);
    roster->setSubtitle(u"选择员工以编辑工资与年终奖"_s);
    auto* rosterBody = new QWidget;
    auto* rosterColumn = new QVBoxLayout(rosterBody);
    auto* emptyLeave = new ChineseDateInput;
    emptyLeave->setHintYear(2025);
    emptyLeave->setAllowEmpty(true);
    rosterColumn->addWidget(labelled(u"离职日期（未填）"_s, emptyLeave));
    auto* emptyPicker = new EmployeeCombobox;
    rosterColumn->addWidget(emptyPicker);
    auto* newName = new QLineEdit;
    newName->setPlaceholderText(u"新员工姓名"_s);
    rosterColumn->addWidget(newName);
    rosterColumn->addStretch();
    roster->setBody(rosterBody);
    roster->setFill(true);
    outer->addWidget(roster, 2);

    g.notifications = new NotificationHost(g.window.get());
    return g;
}

QString screenshotDir() {
    return qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
}

TEST(WidgetGallery, WritesScreenshots) {
    const QString dir = screenshotDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(QDir().mkpath(dir));

    Gallery g = buildGallery();
    ASSERT_TRUE(test::activate(g.window.get()));
    g.notifications->notify(NotifyKind::Message, u"已恢复默认布局"_s, 60000);
    g.notifications->notify(
        NotifyKind::Error,
        u"保存繁忙（数据库正被占用），已自动重试仍失败，请稍后再试或点击「立即保存」"_s, 60000);
    g.notifications->notify(NotifyKind::Success, u"已立即保存到本地数据库"_s, 60000);
    test::child<QLineEdit>(g.picker, "qvPickerEdit")->setFocus();
    test::settle();
    g.notifications->setExpanded(false);
    ASSERT_TRUE(g.window->grab().save(QDir(dir).filePath(u"widgets.png"_s)));

    g.notifications->setExpanded(true);
    test::child<QLineEdit>(g.picker, "qvPickerEdit")->selectAll();
    test::commitText(test::child<QLineEdit>(g.picker, "qvPickerEdit"), u"欧 阳"_s);
    test::settle();
    ASSERT_TRUE(g.window->grab().save(QDir(dir).filePath(u"widgets_search.png"_s)));
    g.notifications->setExpanded(false);

    auto* confirm = new ConfirmDialog(g.window.get());
    confirm->setIcon(IconName::Trash);
    confirm->setTitle(u"确认删除单位？"_s);
    confirm->setMessage(
        u"即将删除「甲公司」及其下 2 个工作区的全部员工与工资数据，此操作不可撤销。"_s);
    confirm->setDetail(u"删除后可从备份恢复。"_s);
    confirm->setConfirmText(u"确认删除"_s);
    confirm->setConfirmStyle(ConfirmStyle::Danger);
    confirm->setDialogWidth(DialogWidth::Small);
    confirm->open();
    test::settle();
    ASSERT_TRUE(g.window->grab().save(QDir(dir).filePath(u"confirm_dialog.png"_s)));
}

} // namespace
} // namespace qv
