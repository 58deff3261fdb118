// The window as a clerk meets it: Qt's own texts in Chinese, the welcome state with its ways
// out, and the view and cards of each workspace as they were left.
#include "shell_fixture.h"

#include <QMenu>
#include <QMessageBox>

#include "ui/shell/platform_dialogs.h"
#include "ui/shell/translations.h"

using namespace qv;
using qv::shelltest::ShellTest;

TEST(ShellTexts, QtsOwnTextsAndTheQuestionBoxReadInChinese) {
    ASSERT_TRUE(installChineseTranslations(*QCoreApplication::instance()))
        << "qt6-translations-l10n provides qtbase_zh_CN.qm";
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("复制")))
        << texts.join(QLatin1Char('|')).toStdString();

    std::unique_ptr<QMessageBox> box(
        makeOkCancelBox(nullptr, QStringLiteral("Quorvane"), QStringLiteral("确定从备份恢复吗？")));
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));

    std::unique_ptr<QMessageBox> running(
        makeStartRefusalBox(QStringLiteral("另一个 Quorvane 实例已在运行")));
    EXPECT_TRUE(running->text().startsWith(QStringLiteral("Quorvane 已在运行")));
    EXPECT_EQ(running->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    std::unique_ptr<QMessageBox> other(makeStartRefusalBox(QStringLiteral("无法获取实例锁: x")));
    EXPECT_EQ(other->text(), QStringLiteral("Quorvane 无法启动：无法获取实例锁: x"));
}
