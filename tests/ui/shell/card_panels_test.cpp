// Every card type of the board shows the program's own panel for it.
#include "shell_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QTableView>
#include <QWheelEvent>

#include <QCoroFuture>

#include "domain/card_types.h"
#include "domain/payroll_difference.h"
#include "domain/schedule_cache.h"
#include "ui/board/resizable_card.h"
#include "ui/panels/all_staff/all_staff_model.h"

using namespace qv;
using qv::shelltest::ShellTest;

namespace {

class CardPanels : public ShellTest {};

TEST_F(CardPanels, EachDefaultCardShowsItsOwnPanel) {
    const std::map<CardKind, const char*> panelClass{
        {CardKind::Roster, "qv::RosterPanel"},
        {CardKind::SalaryEntry, "qv::SalaryEntryPanel"},
        {CardKind::TaxSummary, "qv::TaxSummaryPanel"},
        {CardKind::BonusOptimizer, "qv::BonusOptimizerPanel"},
        {CardKind::Insights, "qv::InsightsPanel"},
        {CardKind::AllStaffTax, "qv::AllStaffTaxPanel"},
        {CardKind::NonWage, "qv::NonWagePanel"},
    };
    ASSERT_EQ(panelClass.size(), kCardTypeCount) << "a new card type needs its row here";
    m_realPanels = true;
    startShell();
    addUnit(QStringLiteral("星河科技"));
    const Board* board = mainBoard();
    ASSERT_EQ(board->cards().size(), defaultBoardNodes().size());
    for (const CardType& row : kCardTypes) {
        const ResizableCard* card = board->cardItem(row.nodeId);
        ASSERT_NE(card, nullptr) << row.type;
        ASSERT_NE(card->panel(), nullptr) << row.type;
        EXPECT_STREQ(card->panel()->metaObject()->className(), panelClass.at(row.kind)) << row.type;
    }
}

// A unit whose board was stored before 劳务报酬等扣缴 existed opens with its six cards where
// the clerk left them and the new card beside them.
TEST_F(CardPanels, AnOlderStoredBoardGainsTheNewCardAndKeepsItsOwn) {
    m_realPanels = true;
    startShell();
    addUnit(QStringLiteral("星河科技"));
    const std::string workspaceId = m_store->workspace()->id;
    stopShell();

    std::vector<BoardNode> older = defaultBoardNodes();
    older.pop_back();
    ASSERT_EQ(older.back().type, "all-staff-tax");
    older[0].position = {-520.5, 1500}; // the roster moved down where the new card would go
    openDatabase()->saveLayout(workspaceId, BoardLayout{older, BoardViewport{10, 20, 0.5}});

    startShell();
    const Board* board = mainBoard();
    ASSERT_EQ(board->cards().size(), kCardTypeCount);
    const std::vector<BoardNode>& shown = m_store->boardLayout().nodes;
    ASSERT_EQ(shown.size(), kCardTypeCount);
    for (std::size_t i = 0; i < older.size(); ++i)
        EXPECT_EQ(shown[i], older[i]) << older[i].type;
    const ResizableCard* card = board->cardItem(cardType(CardKind::NonWage).nodeId);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->panel(), nullptr);
    EXPECT_STREQ(card->panel()->metaObject()->className(), "qv::NonWagePanel");
    // Under the moved roster (1500 + 1010), at its left edge: it covers no card.
    EXPECT_EQ(shown.back().position, (BoardPosition{-520.5, 1500 + 1010 + 40}));
    // Completed once, the layout is stored so, and the next start shows the same.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto saved = openDatabase()->loadWorkspace(workspaceId);
            return saved && saved->boardLayout.nodes.size() == kCardTypeCount;
        },
        5000));
}

// A point of the view over no card (nor its grips), where the wheel zooms the board.
QPoint emptySpotOf(const Board* board) {
    const QRect view = board->viewport()->rect();
    for (int y = view.top() + 40; y < view.bottom() - 40; y += 8) {
        for (int x = view.left() + 40; x < view.right() - 40; x += 8) {
            bool free = true;
            for (const BoardCard& c : board->cards()) {
                const QRectF r(
                    board->boardToViewport({c.position.x, c.position.y}),
                    board->boardToViewport({c.position.x + c.width, c.position.y + c.height}));
                free = free && !r.adjusted(-30, -30, 30, 30).contains(QPointF(x, y));
            }
            if (free)
                return {x, y};
        }
    }
    return view.topLeft();
}

// How many pixels of two pictures of the same size differ by more than a shade. Text drawn
// into a card's kept picture is smoothed a little differently from text drawn straight onto
// the window by some font engines (Windows': edges apart by up to a quarter of the range),
// while a stale picture differs by whole strokes of text against the card's fill.
int pixelsApart(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return x.width() * x.height();
    int apart = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                                    std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            apart += d > 80 ? 1 : 0;
        }
    }
    return apart;
}

// While zooming, cards are drawn from pictures kept of them. Whatever changed a panel just
// before a gesture, the gesture's frames must show the panel as it now is: a gesture that
// comes back to the same zoom shows what the settled board shows there.
TEST_F(CardPanels, AZoomRightAfterAChangeShowsTheCardsAsTheyNowAre) {
    m_realPanels = true;
    startShell();
    addUnit(QStringLiteral("星河科技"));
    m_store->addEmployee("张三");
    Board* board = mainBoard();
    // Whole pixels at zoom 1, so a picture drawn at the view's scale lands pixel on pixel.
    const BoardViewport opened = board->currentView();
    board->setView({std::round(opened.x), std::round(opened.y), 1});
    const auto settleBoard = [] { QTest::qWait(450); };
    const auto wheel = [&](int notches) {
        const QPoint at = emptySpotOf(board);
        QWheelEvent e(QPointF(at), QPointF(board->viewport()->mapToGlobal(at)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(board->viewport(), &e);
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"an employee added", [&] { m_store->addEmployee("李四"); }},
        {"another employee chosen",
         [&] { m_store->selectEmployee(m_store->employees().keyAt(0)); }},
        {"a card made wider",
         [&] {
             std::vector<BoardNode> nodes = fromBoardCards(board->cards());
             nodes.front().width += 60;
             m_store->updateBoardNodes(nodes);
         }},
        {"another year", [&] { QCoro::waitFor(m_shell->switchYear(2026)); }},
    };
    for (const auto& c : cases) {
        settleBoard();
        const BoardViewport from = board->currentView();
        c.change();
        // The panels take the change as the loop comes round, well before the board is
        // quiet enough to draw pictures again.
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::processEvents();
        wheel(1);
        ASSERT_GT(board->currentView().zoom, from.zoom) << c.what;
        wheel(-1);
        ASSERT_NEAR(board->currentView().zoom, from.zoom, 1e-9) << c.what;
        const QImage midGesture = board->viewport()->grab().toImage();
        settleBoard();
        board->setView(from);
        settleBoard();
        const QImage settled = board->viewport()->grab().toImage();
        // Pixel on pixel: a stale picture differs in hundreds (a row of the roster).
        EXPECT_LT(pixelsApart(midGesture, settled), 20) << c.what;
    }
}

// At start the window shows the header and the card most in view first; the other cards get
// their panels on the frames after, never shown before they have one, and a card made later
// shows the workspace and follows it like any other.
TEST_F(CardPanels, AtStartTheCardInViewComesFirstAndTheOthersFollowWhole) {
    m_realPanels = true;
    startShell();
    addUnit(QStringLiteral("星河科技"));
    m_store->addEmployee("张三");
    QCoro::waitFor([&]() -> QCoro::Task<> { co_await m_store->flushPersist(); }());
    stopShell();

    m_waitForCards = false;
    startShell();
    Board* board = mainBoard();
    std::vector<std::string> later;
    bool oneInView = false;
    for (const BoardCard& c : board->cards()) {
        const ResizableCard* item = board->cardItem(c.id);
        EXPECT_EQ(item->isVisible(), item->panel() != nullptr) << c.type;
        if (!item->panel())
            later.push_back(c.id);
        else
            oneInView =
                oneInView ||
                QRectF(board->viewport()->rect())
                    .intersects(QRectF(board->boardToViewport({c.position.x, c.position.y}),
                                       QSizeF(c.width, c.height) * board->currentView().zoom));
    }
    EXPECT_TRUE(oneInView);
    ASSERT_FALSE(later.empty());
    ASSERT_LT(later.size(), board->cards().size());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return std::all_of(later.begin(), later.end(), [&](const std::string& id) {
                const ResizableCard* item = board->cardItem(id);
                return item->panel() && item->isVisible();
            });
        },
        10000));

    const std::string allStaff(cardType(CardKind::AllStaffTax).nodeId);
    ASSERT_NE(std::find(later.begin(), later.end(), allStaff), later.end());
    auto* table = test::child<QTableView>(board->cardItem(allStaff)->panel(), "allStaffTable");
    const int rows = table->model()->rowCount();
    EXPECT_GE(rows, 1);
    m_store->addEmployee("李四");
    EXPECT_TRUE(test::waitUntil([&] { return table->model()->rowCount() == rows + 1; }));
}

// Switching years shows the other year's figures in every all-staff row and its totals, and
// nothing of the year left: a roster large enough that its months are read, and its rows
// computed, on helper threads.
TEST_F(CardPanels, AYearSwitchShowsTheOtherYearsFiguresInEveryRow) {
    m_realPanels = true;
    startShell();
    addUnit(QStringLiteral("星河科技"));
    stopShell();
    constexpr int kEmployees = 5200;
    std::map<int, std::map<std::string, AllStaffRow>> expected;
    {
        auto db = openDatabase();
        db->ensureOrgAndWorkspace("星河科技", 2026);
        for (const WorkspaceSummary& ws : db->listWorkspaces()) {
            WorkspaceSnapshot s = *db->loadWorkspace(ws.id);
            for (int i = 0; i < kEmployees; ++i) {
                Employee e{"emp_" + std::to_string(ws.year) + "_" + std::to_string(i),
                           ws.id,
                           "员工" + std::to_string(i),
                           std::string("2020-01-01"),
                           std::nullopt,
                           false};
                YearRecords months = emptyYear();
                for (std::size_t m = 0; m < months.size(); ++m) {
                    // The two years differ in every month of every employee.
                    months[m].salary = (ws.year == 2025 ? 8000 : 26000) + (i * 37 + m * 101) % 9000;
                    months[m].social.pension = 640;
                    if (m < 4)
                        months[m].payrollTaxWithheld = 100 + i % 50;
                }
                s.monthlyRecords[e.id] = months;
                s.bonusRecords[e.id] = i % 4 == 0 ? 30000 : 0;
                s.employees.push_back(std::move(e));
            }
            db->saveSnapshot(s);
            const WorkspaceSnapshot stored = *db->loadWorkspace(ws.id);
            const PrecomputedSchedules schedules = precomputeSchedules(stored);
            for (std::size_t i = 0; i < stored.employees.size(); ++i) {
                const Employee& e = stored.employees[i];
                expected[ws.year][e.id] = allStaffRow(e, schedules.entries[i].schedule.get(),
                                                      &stored.monthlyRecords.at(e.id));
            }
        }
    }
    startShell();
    const AllStaffModel* model = nullptr;
    // Cards out of view may be built on the frames after the start.
    ASSERT_TRUE(test::waitUntil([&] {
        const ResizableCard* card = mainBoard()->cardItem(cardType(CardKind::AllStaffTax).nodeId);
        if (card && card->panel())
            model = card->panel()->findChild<AllStaffModel*>(QStringLiteral("allStaffModel"));
        return model != nullptr;
    }));
    for (const int year : {2026, 2025, 2026}) {
        SCOPED_TRACE(year);
        QCoro::waitFor(m_shell->switchYear(year));
        ASSERT_EQ(m_store->workspace()->year, year);
        ASSERT_EQ(model->employeeCount(), kEmployees);
        Fen total = 0;
        for (int row = 0; row < model->employeeCount(); ++row) {
            const AllStaffRow& shown = model->employeeRow(row);
            const auto want = expected[year].find(shown.employeeId);
            ASSERT_NE(want, expected[year].end()) << shown.employeeId << " is not of " << year;
            ASSERT_EQ(shown.monthly, want->second.monthly) << shown.employeeId;
            ASSERT_EQ(shown.monthlyDiffs, want->second.monthlyDiffs) << shown.employeeId;
            ASSERT_EQ(shown.yearTotal, want->second.yearTotal) << shown.employeeId;
            total += toFen(shown.yearTotal);
        }
        EXPECT_EQ(toFen(model->grandTotal()), total);
    }
}

// A select repaints only what changed on each panel, into the panels' kept pictures: the
// board it shows must be the board drawn afresh, pixel for pixel.
TEST_F(CardPanels, AChoiceRepaintsThePanelsAsAFreshDrawingShowsThem) {
    m_realPanels = true;
    startShell();
    addUnit(QStringLiteral("星河科技"));
    m_store->addEmployee("张三");
    m_store->addEmployee("李四");
    m_store->addEmployee("王五");
    Board* board = mainBoard();
    const BoardViewport opened = board->currentView();
    const struct {
        const char* what;
        double zoom;
    } cases[] = {{"zoom 1", 1}, {"zoom 0.8", 0.8}, {"zoom 1.37", 1.37}};
    for (const auto& c : cases) {
        board->setView({std::round(opened.x), std::round(opened.y), c.zoom});
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(450);
            board->viewport()->repaint();
            m_store->selectEmployee(m_store->employees().keyAt(i));
            // The panels take the choice and the board paints only their changed parts.
            for (int pass = 0; pass < 10; ++pass)
                QCoreApplication::processEvents();
            board->viewport()->repaint();
            const QImage painted = board->viewport()->grab().toImage();
            // Thrown away and made anew, each panel's picture is drawn whole.
            for (QGraphicsItem* item : board->scene()->items())
                if (auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(item)) {
                    proxy->setCacheMode(QGraphicsItem::NoCache);
                    proxy->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
                }
            const QImage fresh = board->viewport()->grab().toImage();
            EXPECT_LT(pixelsApart(painted, fresh), 20) << c.what << ", choice " << i;
        }
    }
}

} // namespace
