// Renders the board to PNG files for a person to look at. Runs only when
// QUORVANE_SCREENSHOT_DIR names the directory to write to.
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/board/board.h"
#include "ui/board/placeholder_panel.h"

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// The roster card gets a real table so the pictures show how panel content scales.
QWidget* screenshotPanel(const BoardNode& node) {
    auto* panel = new PlaceholderPanel(QString::fromStdString(cardTitle(node)));
    if (node.type != "roster")
        return panel;
    auto* model = new QStandardItemModel(0, 4, panel);
    model->setHorizontalHeaderLabels({u"姓名"_s, u"入职日期"_s, u"离职日期"_s, u"首次就业"_s});
    const QStringList names{u"张伟"_s, u"王芳"_s, u"李娜"_s, u"刘洋"_s, u"陈静"_s, u"杨磊"_s};
    for (int i = 0; i < 60; ++i) {
        model->appendRow({new QStandardItem(names[i % names.size()] + QString::number(i + 1)),
                          new QStandardItem(u"2025-%1-01"_s.arg(i % 12 + 1, 2, 10, QChar(u'0'))),
                          new QStandardItem(QString()), new QStandardItem(u"否"_s)});
    }
    auto* table = new QTableView(panel);
    table->setModel(model);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    auto* layout = static_cast<QVBoxLayout*>(panel->layout());
    delete layout->takeAt(layout->count() - 1); // the empty body's stretch
    layout->addWidget(table, 1);
    return panel;
}

TEST(BoardScreenshots, DefaultLayoutAtThreeZooms) {
    const QString dir = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "QUORVANE_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));

    Board board;
    board.setPanelFactory(screenshotPanel);
    board.resize(1440, 900);
    board.setBoardLayout(builtInDefaultLayout());
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));

    struct Shot {
        const char* file;
        BoardViewport view;
    };
    // 0.488 is the default view; 1 and 2 look at the roster's upper left and the salary card.
    const Shot shots[] = {
        {"board-zoom-0.488.png", {340, 126, 0.488}},
        {"board-zoom-1.png", {560, 330, 1}},
        {"board-zoom-2.png", {1000, 600, 2}},
    };
    for (const Shot& s : shots) {
        board.setView(s.view);
        // Hover the salary card so its glow shows in the pictures.
        const QPointF salary = board.boardToViewport(QPointF(600, 0));
        QTest::mouseMove(board.viewport(), salary.toPoint());
        QTest::qWait(50);
        const QPixmap shot = board.grab();
        const QString path = QDir(dir).filePath(QString::fromLatin1(s.file));
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
    }
}

} // namespace
} // namespace qv
