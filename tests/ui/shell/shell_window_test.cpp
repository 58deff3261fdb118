// The window as a clerk meets it: Qt's own texts in Chinese, the welcome state with its ways
// out, and the view and cards of each workspace as they were left.
#include "shell_fixture.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QWheelEvent>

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

namespace {

void waitFor(QCoro::Task<> task) {
    QCoro::waitFor(std::move(task));
}

std::string unitIdNamed(const AppShell& shell, const std::string& name) {
    for (const auto& w : shell.workspaceList())
        if (w.orgName == name)
            return w.orgId;
    return {};
}

} // namespace

// Where the clerk left a workspace's view is where it opens again: after a switch away and
// back, and after a restart.
TEST_F(ShellTest, EachWorkspaceOpensAtItsStoredView) {
    startShell();
    addUnit(QStringLiteral("甲单位"));
    Board* board = mainBoard();
    board->zoomOut();
    board->zoomOut();
    const BoardViewport left = board->currentView();
    waitFor(m_shell->saveNow());
    auto stored = openDatabase()->loadWorkspace(m_store->workspace()->id);
    ASSERT_TRUE(stored && stored->boardLayout.viewport);
    EXPECT_DOUBLE_EQ(stored->boardLayout.viewport->zoom, left.zoom);

    addUnit(QStringLiteral("乙单位")); // opens the new unit where the clerk was looking
    ASSERT_EQ(m_store->organization()->name, "乙单位");
    EXPECT_EQ(board->currentView(), left);
    board->zoomIn();
    ASSERT_NE(board->currentView().zoom, left.zoom);

    waitFor(m_shell->switchUnit(unitIdNamed(*m_shell, "甲单位")));
    ASSERT_EQ(m_store->organization()->name, "甲单位");
    EXPECT_EQ(board->currentView(), left);

    stopShell();
    startShell();
    ASSERT_EQ(m_store->organization()->name, "甲单位");
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainBoard()->currentView() == left; }, 3000));
    // Opening at the stored view is not a change of it: nothing is written back.
    QTest::qWait(600);
    m_thread->waitForIdle();
    stored = openDatabase()->loadWorkspace(m_store->workspace()->id);
    EXPECT_EQ(*stored->boardLayout.viewport, left);
}

// A clerk on a new computer meets the welcome dialog, which cannot be closed: restoring the
// backup and quitting must be reachable from inside it.
TEST_F(ShellTest, WelcomeDialogOffersRestoreAndQuit) {
    startShell();
    addUnit(QStringLiteral("备份里的单位"));
    m_savePath = m_dir.filePath(QStringLiteral("all.quorvane-backup"));
    waitFor(m_shell->exportBackup());
    stopShell();
    ASSERT_TRUE(QDir(configDir()).removeRecursively()); // the new computer

    startShell();
    auto* dialog = m_shell->unitDialog();
    ASSERT_TRUE(dialog->isOpen());
    ASSERT_TRUE(dialog->restoreButton()->isVisible());
    ASSERT_TRUE(dialog->quitButton()->isVisible());
    // The buttons are inside the dialog's panel, not under its backdrop.
    EXPECT_TRUE(
        test::child<QFrame>(dialog, "qvDialogPanel")->isAncestorOf(dialog->restoreButton()));

    m_openPath = m_savePath;
    QSignalSpy done(m_shell.get(), &AppShell::operationFinished);
    QTest::mouseClick(dialog->restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(done.wait(15000));
    ASSERT_TRUE(m_store->organization());
    EXPECT_EQ(m_store->organization()->name, "备份里的单位");
    EXPECT_FALSE(dialog->isOpen());

    // Outside the welcome form the dialog has its cross and no ways out of the program.
    m_shell->openUnitManagement();
    EXPECT_FALSE(dialog->restoreButton()->isVisible());
    EXPECT_FALSE(dialog->quitButton()->isVisible());
    dialog->close();

    m_shell->handleAllUnitsDeleted();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->isOpen() && dialog->quitButton()->isVisible(); }, 5000));
    QTest::mouseClick(dialog->quitButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_quitCalls == 1; }, 5000));
}

TEST_F(ShellTest, TheUnitTableShowsItsButtonsWholeAndItsMarksAsPlainText) {
    startShell();
    addUnit(QStringLiteral("其他单位"));
    addUnit(QStringLiteral("第二单位"));
    auto* dialog = m_shell->unitDialog();
    QSignalSpy reloaded(dialog, &UnitManagementDialog::unitsReloaded);
    m_shell->openUnitManagement();
    ASSERT_TRUE(reloaded.count() > 0 || reloaded.wait(5000));
    ASSERT_EQ(dialog->units().size(), 2U);
    QTest::qWait(50);

    const auto removes = m_shell->findChildren<QPushButton*>(QStringLiteral("deleteUnit"));
    ASSERT_EQ(removes.size(), 2);
    for (QPushButton* remove : removes) {
        ASSERT_TRUE(remove->isVisible());
        // Its whole size, and the whole of it inside its row.
        EXPECT_GE(remove->height(), remove->sizeHint().height());
        EXPECT_GE(remove->width(), remove->sizeHint().width());
        const QWidget* cell = remove->parentWidget();
        EXPECT_TRUE(cell->rect().contains(remove->geometry())) << "clipped by its cell";
    }
    // One mark for the current unit: text of its own height, not a control.
    const auto badges = m_shell->findChildren<QLabel*>(QStringLiteral("currentUnitBadge"));
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0]->text(), QStringLiteral("当前"));
    EXPECT_EQ(badges[0]->focusPolicy(), Qt::NoFocus);
    EXPECT_LE(badges[0]->height(), badges[0]->sizeHint().height());
    EXPECT_LT(badges[0]->height(), badges[0]->parentWidget()->height() / 2 + 8);
    const auto counts = m_shell->findChildren<QLabel*>(QStringLiteral("unitWorkspaceCount"));
    ASSERT_EQ(counts.size(), 2);
    for (QLabel* count : counts) {
        EXPECT_EQ(count->text(), QStringLiteral("1"));
        EXPECT_EQ(count->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(count->textInteractionFlags() & Qt::TextEditable);
    }
    auto* table = qobject_cast<QTableView*>(counts[0]->parentWidget()->parentWidget());
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(table->showGrid()) << "no frame drawn around a single cell";
}

TEST_F(ShellTest, RenamingAUnitKeepsItsDataAndFollowsTheNameRules) {
    startShell();
    addUnit(QStringLiteral("其他单位"));
    addUnit(QStringLiteral("错字单位"));
    const std::string id = m_store->addEmployee("钱七");
    m_store->updateMonthSalary(id, 1, 7000.0);
    const std::string orgId = m_store->organization()->id;
    auto* dialog = m_shell->unitDialog();
    QSignalSpy reloaded(dialog, &UnitManagementDialog::unitsReloaded);
    m_shell->openUnitManagement();
    ASSERT_TRUE(reloaded.count() > 0 || reloaded.wait(5000));

    auto renameTo = [&](const QString& text) -> QString {
        for (const auto& unit : dialog->units())
            if (unit.id == orgId)
                dialog->askRename(unit);
        auto* field = m_shell->findChild<QLineEdit*>(QStringLiteral("renameUnitField"));
        if (!field)
            return QStringLiteral("no dialog");
        field->setText(text);
        QSignalSpy renamed(dialog, &UnitManagementDialog::unitRenamed);
        QTest::mouseClick(m_shell->findChild<QPushButton*>(QStringLiteral("renameUnitSave")),
                          Qt::LeftButton);
        // The answer comes from the repository: a refusal, or the rename saved.
        // The dialog goes away once the rename is saved.
        QPointer<QLabel> error = m_shell->findChild<QLabel*>(QStringLiteral("renameUnitError"));
        if (!QTest::qWaitFor([&] { return (error && error->isVisible()) || !renamed.isEmpty(); },
                             10000))
            return QStringLiteral("no answer");
        const QString shown = error && error->isVisible() ? error->text() : QString();
        if (auto* open = m_shell->findChild<ModalDialog*>(QStringLiteral("renameUnitDialog")))
            open->close();
        // The closed dialog goes now, so the next search finds the next one's field.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shown;
    };
    EXPECT_EQ(renameTo(QStringLiteral("   ")), QStringLiteral("请输入单位名称"));
    EXPECT_EQ(renameTo(QStringLiteral("其他单位")), QStringLiteral("单位「其他单位」已存在"));
    EXPECT_EQ(renameTo(QStringLiteral("  正确单位 ")), QString());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::child<ElidedLabel>(header(), "unitChipName")->text() ==
                   QStringLiteral("正确单位");
        },
        5000));
    EXPECT_EQ(m_store->organization()->name, "正确单位");
    // Later saves of the open workspace keep the new name.
    m_store->updateMonthSalary(id, 2, 7100.0);
    waitFor(m_shell->saveNow());
    auto db = openDatabase();
    bool found = false;
    for (const auto& unit : db->listOrganizations()) {
        EXPECT_NE(unit.name, "错字单位");
        found = found || (unit.id == orgId && unit.name == "正确单位");
    }
    EXPECT_TRUE(found);
    auto saved = db->loadWorkspace(m_store->workspace()->id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->monthlyRecords.at(id)[0].salary, 7000.0);
}

// One wheel notch over the closed unit switcher (clerks scroll the board all day) must not
// switch the unit.
TEST_F(ShellTest, TheWheelOverTheUnitSwitcherSwitchesNothing) {
    startShell();
    addUnit(QStringLiteral("甲单位"));
    addUnit(QStringLiteral("乙单位"));
    QComboBox* switcher = test::child<QComboBox>(header(), "unitSwitcher");
    ASSERT_TRUE(switcher->isVisible());
    const std::string shown = m_store->workspace()->id;
    QSignalSpy chosen(header(), &ShellHeader::unitChosen);
    for (int angle : {-120, 120, -120}) {
        const QPointF at = QPointF(switcher->rect().center());
        QWheelEvent wheel(at, QPointF(switcher->mapToGlobal(at.toPoint())), QPoint(),
                          QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(switcher, &wheel);
    }
    QTest::qWait(200);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(m_store->workspace()->id, shown);
}
