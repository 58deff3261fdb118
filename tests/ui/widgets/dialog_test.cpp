#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QCoroSignal>
#include <QCoroTask>

#include <gtest/gtest.h>

#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/modal_dialog.h"
#include "widget_test_support.h"

namespace qv {
namespace {

QFrame* panelOf(const QWidget* dialog) {
    return test::child<QFrame>(dialog, "qvDialogPanel");
}

using namespace Qt::Literals::StringLiterals;

// A window with something to click and type into behind every dialog.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = test::makeActiveWindow(QSize(1000, 700));
        auto* layout = new QVBoxLayout(window.get());
        behindButton = new QPushButton(u"后面的按钮"_s, window.get());
        behindField = new QLineEdit(window.get());
        layout->addWidget(behindButton);
        layout->addWidget(behindField);
        layout->addStretch();
        QObject::connect(behindButton, &QPushButton::clicked, [this] { ++behindClicks; });
        escapeAction = new QAction(window.get());
        escapeAction->setShortcut(Qt::Key_Escape);
        escapeAction->setShortcutContext(Qt::WindowShortcut);
        window->addAction(escapeAction);
        QObject::connect(escapeAction, &QAction::triggered, [this] { ++escapeShortcuts; });
        behindField->setFocus();
        test::settle();
    }
    // The window goes first: its teardown still delivers focus changes to our slots.
    void TearDown() override { window.reset(); }

    ModalDialog* makeDialog(const QString& title, OverlayLayer layer) {
        auto* d = new ModalDialog(window.get());
        d->setTitle(title);
        d->setLayer(layer);
        auto* body = new QLineEdit;
        body->setObjectName(u"bodyField"_s);
        d->setBody(body);
        return d;
    }

    int stackIndex(QWidget* w) const { return window->children().indexOf(w); }

    std::unique_ptr<QWidget> window;
    QPushButton* behindButton = nullptr;
    QLineEdit* behindField = nullptr;
    QAction* escapeAction = nullptr;
    int behindClicks = 0;
    int escapeShortcuts = 0;
};

TEST_F(DialogTest, RaisedDialogsStayAboveOrdinaryOnesWhateverTheOrderOfOpening) {
    ModalDialog* management = makeDialog(u"单位管理"_s, OverlayLayer::RaisedDialog);
    ModalDialog* ordinary = makeDialog(u"批量填入工资单扣缴数"_s, OverlayLayer::Dialog);
    ModalDialog* deletion = makeDialog(u"确认删除单位？"_s, OverlayLayer::TopDialog);
    management->open();
    ordinary->open();
    EXPECT_GT(stackIndex(management), stackIndex(ordinary));
    deletion->open();
    EXPECT_GT(stackIndex(deletion), stackIndex(management));
    // Two of one layer: the later one on top.
    ModalDialog* second = makeDialog(u"另一个"_s, OverlayLayer::Dialog);
    second->open();
    EXPECT_GT(stackIndex(second), stackIndex(ordinary));
    EXPECT_LT(stackIndex(second), stackIndex(management));

    // Each backdrop covers the whole window.
    EXPECT_EQ(ordinary->geometry(), window->rect());
    window->resize(1100, 760);
    EXPECT_EQ(deletion->geometry(), window->rect());
}

TEST_F(DialogTest, NoKeyClosesADialogAndNoKeyReachesWhatIsBehind) {
    ModalDialog* dialog = makeDialog(u"选择历史年份"_s, OverlayLayer::Dialog);
    dialog->setClosable(true);
    dialog->setBackdropCloses(true);
    dialog->open();
    EXPECT_TRUE(panelOf(dialog)->hasFocus());
    QTest::keyClick(panelOf(dialog), Qt::Key_Escape);
    auto* bodyField = dialog->findChild<QLineEdit*>(u"bodyField"_s);
    bodyField->setFocus();
    QTest::keyClick(bodyField, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(escapeShortcuts, 0);

    // Tab goes round the dialog's own controls only.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(dialog->isAncestorOf(window->focusWidget()))
            << window->focusWidget()->metaObject()->className();
    }
}

TEST_F(DialogTest, BackdropBlocksTheMouseAndClosesOnlyWhenTheDialogSaysSo) {
    ModalDialog* dialog = makeDialog(u"批量填入工资单扣缴数"_s, OverlayLayer::Dialog);
    int closeRequests = 0;
    int closedSignals = 0;
    QObject::connect(dialog, &ModalDialog::closeRequested, [&] { ++closeRequests; });
    QObject::connect(dialog, &ModalDialog::closed, [&] { ++closedSignals; });
    dialog->open();

    // The button behind is under the backdrop: a click there reaches only the backdrop.
    const QPoint overButton = behindButton->mapTo(window.get(), behindButton->rect().center());
    ASSERT_FALSE(panelOf(dialog)->geometry().contains(overButton));
    QTest::mouseClick(dialog, Qt::LeftButton, {}, overButton);
    EXPECT_EQ(behindClicks, 0);
    EXPECT_TRUE(dialog->isOpen()); // this one does not close on the backdrop

    dialog->setBackdropCloses(true);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, panelOf(dialog)->geometry().center());
    EXPECT_TRUE(dialog->isOpen()); // a click inside the panel never closes
    QTest::mouseClick(dialog, Qt::LeftButton, {}, overButton);
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(closedSignals, 1);
    EXPECT_EQ(behindClicks, 0);
    // The focus goes back to where it was.
    EXPECT_TRUE(behindField->hasFocus());
}

TEST_F(DialogTest, CrossCanBeLeftToTheOwner) {
    ModalDialog* dialog = makeDialog(u"欢迎使用 Quorvane"_s, OverlayLayer::RaisedDialog);
    dialog->setClosable(true);
    dialog->setCloseOnRequest(false);
    int requests = 0;
    QObject::connect(dialog, &ModalDialog::closeRequested, [&] { ++requests; });
    dialog->open();
    EXPECT_EQ(test::child<QToolButton>(dialog, "qvCloseButton")->accessibleName(), u"关闭");
    QTest::mouseClick(test::child<QToolButton>(dialog, "qvCloseButton"), Qt::LeftButton);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(dialog->isOpen());
}

TEST_F(DialogTest, ThreeWidthsNeverWiderThanTheWindow) {
    ModalDialog* dialog = makeDialog(u"宽度"_s, OverlayLayer::Dialog);
    dialog->open();
    for (auto [width, pixels] :
         {std::pair{DialogWidth::Small, 384}, std::pair{DialogWidth::Medium, 448},
          std::pair{DialogWidth::Large, 512}}) {
        dialog->setDialogWidth(width);
        EXPECT_EQ(panelOf(dialog)->width(), pixels);
        EXPECT_EQ(panelOf(dialog)->geometry().center().x(), dialog->rect().center().x());
    }
    window->resize(420, 500);
    EXPECT_EQ(panelOf(dialog)->width(), 420 - 32);
    EXPECT_GE(panelOf(dialog)->x(), 16);
}

TEST_F(DialogTest, TallBodyScrollsWithinTheHeightLimit) {
    ModalDialog* dialog = makeDialog(u"单位管理"_s, OverlayLayer::RaisedDialog);
    auto* tall = new QWidget;
    tall->setMinimumHeight(2000);
    dialog->setBody(tall);
    dialog->setHeightLimit(0.8, 560);
    dialog->open();
    EXPECT_EQ(panelOf(dialog)->height(), 560);
    window->resize(1000, 500);
    EXPECT_EQ(panelOf(dialog)->height(), 400);
}

TEST_F(DialogTest, ConfirmDialogClosesOnlyByItsButtons) {
    auto* confirm = new ConfirmDialog(window.get());
    confirm->setTitle(u"确认删除单位？"_s);
    confirm->setMessage(
        u"即将删除「甲公司」及其下 2 个工作区的全部员工与工资数据，此操作不可撤销。"_s);
    confirm->setConfirmText(u"确认删除"_s);
    confirm->setConfirmStyle(ConfirmStyle::Danger);
    QList<bool> answers;
    QObject::connect(confirm, &ConfirmDialog::finished, [&](bool ok) { answers << ok; });
    confirm->open();
    EXPECT_FALSE(confirm->isClosable());
    EXPECT_EQ(confirm->cancelButton()->text(), u"取消");
    EXPECT_EQ(test::child<QPushButton>(confirm, "qvDialogConfirm")->property("qvButton").toString(),
              u"danger");

    QTest::keyClick(panelOf(confirm), Qt::Key_Escape);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(confirm->isOpen());
    EXPECT_TRUE(answers.isEmpty());

    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(answers, QList<bool>{false});
    EXPECT_FALSE(confirm->isOpen());

    confirm->open();
    QTest::mouseClick(test::child<QPushButton>(confirm, "qvDialogConfirm"), Qt::LeftButton);
    EXPECT_EQ(answers, (QList<bool>{false, true}));
}

QCoro::Task<bool> askToDelete(ConfirmDialog* dialog) {
    dialog->open();
    const bool ok = co_await qCoro(dialog, &ConfirmDialog::finished);
    co_return ok;
}

TEST_F(DialogTest, ACoroutineCanAwaitTheAnswerWithoutANestedLoop) {
    auto* confirm = new ConfirmDialog(window.get());
    confirm->setMessage(u"确定吗？"_s);
    std::optional<bool> result;
    auto flow = [&]() -> QCoro::Task<> { result = co_await askToDelete(confirm); };
    QCoro::Task<> task = flow();
    EXPECT_TRUE(confirm->isOpen());
    EXPECT_FALSE(result.has_value());
    QTest::mouseClick(test::child<QPushButton>(confirm, "qvDialogConfirm"), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
}

} // namespace
} // namespace qv
