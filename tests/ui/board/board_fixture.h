#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include "domain/board_layout.h"
#include "ui/board/board.h"

namespace qv::test {

// What the test factory puts into every card: a text field, a button and a long list, so a
// test can click, type and scroll inside a real card.
struct TestPanel {
    QPointer<QWidget> root;
    QPointer<QLineEdit> edit;
    QPointer<QPushButton> button;
    QPointer<QListWidget> list;
    int clicks = 0;
};

BoardNode makeNode(const std::string& id, const std::string& type, double x, double y, double w,
                   double h, const std::string& label = {});

// A shown, active board of 1200 × 800 with every report it makes recorded.
class BoardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Hands the layout to the board, then shows it (the opening view is taken then).
    void open(const BoardLayout& layout);

    QPoint toViewport(QPointF boardPoint) const;
    QPoint centreOf(const std::string& cardId) const;
    QPoint centreOf(QWidget* insideCard) const;
    QRectF screenRectOf(const std::string& cardId) const;
    QPointF cardPos(const std::string& cardId) const;
    BoardCard card(const std::string& cardId) const;

    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {});
    void moveTo(QPoint p);
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {});
    // Press, a few intermediate moves, release.
    void drag(QPoint from, QPoint to, Qt::MouseButton b = Qt::LeftButton,
              Qt::KeyboardModifiers m = {});
    void wheel(QPoint p, QPoint angleDelta, Qt::KeyboardModifiers m = {}, QPoint pixelDelta = {});

    std::unique_ptr<Board> board;
    std::map<std::string, TestPanel> panels;
    int panelsMade = 0;
    std::vector<std::vector<BoardNode>> nodeReports;
    std::vector<BoardViewport> viewReports;
};

} // namespace qv::test
