// The roster as the user meets it: inside a card of the real board, where every widget lives
// behind a graphics proxy and a selector's list is an item of the scene rather than a window.
// Mouse and keys go to the board's viewport and to the window's focus, as on screen.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGraphicsProxyWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "domain/card_types.h"
#include "roster_salary_support.h"
#include "ui/board/board.h"
#include "ui/panels/roster/roster_panel.h"
#include "ui/panels/roster/roster_table_model.h"
#include "ui/panels/roster/roster_table_view.h"
#include "ui/panels/salary_entry/hire_leave_confirm_dialog.h"
#include "ui/panels/salary_entry/salary_entry_panel.h"
#include "ui/widgets/chinese_date_input.h"
#include "ui/widgets/employee_combobox.h"

namespace qv {
namespace {

using namespace entrytest;
using Col = RosterTableModel::Column;

class RosterOnBoardTest : public EntryPanelTest {
protected:
    void build(const std::vector<Person>& people, double width = 760, double height = 640,
               double zoom = 1) {
        open(entryWorkspace(people));
        board = new Board;
        board->setPanelFactory([this](const BoardNode& node) -> QWidget* {
            if (node.type != "roster")
                return nullptr;
            roster = new RosterPanel(*store, notifications);
            return roster;
        });
        BoardNode node;
        node.id = "roster";
        node.type = "roster";
        node.position = {0, 0};
        node.width = width;
        node.height = height;
        board->setBoardLayout(BoardLayout{{node}, BoardViewport{20, 20, zoom}});
        dialog = new HireLeaveConfirmDialog(window.get(), *store);
        show(board, QSize(900, 760));
        ASSERT_NE(roster, nullptr);
        test::checkModels(roster); // in its card, out of the window's reach
    }

    // Where a widget inside the card is drawn, in the board's viewport.
    QPoint onBoard(const QWidget* w, QPoint local) const {
        const QWidget* top = w->window();
        const QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
        EXPECT_NE(proxy, nullptr);
        const QPointF inTop = QPointF(w->mapTo(top, local));
        return board->mapFromScene(proxy->mapToScene(inTop));
    }
    QPoint centreOnBoard(const QWidget* w) const { return onBoard(w, w->rect().center()); }
    QPoint cellOnBoard(int row, int column) const {
        RosterTableView* table = test::child<RosterTableView>(roster, "rosterTable");
        const QRect cell = table->visualRect(
            test::child<RosterTableModel>(roster, "rosterModel")->index(row, column));
        return onBoard(table->viewport(), cell.center());
    }
    // The live field under the pointer, as the pointer finds it.
    ChineseDateInput* hoverDateCell(int row, int column) {
        QTest::mouseMove(board->viewport(), cellOnBoard(row, column) + QPoint(0, 1));
        QTest::mouseMove(board->viewport(), cellOnBoard(row, column));
        settle();
        return qobject_cast<ChineseDateInput*>(
            test::child<RosterTableView>(roster, "rosterTable")
                ->indexWidget(
                    test::child<RosterTableModel>(roster, "rosterModel")->index(row, column)));
    }
    void click(QPoint at) {
        QTest::mouseMove(board->viewport(), at);
        QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    // A key as the keyboard sends it: to whatever has the window's focus.
    void key(Qt::Key k) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, k);
        settle();
    }
    // Opens the selector's list with a click and clicks the entry, as the mouse does.
    void pickWithMouse(QComboBox* selector, const QString& entry) {
        QPointer<QComboBox> guarded(selector);
        click(centreOnBoard(selector));
        ASSERT_TRUE(listOpen(guarded));
        QAbstractItemView* view = selector->view();
        const int i = selector->findText(entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        const QModelIndex at = view->model()->index(i, 0);
        view->scrollTo(at);
        const QPoint on(view->viewport()->width() / 2, view->visualRect(at).center().y());
        ASSERT_TRUE(view->viewport()->rect().contains(on));
        // A release this soon after the opening press would be taken as the end of that press.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseMove(view->viewport(), on);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, on);
        settle();
        EXPECT_FALSE(listOpen(guarded));
    }
    static bool listOpen(const QPointer<QComboBox>& selector) {
        return selector && selector->view()->isVisible();
    }

    Board* board = nullptr;
    RosterPanel* roster = nullptr;
    HireLeaveConfirmDialog* dialog = nullptr;
};

TEST_F(RosterOnBoardTest, AClickOpensASelectorListThatStaysAndTakesTheKeyboard) {
    std::vector<Person> people;
    for (int i = 0; i < 2000; ++i)
        people.push_back({"员工" + std::to_string(i), "2025-01-01", "", false, 8000});
    build(people);
    // A row far down the roster, brought into view the way a pick elsewhere does it.
    const int row = 1500;
    store->selectEmployee(personId(row));
    settle();

    ChineseDateInput* hire = hoverDateCell(row, Col::HireDate);
    ASSERT_NE(hire, nullptr);
    QPointer<QComboBox> month = test::child<QComboBox>(hire, "dateMonth");
    click(centreOnBoard(month));
    ASSERT_TRUE(listOpen(month));
    // The pointer leaves the table, away from the list; the list and its field stay.
    QTest::mouseMove(board->viewport(), centreOnBoard(month) + QPoint(300, 120));
    settle();
    QTest::qWait(300);
    ASSERT_TRUE(listOpen(month));
    EXPECT_EQ(
        test::child<RosterTableView>(roster, "rosterTable")
            ->indexWidget(
                test::child<RosterTableModel>(roster, "rosterModel")->index(row, Col::HireDate)),
        hire);

    // The arrows move through the list and Enter takes the entry: 1月 → 3月.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_FALSE(listOpen(month));
    ASSERT_TRUE(store->pendingConfirm().has_value());
    EXPECT_EQ(store->pendingConfirm()->employeeId, personId(row));
    EXPECT_EQ(store->pendingConfirm()->proposedDate, "2025-03-01");
    EXPECT_TRUE(dialog->isOpen());
}

TEST_F(RosterOnBoardTest, FirstLeaveDateIsBuiltFromYearAndMonthWithTheMouseAndKeys) {
    build({{"张三", "2025-01-01", "", false, 8000}});
    ChineseDateInput* leave = hoverDateCell(0, Col::LeaveDate);
    ASSERT_NE(leave, nullptr);
    QPointer<QComboBox> year = leave->yearSelector();
    click(centreOnBoard(year));
    ASSERT_TRUE(listOpen(year));
    // The pointer wanders off over the board; the year is taken with the keyboard.
    QTest::mouseMove(board->viewport(), QPoint(40, 700));
    settle();
    for (int i = 0; i < 36; ++i) // "年", 1990 … 2025
        key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_FALSE(store->pendingConfirm().has_value());
    ASSERT_TRUE(year);
    EXPECT_EQ(year->currentText(), QStringLiteral("2025年"));
    ASSERT_TRUE(test::child<QComboBox>(leave, "dateMonth")->isEnabled());
    EXPECT_FALSE(test::child<QComboBox>(leave, "dateDay")->isEnabled());

    QPointer<QComboBox> month = test::child<QComboBox>(leave, "dateMonth");
    click(centreOnBoard(month));
    ASSERT_TRUE(listOpen(month));
    for (int i = 0; i < 9; ++i) // "月", 1月 … 9月
        key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(store->pendingConfirm().has_value());
    EXPECT_EQ(store->pendingConfirm()->proposedDate, "2025-09-01");
    EXPECT_TRUE(dialog->isOpen());
}

TEST_F(RosterOnBoardTest, WheelOverADateSelectorScrollsTheRosterAndChangesNoDate) {
    std::vector<Person> people;
    for (int i = 0; i < 200; ++i)
        people.push_back({"员工" + std::to_string(i)});
    build(people);
    ChineseDateInput* hire = hoverDateCell(2, Col::HireDate);
    ASSERT_NE(hire, nullptr);
    const QPoint over = centreOnBoard(test::child<QComboBox>(hire, "dateMonth"));
    QScrollBar* bar = test::child<RosterTableView>(roster, "rosterTable")->verticalScrollBar();
    const int before = bar->value();

    QWheelEvent notch(QPointF(over), QPointF(board->viewport()->mapToGlobal(over)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(board->viewport(), &notch);
    settle();

    EXPECT_GT(bar->value(), before);
    EXPECT_FALSE(store->pendingConfirm().has_value());
    EXPECT_FALSE(dialog->isOpen());
    EXPECT_EQ(store->employee(personId(2))->hireDate, OptText("2025-01-01"));
}

TEST_F(RosterOnBoardTest, ADayListNearTheScreenEdgeStaysOnScreenTakesClicksAndScrolls) {
    std::vector<Person> people;
    for (int i = 0; i < 40; ++i)
        people.push_back({"员工" + std::to_string(i)});
    build(people);
    // The window reaches past the bottom of the screen, as a tall window does on 800 pixels.
    const QRect screen = board->screen()->availableGeometry();
    board->window()->move(screen.left(), screen.bottom() - board->window()->height() + 120);
    settle();
    // The last row the board shows, its day selector just above the screen's edge.
    const QRect viewportOnScreen(board->viewport()->mapToGlobal(QPoint(0, 0)),
                                 board->viewport()->size());
    int row = 0;
    for (int r = 0; r < 40; ++r)
        if (viewportOnScreen.intersected(screen).contains(
                board->viewport()->mapToGlobal(cellOnBoard(r, Col::HireDate) + QPoint(0, 12))))
            row = r;
    ASSERT_GT(row, 5);
    ChineseDateInput* hire = hoverDateCell(row, Col::HireDate);
    ASSERT_NE(hire, nullptr);
    QPointer<QComboBox> day = test::child<QComboBox>(hire, "dateDay");
    click(centreOnBoard(day));
    ASSERT_TRUE(listOpen(day));

    // A window of its own, whole on the screen (upwards, there being no room below), not an
    // item of the scene that the window's edge cuts.
    QWidget* list = day->view()->window();
    EXPECT_NE(list, day->window());
    EXPECT_EQ(list->graphicsProxyWidget(), nullptr);
    EXPECT_TRUE(screen.contains(list->frameGeometry()));
    EXPECT_LT(list->geometry().top(), day->mapToGlobal(QPoint(0, 0)).y());

    // The wheel scrolls the open list down to the last days.
    QAbstractItemView* view = day->view();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int before = bar->value();
    const QPoint inList = view->viewport()->rect().center();
    for (int i = 0; i < 6; ++i) {
        QWheelEvent notch(QPointF(inList), QPointF(view->viewport()->mapToGlobal(inList)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &notch);
    }
    settle();
    EXPECT_GT(bar->value(), before);
    EXPECT_TRUE(listOpen(day));

    // A click on the last day takes it.
    const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
    view->scrollTo(last);
    const QPoint onLast(view->viewport()->width() / 2, view->visualRect(last).center().y());
    ASSERT_TRUE(view->viewport()->rect().contains(onLast));
    // A release this soon after the opening press would be taken as the end of that press.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseMove(view->viewport(), onLast);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLast);
    settle();
    EXPECT_FALSE(listOpen(day));
    ASSERT_TRUE(store->pendingConfirm().has_value());
    EXPECT_EQ(store->pendingConfirm()->proposedDate, "2025-01-31");
}

TEST_F(RosterOnBoardTest, AHireOf2018IsChosenWithTheMouseAndStoredAs2018) {
    build({{"张三", "2025-01-01", "", false, 8000}});
    ChineseDateInput* hire = hoverDateCell(0, Col::HireDate);
    ASSERT_NE(hire, nullptr);
    EXPECT_EQ(hire->yearSelector()->itemText(0), QStringLiteral("1990年"));
    EXPECT_EQ(hire->yearSelector()->itemText(hire->yearSelector()->count() - 1),
              QStringLiteral("2026年"));
    pickWithMouse(hire->yearSelector(), QStringLiteral("2018年"));
    ASSERT_TRUE(store->pendingConfirm().has_value());
    EXPECT_EQ(store->pendingConfirm()->proposedDate, "2018-01-01");
    QTest::mouseClick(test::child<QPushButton>(dialog, "qvDialogConfirm"), Qt::LeftButton);
    settle();
    EXPECT_EQ(reloadFromDatabase().employees.at(0).hireDate, OptText("2018-01-01"));
}

TEST_F(RosterOnBoardTest, AtTheCardsDefaultSizeTheNameColumnHoldsFourCharactersAndTellsTheWhole) {
    const CardType& card = cardType(CardKind::Roster);
    build({{"郑小红"}, {"欧阳娜娜娜娜娜娜娜娜"}}, card.width, card.height);
    auto* table = test::child<RosterTableView>(roster, "rosterTable");
    auto* model = test::child<RosterTableModel>(roster, "rosterModel");
    const QFont nameFont = model->index(0, Col::Name).data(Qt::FontRole).value<QFont>();
    // The cell keeps 6 px on either side of its text.
    const int fourCharacters =
        QFontMetrics(nameFont).horizontalAdvance(QStringLiteral("郑小红明")) + 2 * 6;
    EXPECT_GE(table->columnWidth(Col::Name), fourCharacters);
    EXPECT_GE(table->visualRect(model->index(0, Col::Name)).width(), fourCharacters);
    // Every column still within the card: no scrolling sideways to reach a name.
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
    for (int row = 0; row < 2; ++row) {
        const QModelIndex name = model->index(row, Col::Name);
        EXPECT_EQ(name.data(Qt::ToolTipRole), name.data(Qt::DisplayRole)) << row;
    }
    EXPECT_EQ(model->index(1, Col::Name).data(Qt::ToolTipRole).toString(),
              QStringLiteral("欧阳娜娜娜娜娜娜娜娜"));
}

// How far apart two pictures of the same place are: the mean difference of their channels
// (0..255), at the best of the shifts of up to four pixels either way, as a picture laid a pixel
// off is not what is being judged.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    if (x.size() != y.size() || x.width() < 12 || x.height() < 12)
        return 255;
    constexpr int kShift = 4;
    double best = 255;
    for (int dy = -kShift; dy <= kShift; ++dy) {
        for (int dx = -kShift; dx <= kShift; ++dx) {
            double sum = 0;
            int count = 0;
            for (int row = kShift; row < x.height() - kShift; ++row) {
                const uchar* p = x.constScanLine(row);
                const uchar* q = y.constScanLine(row + dy);
                for (int col = kShift; col < x.width() - kShift; ++col, ++count)
                    sum += std::abs(int(p[col]) - int(q[col + dx]));
            }
            best = std::min(best, sum / count);
        }
    }
    return best;
}

TEST_F(RosterOnBoardTest, AnIdleDateCellOnAZoomedOutBoardIsDrawnAtThatZoom) {
    // The board draws its cards scaled; an idle date cell is a picture of the date field. A
    // picture made at full size and squeezed to the zoom shows the dates as blotches beside the
    // sharp names. Taken off the board as the screen gets it, the idle cell must be much closer
    // to the live field the keyboard opens in its place than such a squeezed picture is.
    struct Cells {
        QImage idle;
        QImage live;
    };
    auto grabCells = [this](double zoom) {
        std::vector<Cells> out;
        build({{"张三", "2025-03-01"}, {"李四", "2024-11-20", "2025-08-31"}}, 760, 400, zoom);
        auto* table = test::child<RosterTableView>(roster, "rosterTable");
        for (const int column : {int(Col::HireDate), int(Col::LeaveDate)}) {
            QTest::mouseMove(board->viewport(), QPoint(2, board->viewport()->height() - 2));
            settle();
            const QRect cell = table->visualRect(
                test::child<RosterTableModel>(roster, "rosterModel")->index(1, column));
            const QRect onScreen(onBoard(table->viewport(), cell.topLeft()),
                                 onBoard(table->viewport(), cell.bottomRight()));
            EXPECT_TRUE(board->viewport()->rect().contains(onScreen));
            Cells c;
            c.idle = board->viewport()->grab(onScreen).toImage();
            EXPECT_NE(table->dateEditor(1, column), nullptr);
            settle();
            c.live = board->viewport()->grab(onScreen).toImage();
            out.push_back(c);
        }
        delete board;
        board = nullptr;
        roster = nullptr;
        return out;
    };
    const std::vector<Cells> full = grabCells(1.0);
    // Summed over both date columns at two zooms: one cell's figure moves with how the text
    // happens to fall on the pixel grid.
    double drawn = 0;
    double squeezed = 0;
    for (const double zoom : {0.4, 0.7}) {
        const std::vector<Cells> zoomed = grabCells(zoom);
        ASSERT_EQ(zoomed.size(), full.size());
        for (std::size_t i = 0; i < zoomed.size(); ++i) {
            const QImage shrunk = full[i].idle.scaled(zoomed[i].idle.size(), Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation);
            drawn += meanDifference(zoomed[i].idle, zoomed[i].live);
            squeezed += meanDifference(shrunk, zoomed[i].live);
        }
    }
    EXPECT_LT(drawn, 0.8 * squeezed);
}

// Counts the focus the field is told it lost: what stops its caret and ends its visit.
class FocusOutCounter final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(RosterOnBoardTest, AChoiceInTheSalaryCardsPickerTakesTheFocusOffIt) {
    // Chosen with the keyboard (typed, Enter), with the mouse from the open list, and left with
    // Escape: each time the field hears that the focus left it and the card lets go of it.
    enum class Way { Keyboard, Mouse, Escape };
    open(entryWorkspace({{"张三"}, {"李四"}, {"王五"}}));
    for (const Way way : {Way::Keyboard, Way::Mouse, Way::Escape}) {
        SCOPED_TRACE(static_cast<int>(way));
        board = new Board;
        QWidget* salary = nullptr;
        board->setPanelFactory([&](const BoardNode& node) -> QWidget* {
            if (node.type != "salary-input")
                return nullptr;
            salary = new SalaryEntryPanel(*store, notifications);
            return salary;
        });
        BoardNode node;
        node.id = "salary";
        node.type = "salary-input";
        node.position = {0, 0};
        node.width = 900;
        node.height = 640;
        board->setBoardLayout(BoardLayout{{node}, BoardViewport{20, 20, 1}});
        show(board, QSize(980, 760));
        ASSERT_NE(salary, nullptr);
        auto* picker = test::child<EmployeeCombobox>(salary, "salaryEntryPicker");
        QLineEdit* field = picker->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        const QGraphicsProxyWidget* card = field->window()->graphicsProxyWidget();
        ASSERT_NE(card, nullptr);
        const auto before = store->selectedEmployeeId();

        click(centreOnBoard(field));
        ASSERT_EQ(field->window()->focusWidget(), field);
        ASSERT_TRUE(picker->isListOpen());
        FocusOutCounter focusOut;
        field->installEventFilter(&focusOut);
        switch (way) {
        case Way::Keyboard:
            // The shown name is selected on focus: what is typed replaces it.
            commitText(QApplication::focusWidget(), QStringLiteral("王"));
            settle();
            ASSERT_TRUE(picker->isListOpen());
            key(Qt::Key_Return);
            EXPECT_EQ(store->selectedEmployeeId(), std::optional<std::string>(personId(2)));
            break;
        case Way::Mouse: {
            QListView* list = picker->listView();
            const QRect entry = list->visualRect(list->model()->index(0, 0)); // 李四
            // A release this soon after the opening press would be taken as the end of it.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            click(onBoard(list->viewport(), entry.center()));
            EXPECT_EQ(store->selectedEmployeeId(), std::optional<std::string>(personId(1)));
            break;
        }
        case Way::Escape:
            key(Qt::Key_Escape);
            EXPECT_EQ(store->selectedEmployeeId(), before);
            break;
        }
        EXPECT_FALSE(picker->isListOpen());
        EXPECT_NE(field->window()->focusWidget(), field);
        EXPECT_FALSE(field->hasFocus());
        EXPECT_EQ(focusOut.count, 1);
        EXPECT_FALSE(card->hasFocus());
        field->removeEventFilter(&focusOut);

        // The next click on the card's background does not give the field the focus back.
        click(onBoard(salary, QPoint(salary->width() / 2, 24)));
        EXPECT_FALSE(field->hasFocus());
        EXPECT_FALSE(picker->isListOpen());
        delete board;
        board = nullptr;
    }
}

} // namespace
} // namespace qv
