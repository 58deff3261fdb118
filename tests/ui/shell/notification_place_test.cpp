// Notifications lie over no control of the window, wherever the board's view puts its cards.
#include "shell_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QGraphicsProxyWidget>

#include "domain/card_types.h"
#include "ui/board/resizable_card.h"
#include "ui/widgets/modal_dialog.h"

using namespace qv;
using qv::shelltest::ShellTest;

namespace {

class NotificationPlace : public ShellTest {
protected:
    // Every control the clerk can see and use, in the window's coordinates: the window's own
    // and those in the board's cards, as far as the board's viewport shows them.
    std::vector<std::pair<QString, QRect>> controlsOnScreen() const {
        std::vector<std::pair<QString, QRect>> out;
        QWidget* window = m_shell.get();
        const Board* board = mainBoard();
        const QRect viewport(board->viewport()->mapTo(window, QPoint(0, 0)),
                             board->viewport()->size());
        auto isControl = [](const QWidget* w) {
            return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
                   qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
                   qobject_cast<const QAbstractItemView*>(w);
        };
        auto describe = [](const QWidget* w) {
            const QString text = qobject_cast<const QAbstractButton*>(w)
                                     ? static_cast<const QAbstractButton*>(w)->text()
                                     : QString();
            return QStringLiteral("%1 %2 %3")
                .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
        };
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!isControl(w) || !w->isVisibleTo(window) || !w->isEnabled() ||
                w->window() != window || m_shell->notifications()->isAncestorOf(w))
                continue;
            out.emplace_back(describe(w), QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
        }
        for (const BoardCard& c : board->cards()) {
            const ResizableCard* card = board->cardItem(c.id);
            QWidget* top = card ? card->panel()->window() : nullptr;
            const QGraphicsProxyWidget* proxy = top ? top->graphicsProxyWidget() : nullptr;
            if (!proxy)
                continue;
            for (QWidget* w : top->findChildren<QWidget*>()) {
                if (!isControl(w) || !w->isVisibleTo(top) || !w->isEnabled())
                    continue;
                const QRectF inTop(QPointF(w->mapTo(top, QPoint(0, 0))), QSizeF(w->size()));
                const QRect inViewport =
                    board->mapFromScene(proxy->mapRectToScene(inTop)).boundingRect();
                const QRect shown = inViewport.translated(viewport.topLeft()).intersected(viewport);
                if (!shown.isEmpty())
                    out.emplace_back(describe(w), shown);
            }
        }
        return out;
    }

    void expectOverNoControl(const char* view) {
        SCOPED_TRACE(view);
        qv::test::settle();
        NotificationHost* host = m_shell->notifications();
        ASSERT_FALSE(host->visibleNotifications().isEmpty());
        const QRect stack = host->geometry();
        ASSERT_TRUE(m_shell->rect().contains(stack));
        for (const auto& [name, rect] : controlsOnScreen())
            EXPECT_FALSE(rect.intersects(stack)) << name.toStdString();
    }
};

TEST_F(NotificationPlace, ANotificationLiesOverNoControlWhereverTheBoardIs) {
    m_realPanels = true;
    startShell();
    addUnit(QStringLiteral("星河科技"));
    for (const char* name : {"张三", "李四", "王五"})
        m_store->addEmployee(name);
    m_shell->resize(1280, 800);
    qv::test::settle();
    Board* board = mainBoard();

    m_shell->notifications()->notify(NotifyKind::Success, QStringLiteral("已立即保存到本地数据库"));
    expectOverNoControl("first view");

    board->fitToCards();
    m_shell->notifications()->notify(
        NotifyKind::Message, QStringLiteral("已导出全员预扣汇总：300 人（全员预扣汇总.pdf）"));
    expectOverNoControl("fit");

    // The all-staff card's buttons brought to the bottom centre, where notifications once rose.
    const ResizableCard* allStaff = board->cardItem(cardType(CardKind::AllStaffTax).nodeId);
    ASSERT_NE(allStaff, nullptr);
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : allStaff->panel()->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(allStaff->panel()) && b->text().contains(QStringLiteral("PDF"))) {
            button = b;
            break;
        }
    ASSERT_NE(button, nullptr);
    const QPointF onCard = allStaff->boardRect().topLeft() +
                           QPointF(button->mapTo(button->window(), button->rect().center()));
    board->setView(BoardViewport{0, 0, 1});
    const QPointF at = board->boardToViewport(onCard);
    const QPointF target(board->viewport()->width() / 2.0, board->viewport()->height() - 30.0);
    board->setView(BoardViewport{target.x() - at.x(), target.y() - at.y(), 1});
    qv::test::settle();
    ASSERT_LT(QLineF(board->boardToViewport(onCard), target).length(), 2.0);
    m_shell->notifications()->notify(
        NotifyKind::Error, QStringLiteral("保存失败：文件夹「D:/工资/2025」不存在，请换一个位置"));
    expectOverNoControl("all-staff buttons at the bottom centre");

    // Spread out under the pointer and back: still within the window, and back in its band.
    NotificationHost* host = m_shell->notifications();
    const QRect before = host->geometry();
    host->setExpanded(true);
    qv::test::settle();
    host->setExpanded(false);
    qv::test::settle();
    EXPECT_EQ(host->geometry(), before);
}

TEST_F(NotificationPlace, ADialogsPanelKeepsAboveTheNotifications) {
    startShell();
    m_shell->resize(1280, 700);
    qv::test::settle();
    m_shell->openUnitManagement();
    qv::test::settle();
    m_shell->notifications()->notify(NotifyKind::Message,
                                     QStringLiteral("正在从备份恢复，请稍候…"));
    qv::test::settle();
    const QRect stack = m_shell->notifications()->geometry();
    bool any = false;
    for (ModalDialog* dialog : m_shell->findChildren<ModalDialog*>()) {
        if (!dialog->isVisible())
            continue;
        any = true;
        QWidget* panel = test::child<QWidget>(dialog, "qvDialogPanel");
        const QRect r(panel->mapTo(m_shell.get(), QPoint(0, 0)), panel->size());
        EXPECT_FALSE(r.intersects(stack));
    }
    EXPECT_TRUE(any);
}

} // namespace
