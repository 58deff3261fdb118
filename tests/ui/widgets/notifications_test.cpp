#include <QBoxLayout>
#include <QFuture>
#include <QLineEdit>
#include <QPromise>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/widgets/flow.h"
#include "ui/widgets/modal_dialog.h"
#include "ui/widgets/notifications.h"
#include "widget_test_support.h"

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;

QStringList texts(const QList<Notification*>& cards) {
    QStringList out;
    for (const Notification* n : cards)
        out << n->text();
    return out;
}

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = test::makeActiveWindow(QSize(900, 600));
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        layout->addWidget(field);
        layout->addStretch();
        host = new NotificationHost(window.get());
        field->setFocus();
        test::settle();
        ASSERT_TRUE(field->hasFocus());
    }
    // The window goes first: its teardown still delivers focus changes to our slots.
    void TearDown() override { window.reset(); }

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    NotificationHost* host = nullptr;
};

TEST_F(NotificationsTest, AtMostThreeShowNewestInFrontAndAHeldBackOneReturns) {
    host->notify(NotifyKind::Message, u"一"_s, 60000);
    host->notify(NotifyKind::Success, u"二"_s, 60000);
    host->notify(NotifyKind::Error, u"三"_s, 60000);
    host->notify(NotifyKind::Message, u"四"_s, 60000);
    EXPECT_EQ(texts(host->visibleNotifications()), (QStringList{u"四"_s, u"三"_s, u"二"_s}));
    EXPECT_EQ(host->allNotifications().size(), 4);
    // The newest lies on top of the others.
    const QObjectList order = host->children();
    EXPECT_GT(order.indexOf(host->visibleNotifications()[0]),
              order.indexOf(host->visibleNotifications()[1]));
    // At the bottom centre of the window, clear of the header's controls.
    EXPECT_EQ(host->geometry().center().x(), window->rect().center().x());
    EXPECT_GT(host->geometry().bottom(), window->height() - 40);
    EXPECT_LE(host->geometry().bottom(), window->height());

    // Closing the front one by its button brings the oldest back into view.
    QTest::mouseClick(test::child<QToolButton>(host->visibleNotifications()[0], "qvCloseButton"),
                      Qt::LeftButton);
    EXPECT_EQ(texts(host->visibleNotifications()), (QStringList{u"三"_s, u"二"_s, u"一"_s}));
}

TEST_F(NotificationsTest, EachExpiresAfterItsDurationAndTheDefaultIsFourSeconds) {
    host->notify(NotifyKind::Success, u"已立即保存到本地数据库"_s);
    const QTimer* timer = host->allNotifications()[0]->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 4000);
    EXPECT_TRUE(timer->isActive());

    host->notify(NotifyKind::Error, u"短"_s, 40);
    host->notify(NotifyKind::Message, u"长"_s, 400);
    EXPECT_TRUE(test::waitUntil([this] { return host->allNotifications().size() == 2; }));
    EXPECT_EQ(texts(host->allNotifications()), (QStringList{u"长"_s, u"已立即保存到本地数据库"_s}));
    EXPECT_TRUE(test::waitUntil([this] { return host->allNotifications().size() == 1; }));
}

TEST_F(NotificationsTest, SpreadOutStackWaitsForTheReader) {
    host->notify(NotifyKind::Message, u"甲"_s, 60);
    host->notify(NotifyKind::Message, u"乙"_s, 60);
    const int collapsedHeight = host->height();
    host->setExpanded(true);
    EXPECT_GT(host->height(), collapsedHeight);
    QTest::qWait(200);
    EXPECT_EQ(host->allNotifications().size(), 2);
    host->setExpanded(false);
    EXPECT_TRUE(test::waitUntil([this] { return host->allNotifications().isEmpty(); }));
    EXPECT_TRUE(host->isHidden());
}

TEST_F(NotificationsTest, NeverTakeTheFocusAndStayAboveDialogs) {
    auto* dialog = new ModalDialog(window.get());
    dialog->setTitle(u"对话框"_s);
    host->notify(NotifyKind::Error, u"保存失败：磁盘已满"_s, 60000);
    EXPECT_TRUE(field->hasFocus());
    dialog->open();
    test::settle();
    // The dialog opened after the notification, and still lies beneath it.
    EXPECT_EQ(window->children().last(), host);

    QWidget* focusBefore = window->focusWidget();
    Notification* card = host->visibleNotifications()[0];
    EXPECT_EQ(test::child<QToolButton>(card, "qvCloseButton")->accessibleName(), u"关闭");
    QTest::mouseClick(test::child<QToolButton>(card, "qvCloseButton"), Qt::LeftButton);
    EXPECT_TRUE(host->allNotifications().isEmpty());
    EXPECT_EQ(window->focusWidget(), focusBefore);
    for (QWidget* w : host->findChildren<QWidget*>())
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
}

TEST_F(NotificationsTest, WidgetsAddedLaterDoNotCoverTheStack) {
    host->notify(NotifyKind::Message, u"正在加载"_s, 60000);
    auto* later = new QWidget(window.get());
    later->setGeometry(window->rect());
    later->show();
    test::settle();
    EXPECT_EQ(window->children().last(), host);
}

// A flow nobody awaits that fails unexpectedly says so once, as an error, after it waited;
// one whose owner went away ends quietly; one that finishes says nothing of its own.
TEST_F(NotificationsTest, AStartedFlowReportsAnUnexpectedFailure) {
    auto flow = [](int outcome) -> QCoro::Task<> {
        // A promise rather than QTimer::timeout: awaiting a signal that carries
        // QPrivateSignal binds a reference to null, which UBSan stops on.
        QPromise<void> later;
        later.start();
        QTimer::singleShot(10, [&later] { later.finish(); });
        co_await later.future();
        if (outcome == 1)
            throw std::runtime_error("[json.exception.type_error.302] type must be boolean");
        if (outcome == 2)
            throw OwnerGone{};
    };
    for (int outcome : {0, 2, 1})
        startFlow(flow(outcome), host);
    ASSERT_TRUE(test::waitUntil([&] { return !host->allNotifications().isEmpty(); }, 3000));
    test::settle();
    ASSERT_EQ(host->allNotifications().size(), 1);
    EXPECT_EQ(host->allNotifications().front()->kind(), NotifyKind::Error);
    EXPECT_EQ(host->allNotifications().front()->text(),
              u"操作未完成，出现意外错误：[json.exception.type_error.302] type must be boolean"_s);
}

} // namespace
} // namespace qv
