#include "board_fixture.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/board/resizable_card.h"

using namespace Qt::StringLiterals;

namespace qv::test {

BoardNode makeNode(const std::string& id, const std::string& type, double x, double y, double w,
                   double h, const std::string& label) {
    BoardNode n;
    n.id = id;
    n.type = type;
    n.position = {x, y};
    n.width = w;
    n.height = h;
    n.data = label.empty() ? Json::object() : Json{{"label", label}};
    return n;
}

void BoardTest::SetUp() {
    board = std::make_unique<Board>();
    board->resize(1200, 800);
    board->setPanelFactory([this](const BoardNode& node) -> QWidget* {
        ++panelsMade;
        TestPanel tp;
        auto* root = new QWidget;
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(16, 40, 16, 16);
        tp.root = root;
        tp.edit = new QLineEdit(root);
        tp.button = new QPushButton(u"按钮"_s, root);
        tp.list = new QListWidget(root);
        for (int i = 0; i < 300; ++i)
            tp.list->addItem(u"行 %1"_s.arg(i));
        layout->addWidget(tp.edit);
        layout->addWidget(tp.button);
        layout->addWidget(tp.list, 1);
        const std::string id = node.id;
        QObject::connect(tp.button, &QPushButton::clicked, root,
                         [this, id] { ++panels[id].clicks; });
        panels[id] = tp;
        return root;
    });
    QObject::connect(board.get(), &Board::nodesChanged, board.get(),
                     [this](std::vector<BoardNode> nodes) { nodeReports.push_back(nodes); });
    QObject::connect(board.get(), &Board::viewportChanged, board.get(),
                     [this](BoardViewport v) { viewReports.push_back(v); });
}

void BoardTest::TearDown() {
    board.reset();
}

void BoardTest::open(const BoardLayout& layout) {
    board->setBoardLayout(layout);
    board->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board.get()));
    board->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(board.get()));
    board->setFocus();
}

QPoint BoardTest::toViewport(QPointF boardPoint) const {
    return board->boardToViewport(boardPoint).toPoint();
}

QRectF BoardTest::screenRectOf(const std::string& cardId) const {
    const ResizableCard* c = board->cardItem(cardId);
    EXPECT_NE(c, nullptr) << cardId;
    return board->viewportTransform().mapRect(c->boardRect());
}

QPoint BoardTest::centreOf(const std::string& cardId) const {
    return screenRectOf(cardId).center().toPoint();
}

QPoint BoardTest::centreOf(QWidget* w) const {
    QWidget* top = w->window();
    const QPoint inTop = w->mapTo(top, w->rect().center());
    auto* proxy = top->graphicsProxyWidget();
    EXPECT_NE(proxy, nullptr);
    return board->mapFromScene(proxy->mapToScene(QPointF(inTop)));
}

QPointF BoardTest::cardPos(const std::string& cardId) const {
    const BoardCard c = card(cardId);
    return {c.position.x, c.position.y};
}

BoardCard BoardTest::card(const std::string& cardId) const {
    const ResizableCard* c = board->cardItem(cardId);
    EXPECT_NE(c, nullptr) << cardId;
    return c ? c->card() : BoardCard{};
}

void BoardTest::press(QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
    QTest::mousePress(board->viewport(), b, m, p);
}

void BoardTest::moveTo(QPoint p) {
    QTest::mouseMove(board->viewport(), p);
}

void BoardTest::release(QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
    QTest::mouseRelease(board->viewport(), b, m, p);
}

void BoardTest::drag(QPoint from, QPoint to, Qt::MouseButton b, Qt::KeyboardModifiers m) {
    press(from, b, m);
    constexpr int steps = 4;
    for (int i = 1; i <= steps; ++i)
        moveTo(from + (to - from) * i / steps);
    release(to, b, m);
}

void BoardTest::wheel(QPoint p, QPoint angleDelta, Qt::KeyboardModifiers m, QPoint pixelDelta) {
    QWheelEvent e(QPointF(p), QPointF(board->viewport()->mapToGlobal(p)), pixelDelta, angleDelta,
                  Qt::NoButton, m, Qt::NoScrollPhase, false);
    QApplication::sendEvent(board->viewport(), &e);
}

} // namespace qv::test
