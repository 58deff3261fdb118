#include "shell_fixture.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QWheelEvent>

using namespace qv;
using qv::shelltest::ShellTest;

TEST_F(ShellTest, FirstStartWelcomesAndCreatingAUnitShowsItsWorkspace) {
    startShell();
    EXPECT_TRUE(m_store->hydrated());
    EXPECT_FALSE(m_store->organization());
    auto* dialog = m_shell->unitDialog();
    ASSERT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->title(), QStringLiteral("欢迎使用 Quorvane"));
    EXPECT_FALSE(dialog->isClosable());
    EXPECT_EQ(test::child<ElidedLabel>(header(), "unitChipName")->text(),
              QStringLiteral("未创建单位"));

    test::child<QPushButton>(dialog, "unitDone")->click();
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(test::child<QLabel>(dialog, "unitError")->text(),
              QStringLiteral("请先创建单位名称并添加，才能开始使用"));

    dialog->nameField()->setText(QStringLiteral("   "));
    QCoro::waitFor(dialog->addUnit());
    EXPECT_EQ(test::child<QLabel>(dialog, "unitError")->text(), QStringLiteral("请输入单位名称"));

    addUnit(QStringLiteral("  星河科技  "));
    ASSERT_TRUE(m_store->organization());
    EXPECT_EQ(m_store->organization()->name, "星河科技");
    EXPECT_EQ(m_store->workspace()->year, 2025);
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_TRUE(
        noted(QStringLiteral("已创建「星河科技」· 2025 年。请在「员工花名册」中新建员工。")));
    EXPECT_EQ(test::child<ElidedLabel>(header(), "unitChipName")->text(),
              QStringLiteral("星河科技"));
    EXPECT_EQ(m_settings->read(settingskeys::kLastWorkspace), m_store->workspace()->id);

    // The same name again is refused inside the dialog.
    m_shell->openUnitManagement();
    QSignalSpy reloaded(dialog, &UnitManagementDialog::unitsReloaded);
    reloaded.wait(5000);
    dialog->nameField()->setText(QStringLiteral("星河科技"));
    QCoro::waitFor(dialog->addUnit());
    EXPECT_EQ(test::child<QLabel>(dialog, "unitError")->text(),
              QStringLiteral("单位「星河科技」已存在，请换名称或在导航栏切换年度"));
}

TEST_F(ShellTest, NextYearInheritsEmployedStaffAndReportsTheCounts) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    const std::string stays = m_store->addEmployee("张三");
    const std::string leaves = m_store->addEmployee("李四");
    m_store->updateMonthSalary(stays, 12, 12000.0);
    m_store->setLeaveDate(leaves, "2025-06-30");
    m_store->confirmPendingAction();

    QSignalSpy done(m_shell.get(), &AppShell::operationFinished);
    QCoro::waitFor(m_shell->createNextYear());
    EXPECT_TRUE(
        noted(QStringLiteral("已新建 2026 年，继承在职 1 人及期末工资明细，跳过已离职 1 人")))
        << notes().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(m_store->workspace());
    EXPECT_EQ(m_store->workspace()->year, 2026);
    ASSERT_EQ(m_store->employees().size(), 1u);
    const auto& chips = header()->yearSelector()->yearChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->text(), QStringLiteral("2026"));
    EXPECT_TRUE(chips[0]->isChecked());
    EXPECT_EQ(test::child<QPushButton>(header()->yearSelector(), "createNextYear")->toolTip(),
              QStringLiteral("新建 2027 年（继承 2026 期末）"));

    // Back to 2025: the chip of the current year does nothing.
    QCoro::waitFor(m_shell->switchYear(2026));
    EXPECT_FALSE(noted(QStringLiteral("已切换到 2026 年")));
    QCoro::waitFor(m_shell->switchYear(2025));
    EXPECT_TRUE(noted(QStringLiteral("已切换到 2025 年")));
    EXPECT_EQ(m_store->employees().size(), 2u);
}

TEST_F(ShellTest, NextYearTakesThePayeesAndLeavesTheirPaymentsBehind) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    Payee lecturer;
    lecturer.name = "张讲师";
    lecturer.identity.employeeNumber = "0012";
    const PayeeEditOutcome added = m_store->addPayee(lecturer);
    ASSERT_TRUE(added) << added.fault;
    PayeePayment fee;
    fee.payeeId = added.id;
    fee.date = "2025-03-05";
    fee.income = 300000;
    ASSERT_TRUE(m_store->addPayment(fee));

    QCoro::waitFor(m_shell->createNextYear());
    EXPECT_TRUE(noted(
        QStringLiteral("已新建 2026 年，继承在职 0 人及期末工资明细，收款人 1 名（不含支付）")))
        << notes().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(m_store->workspace());
    EXPECT_EQ(m_store->workspace()->year, 2026);
    ASSERT_EQ(m_store->payeeBook().payees.size(), 1u);
    EXPECT_EQ(m_store->payeeBook().payees[0].name, "张讲师");
    EXPECT_EQ(m_store->payeeBook().payees[0].identity.employeeNumber, "0012");
    EXPECT_NE(m_store->payeeBook().payees[0].id, added.id);
    EXPECT_TRUE(m_store->payeeBook().payments.empty());

    QCoro::waitFor(m_shell->switchYear(2025));
    ASSERT_EQ(m_store->payeeBook().payments.size(), 1u);
    EXPECT_EQ(m_store->payeeBook().payments[0].income, 300000);
}

TEST_F(ShellTest, RestoringADamagedBackupChangesNothingAndAnEmptyOneWelcomes) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    m_store->addEmployee("王五");

    const QString bad = m_dir.filePath(QStringLiteral("bad.quorvane-backup"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"format\":\"something-else\"}");
    }
    m_openPath = bad;
    QCoro::waitFor(m_shell->restoreBackup());
    bool sawInvalid = false;
    for (const auto& n : notes())
        sawInvalid = sawInvalid || n.startsWith(QStringLiteral("备份无效，未修改当前数据："));
    EXPECT_TRUE(sawInvalid) << notes().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(
        m_question.startsWith(QStringLiteral("确定从备份「bad.quorvane-backup」恢复吗？\n\n")));
    ASSERT_TRUE(m_store->organization());
    EXPECT_EQ(m_store->employees().size(), 1u);
    EXPECT_EQ(openDatabase()->listWorkspaces().size(), 1u);

    // Cancelling the question leaves everything as it is.
    m_answerOk = false;
    const QString empty = m_dir.filePath(QStringLiteral("empty.json"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            R"({"format":"quorvane-backup","version":1,"exportedAt":"2025-01-01T00:00:00.000Z","snapshots":[]})");
    }
    m_openPath = empty;
    QCoro::waitFor(m_shell->restoreBackup());
    EXPECT_TRUE(m_store->organization());

    m_answerOk = true;
    QCoro::waitFor(m_shell->restoreBackup());
    // The data as it was before is kept beside the database, and the message says where.
    const QString kept =
        QDir::toNativeSeparators(configDir() + QStringLiteral("/quorvane.db.before-restore"));
    EXPECT_TRUE(noted(
        QStringLiteral("已恢复备份（备份为空）。请创建单位后开始使用。恢复前的数据已另存为：") +
        kept))
        << notes().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(m_store->organization());
    EXPECT_TRUE(m_shell->unitDialog()->isOpen());
    EXPECT_EQ(m_shell->unitDialog()->title(), QStringLiteral("欢迎使用 Quorvane"));
}

TEST_F(ShellTest, ExportWritesTheChosenFileWithItsExtension) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    m_savePath = m_dir.filePath(QStringLiteral("mybackup"));
    QCoro::waitFor(m_shell->exportBackup());
    EXPECT_TRUE(m_proposedName.startsWith(QStringLiteral("Quorvane备份_")));
    EXPECT_TRUE(m_proposedName.endsWith(QStringLiteral(".quorvane-backup")));
    const QString written = m_dir.filePath(QStringLiteral("mybackup.quorvane-backup"));
    EXPECT_TRUE(QFile::exists(written));
#ifdef Q_OS_UNIX
    // It holds every salary: nobody but its owner may read it.
    EXPECT_EQ(QFile::permissions(written) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    EXPECT_TRUE(noted(QStringLiteral("已导出备份到：%1").arg(written)));

    m_savePath.reset();
    QCoro::waitFor(m_shell->exportBackup());
    EXPECT_TRUE(noted(QStringLiteral("已取消导出")));
    EXPECT_FALSE(m_shell->isBusy());
}

TEST_F(ShellTest, ClosingTheWindowWritesPendingEditsBeforeQuitting) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    const std::string id = m_store->addEmployee("赵六");
    m_store->updateMonthSalary(id, 3, 23456.78);
    // The edit is still waiting for its debounce timer when the window is closed.
    m_shell->close();
    EXPECT_TRUE(m_shell->isVisible()); // held back
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_quitCalls == 1; }, 10000));
    m_shell->close(); // a second request has no effect of its own
    EXPECT_EQ(m_quitCalls, 1);

    auto snapshot = openDatabase()->loadWorkspace(m_store->workspace()->id);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->employees.size(), 1u);
    EXPECT_EQ(snapshot->monthlyRecords.at(id)[2].salary, 23456.78);
}

TEST_F(ShellTest, QuitButtonReadsQuittingAndIgnoresASecondPress) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    auto task = m_shell->quit();
    EXPECT_EQ(header()->quitButton()->text(), QStringLiteral("正在退出…"));
    EXPECT_FALSE(header()->quitButton()->isEnabled());
    QCoro::waitFor(m_shell->quit()); // second press: nothing
    QCoro::waitFor(std::move(task));
    EXPECT_EQ(m_quitCalls, 1);
}

TEST_F(ShellTest, FoldedHeaderTakesItsControlsOutOfReach) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    EXPECT_EQ(test::child<QToolButton>(m_shell.get(), "foldTab")->accessibleName(),
              QStringLiteral("收起导航区"));
    test::child<QToolButton>(m_shell.get(), "foldTab")->click();
    EXPECT_EQ(test::child<QToolButton>(m_shell.get(), "foldTab")->accessibleName(),
              QStringLiteral("展开导航区"));
    // Out of the Tab order at once, while it is still folding away.
    EXPECT_FALSE(header()->saveNowButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !header()->isVisible(); }, 3000));
    test::child<QToolButton>(m_shell.get(), "foldTab")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return header()->isVisible() && header()->height() > 20; }, 3000));
}

TEST_F(ShellTest, SaveNowReportsSuccessEvenWithNothingPending) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    QCoro::waitFor(m_shell->saveNow());
    EXPECT_TRUE(noted(QStringLiteral("已立即保存到本地数据库")));
}

TEST(ShellProcess, ASecondCopyEndsWithTheLockMessage) {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(QUORVANE_APP_PATH), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // Wait for the first copy to hold the lock.
    QByteArray firstErr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (firstErr += first.readAllStandardError()).contains("instance lock ok"); },
        15000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QUORVANE_APP_PATH), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .contains(QStringLiteral(
                        "[quorvane] instance lock failed: 另一个 Quorvane 实例已在运行")));
    first.kill();
    first.waitForFinished(5000);
}

TEST_F(ShellTest, BoardMovesReachTheDatabaseAndResetGivesTheBuiltInLayout) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    std::vector<BoardNode> nodes = m_store->boardLayout().nodes;
    ASSERT_FALSE(nodes.empty());
    nodes[0].position = {12.25, -3.5};
    // What the board hands over when a drag ends.
    Q_EMIT mainBoard()->nodesChanged(nodes);
    QTest::qWait(900); // the layout is saved 400 ms after the last change
    auto saved = openDatabase()->loadWorkspace(m_store->workspace()->id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->boardLayout.nodes[0].position, (BoardPosition{12.25, -3.5}));

    m_shell->resetLayout();
    EXPECT_TRUE(noted(QStringLiteral("已恢复默认布局")));
    EXPECT_EQ(m_store->boardLayout().nodes, defaultBoardNodes());
    EXPECT_EQ(m_store->boardLayout().viewport, (BoardViewport{340, 126, 0.488}));
    EXPECT_EQ(mainBoard()->currentView().zoom, 0.488);
}

TEST_F(ShellTest, ANewUnitOpensReadableAndASecondOneKeepsTheView) {
    startShell();
    m_shell->resize(1280, 800);
    QTest::qWait(50);
    addUnit(QStringLiteral("测试单位"));
    Board* board = mainBoard();
    ASSERT_TRUE(board->isVisible());
    EXPECT_FALSE(m_store->boardLayout().viewport) << "a new workspace has no view of its own";
    // Body text (13 px) at least 12 px on the screen, the whole roster in view and the salary
    // entry card beside it.
    const BoardViewport first = board->currentView();
    EXPECT_GE(first.zoom * 13, 12 - 1e-9);
    const QRect vp = board->viewport()->rect();
    const QRectF roster = QRectF(board->boardToViewport({-499, -278}),
                                 board->boardToViewport({-499 + 811, -278 + 1010}));
    EXPECT_GE(roster.left(), 0);
    EXPECT_LE(roster.right(), vp.right());
    EXPECT_GE(roster.top(), 0);
    EXPECT_LT(board->boardToViewport({351 + 100, 0}).x(), vp.right()) << "salary card in view";

    // The clerk zooms out with the wheel, then makes a second unit: the view stays.
    const QPoint at(vp.center().x(), 8); // empty board above the cards
    for (int i = 0; i < 2; ++i) {
        QWheelEvent notch(QPointF(at), QPointF(board->viewport()->mapToGlobal(at)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(board->viewport(), &notch);
    }
    QTest::qWait(300);
    const BoardViewport zoomed = board->currentView();
    ASSERT_LT(zoomed.zoom, first.zoom);
    addUnit(QStringLiteral("第二单位"));
    ASSERT_EQ(m_store->organization()->name, "第二单位");
    EXPECT_EQ(board->currentView(), zoomed);

    // A stored view is kept exactly when its workspace is shown again.
    QTest::qWait(600);
    const std::string second = m_store->workspace()->id;
    auto saved = openDatabase()->loadWorkspace(second);
    ASSERT_TRUE(saved);
    saved->boardLayout.viewport = BoardViewport{17.5, -40.25, 0.61};
    openDatabase()->saveLayout(second, saved->boardLayout);
    stopShell();
    startShell();
    ASSERT_EQ(m_store->workspace()->id, second);
    EXPECT_EQ(mainBoard()->currentView(), (BoardViewport{17.5, -40.25, 0.61}));
}

TEST_F(ShellTest, AFlowWhoseWindowClosesMidwayStopsWithoutTouchingIt) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    QCoro::waitFor(m_shell->createNextYear());
    ASSERT_EQ(m_store->workspace()->year, 2026);
    const std::string id = m_store->addEmployee("张三");
    m_store->updateMonthSalary(id, 1, 9000.0);

    // The switch writes the edit first; the window is gone before that comes back.
    m_shell->switchYear(2025);
    m_shell.reset();
    QTest::qWait(300);
    m_thread->waitForIdle();
    QTest::qWait(100);

    ASSERT_TRUE(m_store->workspace());
    EXPECT_EQ(m_store->workspace()->year, 2026); // nothing was installed after the window died
    EXPECT_EQ(m_store->unsavedEmployeeCount(), 0);
}

TEST_F(ShellTest, UndoAndRedoFromTheHeaderAndTheKeysSayWhatTheyDid) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    QPushButton* undo = header()->undoButton();
    QPushButton* redo = header()->redoButton();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    const std::string id = m_store->addEmployee("张三");
    m_store->updateMonthSalary(id, 3, 8000.0);
    ASSERT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->toolTip(), QStringLiteral("撤销：修改 张三 3 月 本期收入（Ctrl+Z）"));

    undo->click();
    EXPECT_EQ(m_store->monthRecordsOf(id)[2].salary, 0.0);
    EXPECT_TRUE(noted(QStringLiteral("已撤销：修改 张三 3 月 本期收入")));
    ASSERT_TRUE(redo->isEnabled());

    m_shell->activateWindow();
    m_shell->setFocus();
    QTest::keyClick(m_shell.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(m_store->monthRecordsOf(id)[2].salary, 8000.0);
    EXPECT_TRUE(noted(QStringLiteral("已重做：修改 张三 3 月 本期收入")));
    QTest::keyClick(m_shell.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(m_shell.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_store->employee(id), nullptr); // the new employee is taken back too
    QTest::keyClick(m_shell.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_store->employee(id)->name, "张三");

    // What the clerk sees is what is written.
    m_thread->waitForIdle();
    QCoro::waitFor(m_shell->saveNow());
    const auto stored = openDatabase()->loadWorkspace(m_store->workspace()->id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->employees.size(), 1u);
    EXPECT_EQ(stored->monthlyRecords.at(id)[2].salary, 0.0);
}
