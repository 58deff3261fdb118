// The all-staff withholding summary: rows in pinyin order with totals, the frozen name
// column, the difference totals that open the month-by-month dialog, and refreshing only
// what an edit changed.
#include <functional>

#include "domain/schedule_cache.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "result_panel_support.h"
#include "ui/panels/all_staff/all_staff_model.h"
#include "ui/panels/all_staff/all_staff_tax_panel.h"
#include "ui/panels/all_staff/non_wage_totals_model.h"
#include "ui/panels/all_staff/payroll_difference_dialog.h"
#include "ui/panels/link_cell_delegate.h"
#include "ui/panels/results/frozen_column_table_view.h"
#include "ui/panels/results/month_table_model.h"
#include "ui/widgets/employee_list_model.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::staffId;

class AllStaffTaxPanelTest : public test::PanelTest {
protected:
    void build(const std::vector<test::StaffMember>& staff) {
        store.hydrateFromSnapshot(test::makeWorkspace(staff));
        panel = new AllStaffTaxPanel(store, window.get());
        show(panel, QSize(760, 520));
    }
    AllStaffModel* model() const { return test::child<AllStaffModel>(panel, "allStaffModel"); }
    QString text(int row, int column) const {
        return model()->index(row, column).data().toString();
    }
    QVariant role(int row, int column, int r) const { return model()->index(row, column).data(r); }
    QStringList names() const {
        QStringList n;
        for (int r = 0; r < model()->rowCount(); ++r)
            n << text(r, AllStaffModel::NameColumn);
        return n;
    }
    FrozenColumnTableView* table() const {
        return test::child<FrozenColumnTableView>(panel, "allStaffTable");
    }
    // Presses and releases the mouse on a cell of the scrolled part of the table.
    void clickCell(int row, int column) {
        FrozenColumnTableView* table = test::child<FrozenColumnTableView>(panel, "allStaffTable");
        const QModelIndex index = model()->index(row, column);
        table->scrollTo(index);
        const QPoint centre = table->visualRect(index).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    }
    PayrollDifferenceDialog* dialog() const { return panel->differenceDialog(); }
    QLabel* dialogSummary() const {
        return test::child<QLabel>(dialog(), "differenceDialogSummary");
    }

    AllStaffTaxPanel* panel = nullptr;
};

TEST_F(AllStaffTaxPanelTest, ListsEveryoneInPinyinOrderWithTotals) {
    build({{"张三", 10000}, {"李四", 20000}, {"王五", 3000}, {"阿明", 10000, "2025-07-01"}});
    EXPECT_EQ(test::child<Panel>(panel, "allStaffFrame")->title(), u"全员预扣汇总");
    EXPECT_EQ(test::child<Panel>(panel, "allStaffFrame")->subtitle(),
              u"2025 年度 · 各员工每月本期应预扣税额（元）；右侧为工资单扣缴差异合计");
    EXPECT_EQ(names(), (QStringList{u"阿明"_s, u"李四"_s, u"王五"_s, u"张三"_s, u"合计"_s}));

    QStringList headers;
    for (int c = 0; c < AllStaffModel::ColumnCount; ++c)
        headers << model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers.first(), u"姓名");
    EXPECT_EQ(headers[1], u"1月");
    EXPECT_EQ(headers[12], u"12月");
    EXPECT_EQ(headers[13], u"全年合计");
    EXPECT_EQ(headers[14], u"扣缴差异合计");

    const int zhang = model()->rowOf(staffId(0));
    EXPECT_EQ(zhang, 3);
    EXPECT_EQ(text(zhang, AllStaffModel::FirstMonthColumn), u"150.00");
    EXPECT_EQ(text(zhang, AllStaffModel::FirstMonthColumn + 7), u"430.00");
    EXPECT_EQ(text(zhang, AllStaffModel::YearTotalColumn), u"3480.00");
    // Hired in July: nothing before.
    EXPECT_EQ(text(0, AllStaffModel::FirstMonthColumn + 5), u"0.00");
    EXPECT_NE(text(0, AllStaffModel::FirstMonthColumn + 6), u"0.00");

    // Every column total is the fen-exact sum of its rows; the grand total of the columns.
    const int total = model()->totalRow();
    EXPECT_EQ(total, 4);
    EXPECT_TRUE(role(total, 0, AllStaffModel::TotalRowRole).toBool());
    double grand = 0;
    for (int c = AllStaffModel::FirstMonthColumn; c < AllStaffModel::YearTotalColumn; ++c) {
        double column = 0;
        for (int r = 0; r < total; ++r)
            column += role(r, c, AllStaffModel::RawValueRole).toDouble();
        EXPECT_EQ(text(total, c), QString::fromStdString(formatAmount(column))) << c;
        grand += column;
    }
    EXPECT_EQ(text(total, AllStaffModel::YearTotalColumn),
              QString::fromStdString(formatAmount(grand)));
    EXPECT_EQ(role(total, AllStaffModel::YearTotalColumn, Qt::ForegroundRole).value<QColor>(),
              themeColor(ThemeColor::Primary));
    EXPECT_TRUE(role(total, 0, Qt::BackgroundRole).isValid());
    EXPECT_GT(role(zhang, AllStaffModel::YearTotalColumn, Qt::FontRole).value<QFont>().weight(),
              QFont::Normal);

    EXPECT_TRUE(test::child<QLabel>(panel, "allStaffFootnote")->isVisible());
    EXPECT_TRUE(test::child<QLabel>(panel, "allStaffFootnote")
                    ->text()
                    .startsWith(u"差异 = 工资单扣缴 − 本期应预扣。"));
    render();
}

TEST_F(AllStaffTaxPanelTest, WithoutEmployeesSaysSoAndKeepsTheFootnote) {
    build({});
    EXPECT_TRUE(test::child<QLabel>(panel, "allStaffEmpty")->isVisible());
    EXPECT_EQ(test::child<QLabel>(panel, "allStaffEmpty")->text(),
              u"暂无员工。请先在花名册中添加员工并录入工资。");
    EXPECT_FALSE(test::child<FrozenColumnTableView>(panel, "allStaffTable")->isVisible());
    EXPECT_TRUE(test::child<QLabel>(panel, "allStaffFootnote")->isVisible());
    EXPECT_EQ(model()->rowCount(), 0);
    // The two lines stand together at the top, not spread over the card.
    settle();
    EXPECT_LE(test::child<QLabel>(panel, "allStaffFootnote")->geometry().top() -
                  test::child<QLabel>(panel, "allStaffEmpty")->geometry().bottom(),
              16);
    EXPECT_LE(test::child<QLabel>(panel, "allStaffEmpty")->height(), 60);
    render();

    store.addEmployee("新人");
    EXPECT_FALSE(test::child<QLabel>(panel, "allStaffEmpty")->isVisible());
    EXPECT_TRUE(test::child<FrozenColumnTableView>(panel, "allStaffTable")->isVisible());
    EXPECT_EQ(names(), (QStringList{u"新人"_s, u"合计"_s}));
}

TEST_F(AllStaffTaxPanelTest, RosterChangesKeepTheColumnLayout) {
    build({{"张三"}, {"李四"}});
    FrozenColumnTableView* table = test::child<FrozenColumnTableView>(panel, "allStaffTable");
    std::vector<int> widths;
    for (int c = 0; c < AllStaffModel::ColumnCount; ++c)
        widths.push_back(table->columnWidth(c));

    store.addEmployee("阿明"); // new rows in a new order
    EXPECT_EQ(names().first(), u"阿明");
    for (int c = 0; c < AllStaffModel::ColumnCount; ++c)
        EXPECT_EQ(table->columnWidth(c), widths[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(table->frozenView()->columnWidth(0), widths[0]);
    for (int c = 1; c < AllStaffModel::ColumnCount; ++c)
        EXPECT_TRUE(table->frozenView()->isColumnHidden(c)) << c;
    render();
}

TEST_F(AllStaffTaxPanelTest, DifferenceTotalsAreLinksWithTheirHoverTexts) {
    build({{"张三"}, {"李四"}});
    const int zhang = model()->rowOf(staffId(0));
    const int li = model()->rowOf(staffId(1));
    const int total = model()->totalRow();
    const int diff = AllStaffModel::DiffSumColumn;

    // Nobody has a payslip yet: dashes everywhere, the links still there.
    EXPECT_EQ(text(zhang, diff), u"—");
    EXPECT_EQ(text(total, diff), u"—");
    EXPECT_EQ(role(zhang, diff, Qt::ToolTipRole).toString(), u"未录入工资单扣缴；点击可查看明细");
    EXPECT_TRUE(role(zhang, diff, kLinkCellRole).toBool());
    EXPECT_FALSE(role(total, diff, kLinkCellRole).toBool());
    EXPECT_FALSE(role(zhang, AllStaffModel::YearTotalColumn, kLinkCellRole).toBool());

    store.updateMonthPayrollTaxWithheld(staffId(0), 1, 200.0); // +50.00
    store.updateMonthPayrollTaxWithheld(staffId(0), 2, 150.0); // 0.00
    store.updateMonthPayrollTaxWithheld(staffId(1), 1, 100.0); // −50.00
    EXPECT_EQ(text(zhang, diff), u"+50.00");
    EXPECT_EQ(role(zhang, diff, Qt::ToolTipRole).toString(),
              u"多扣 50.00 "
              u"元，累计预扣法下以后月份预扣时自动抵减；已申报缴纳的税款只能通过更正申报退还（点击"
              u"查看各月）");
    EXPECT_EQ(role(zhang, diff, Qt::ForegroundRole).value<QColor>(),
              themeColor(ThemeColor::OverWithheld));
    EXPECT_EQ(text(li, diff), u"-50.00");
    EXPECT_EQ(role(li, diff, Qt::ForegroundRole).value<QColor>(), themeColor(ThemeColor::Warning));
    EXPECT_EQ(text(total, diff), u"0.00");
    EXPECT_EQ(role(total, diff, Qt::ToolTipRole).toString(), u"与本期应预扣一致");
    EXPECT_EQ(role(total, diff, Qt::ForegroundRole).value<QColor>(), themeColor(ThemeColor::Text));
    render();
}

TEST_F(AllStaffTaxPanelTest, ASelectedRowKeepsItsDifferenceColour) {
    build({{"张三"}, {"李四"}});
    store.updateMonthPayrollTaxWithheld(staffId(0), 1, 200.0); // +50.00, too much
    store.updateMonthPayrollTaxWithheld(staffId(1), 1, 100.0); // −50.00, too little
    const int diff = AllStaffModel::DiffSumColumn;
    // The ink of a cell: its darkest pixel as drawn on screen.
    auto inkOf = [&](int row) {
        FrozenColumnTableView* table = test::child<FrozenColumnTableView>(panel, "allStaffTable");
        const QModelIndex index = model()->index(row, diff);
        table->scrollTo(index);
        settle();
        const QImage shot = table->viewport()->grab().toImage();
        const QRect cell = table->visualRect(index).intersected(shot.rect());
        QColor ink = Qt::white;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (qGray(shot.pixel(x, y)) < qGray(ink.rgb()))
                    ink = shot.pixelColor(x, y);
        return ink;
    };
    struct Case {
        int row;
        ThemeColor colour;
    };
    for (const Case c : {Case{model()->rowOf(staffId(0)), ThemeColor::OverWithheld},
                         Case{model()->rowOf(staffId(1)), ThemeColor::Warning}}) {
        SCOPED_TRACE(c.row);
        clickCell(c.row, AllStaffModel::FirstMonthColumn);
        settle();
        ASSERT_TRUE(test::child<FrozenColumnTableView>(panel, "allStaffTable")
                        ->selectionModel()
                        ->isRowSelected(c.row));
        const QColor ink = inkOf(c.row);
        const QColor want = themeColor(c.colour);
        // Antialiased text on a tinted row: close to the colour, far from the plain text.
        EXPECT_LT(std::abs(ink.red() - want.red()) + std::abs(ink.blue() - want.blue()), 90)
            << ink.name().toStdString() << " instead of " << want.name().toStdString();
    }
}

TEST_F(AllStaffTaxPanelTest, ClickingARowSelectsThatEmployeeEverywhere) {
    build({{"张三"}, {"李四"}, {"王五"}});
    store.selectEmployee(staffId(0));
    settle();
    const int li = model()->rowOf(staffId(1));
    const int wang = model()->rowOf(staffId(2));
    // A month cell of the scrolled part, then a name in the frozen column.
    clickCell(li, AllStaffModel::FirstMonthColumn + 3);
    settle();
    EXPECT_EQ(store.selectedEmployeeId(), std::optional<std::string>(staffId(1)));
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(li));

    QTableView* frozen = table()->frozenView();
    const QPoint name = frozen->visualRect(model()->index(wang, 0)).center();
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, name);
    settle();
    EXPECT_EQ(store.selectedEmployeeId(), std::optional<std::string>(staffId(2)));

    // The totals row is nobody; a choice made elsewhere moves the highlight here.
    clickCell(model()->totalRow(), AllStaffModel::FirstMonthColumn);
    settle();
    EXPECT_EQ(store.selectedEmployeeId(), std::optional<std::string>(staffId(2)));
    store.selectEmployee(staffId(0));
    settle();
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(model()->rowOf(staffId(0))));
}

TEST_F(AllStaffTaxPanelTest, TheNameColumnStaysWhileTheMonthsScroll) {
    std::vector<test::StaffMember> staff;
    for (int i = 0; i < 60; ++i)
        staff.push_back({"员工" + std::to_string(100 + i), 8000.0 + i * 100});
    build(staff);
    FrozenColumnTableView* table = test::child<FrozenColumnTableView>(panel, "allStaffTable");
    QTableView* frozen = table->frozenView();
    EXPECT_EQ(frozen->model(), table->model());
    EXPECT_EQ(frozen->selectionModel(), table->selectionModel());
    for (int c = 1; c < AllStaffModel::ColumnCount; ++c)
        EXPECT_TRUE(frozen->isColumnHidden(c)) << c;
    EXPECT_EQ(frozen->columnWidth(0), table->columnWidth(0));

    const QRect before = frozen->geometry();
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    settle();
    EXPECT_GT(table->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(frozen->geometry(), before);
    EXPECT_EQ(frozen->verticalScrollBar()->value(), table->verticalScrollBar()->value());
    // The last row (the totals) is what both views show at the bottom.
    const int last = model()->totalRow();
    EXPECT_EQ(frozen->rowAt(frozen->viewport()->height() - 2), last);
    EXPECT_EQ(table->rowAt(table->viewport()->height() - 2), last);

    // Selecting a row in the frozen column selects it in the table too.
    table->selectionModel()->select(model()->index(5, 0), QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(5, {}));
    render();
}

TEST_F(AllStaffTaxPanelTest, ClickingADifferenceOpensTheDialogWhichFollowsTheData) {
    build({{"张三"}, {"李四"}});
    const int li = model()->rowOf(staffId(1));
    clickCell(li, AllStaffModel::DiffSumColumn);
    ASSERT_NE(dialog(), nullptr);
    test::checkModels(dialog());
    EXPECT_TRUE(dialog()->isOpen());
    EXPECT_EQ(dialog()->employeeId(), staffId(1));
    EXPECT_EQ(dialog()->title(), u"李四 · 工资单扣缴差异（2025）");
    EXPECT_EQ(dialog()->parentWidget(), window.get());
    EXPECT_TRUE(dialog()->isClosable());
    EXPECT_EQ(test::child<QToolButton>(dialog(), "qvCloseButton")->accessibleName(), u"关闭");
    MonthTableModel* months = dialog()->model();
    EXPECT_EQ(months->rowCount(), 12);
    EXPECT_EQ(months->index(0, 0).data().toString(), u"1月");
    EXPECT_EQ(months->index(0, 1).data().toString(), u"150.00");
    EXPECT_EQ(months->index(0, 2).data().toString(), u"—");
    EXPECT_EQ(months->index(0, 3).data().toString(), u"—");
    EXPECT_EQ(dialogSummary()->text(), u"尚未录入任何月份的工资单扣缴。请在「个人月工资」中填写。");
    render();

    // Edits show while it is open.
    store.updateMonthPayrollTaxWithheld(staffId(1), 8, 400.0);
    EXPECT_EQ(months->index(7, 2).data().toString(), u"400.00");
    EXPECT_EQ(months->index(7, 3).data().toString(), u"-30.00");
    EXPECT_EQ(dialogSummary()->text(), u"合计差异：-30.00 · 少扣 30.00 元，建议在未来工资单扣回");
    store.updateMonthPayrollTaxWithheld(staffId(1), 9, 530.0);
    EXPECT_EQ(dialogSummary()->text(), u"合计差异：0.00 · 与本期应预扣一致");

    // A click inside the dialog keeps it; one on the backdrop closes it.
    QTest::mouseClick(test::child<QFrame>(dialog(), "qvDialogPanel"), Qt::LeftButton, {},
                      QPoint(30, 30));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isOpen());
    QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(test::waitUntil([this] { return dialog() == nullptr; }));
}

TEST_F(AllStaffTaxPanelTest, TheDialogClosesByItselfWhenItsEmployeeIsRemoved) {
    build({{"张三"}, {"李四"}});
    panel->openDifferenceDialog(staffId(0));
    ASSERT_NE(dialog(), nullptr);
    QSignalSpy closed(dialog(), &ModalDialog::closed);

    store.removeEmployee(staffId(1)); // someone else: stays
    EXPECT_TRUE(dialog()->isOpen());
    store.removeEmployee(staffId(0));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(test::waitUntil([this] { return dialog() == nullptr; }));
    EXPECT_FALSE(test::child<FrozenColumnTableView>(panel, "allStaffTable")->isVisible());
}

TEST_F(AllStaffTaxPanelTest, TheCloseButtonAndTheKeyboardOpenAndCloseIt) {
    build({{"张三"}});
    FrozenColumnTableView* table = test::child<FrozenColumnTableView>(panel, "allStaffTable");
    table->setFocus();
    table->setCurrentIndex(model()->index(0, AllStaffModel::DiffSumColumn));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_NE(dialog(), nullptr);
    QTest::mouseClick(test::child<QToolButton>(dialog(), "qvCloseButton"), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([this] { return dialog() == nullptr; }));

    table->setFocus();
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_NE(dialog(), nullptr);
    dialog()->close();
    EXPECT_TRUE(test::waitUntil([this] { return dialog() == nullptr; }));

    // Other cells are no links.
    table->setCurrentIndex(model()->index(0, AllStaffModel::YearTotalColumn));
    QTest::keyClick(table, Qt::Key_Return);
    clickCell(model()->totalRow(), AllStaffModel::DiffSumColumn);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(AllStaffTaxPanelTest, AnEditRecomputesOnlyTheEditedEmployeesRow) {
    std::vector<test::StaffMember> staff;
    for (int i = 0; i < 200; ++i)
        staff.push_back({"员工" + std::to_string(1000 + i), 9000.0 + i});
    build(staff);
    EXPECT_EQ(model()->lastRecomputedRows(), 200);
    // The store's schedule cache counts its computations per employee.
    std::vector<int> before;
    for (int i = 0; i < 200; ++i)
        before.push_back(store.scheduleCache().getInvokeCount(staffId(i)));

    QSignalSpy resets(model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(model(), &QAbstractItemModel::dataChanged);
    store.updateMonthSalary(staffId(42), 6, 30000.0);

    EXPECT_EQ(model()->lastRecomputedRows(), 1);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 2); // the row and the totals
    const int row = model()->rowOf(staffId(42));
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), row);
    EXPECT_EQ(changes[0][1].value<QModelIndex>().row(), row);
    EXPECT_EQ(changes[1][0].value<QModelIndex>().row(), model()->totalRow());
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(store.scheduleCache().getInvokeCount(staffId(i)), before[i] + (i == 42 ? 1 : 0))
            << i;
    EXPECT_EQ(text(row, AllStaffModel::FirstMonthColumn + 5),
              QString::fromStdString(formatAmount(model()->employeeRow(row).monthly[5])));

    // A selection change or a payslip-only edit computes no schedule.
    changes.clear();
    store.selectEmployee(staffId(7));
    EXPECT_EQ(changes.count(), 0);
    store.updateMonthPayrollTaxWithheld(staffId(7), 1, 10.0);
    EXPECT_EQ(model()->lastRecomputedRows(), 1);
    EXPECT_EQ(store.scheduleCache().getInvokeCount(staffId(7)), before[7]);
}

// The rows and totals are kept up to date edit by edit (the totals take out a row's old
// figures and add its new ones). After every kind of change they must equal what a model
// built from scratch over the same store shows.
TEST_F(AllStaffTaxPanelTest, RowsAndTotalsFollowEveryChangeAsAFreshModelShowsThem) {
    std::vector<test::StaffMember> staff;
    for (int i = 0; i < 150; ++i)
        staff.push_back({"员工" + std::to_string(1000 + i), 6000.0 + 97.0 * i});
    build(staff);
    const auto sameAsFresh = [&](const char* step) {
        SCOPED_TRACE(step);
        AllStaffModel fresh(store);
        fresh.refresh();
        ASSERT_EQ(model()->rowCount(), fresh.rowCount());
        for (int r = 0; r < fresh.rowCount(); ++r)
            for (int c = 0; c < AllStaffModel::ColumnCount; ++c)
                ASSERT_EQ(model()->index(r, c).data(), fresh.index(r, c).data())
                    << "row " << r << " column " << c;
        EXPECT_EQ(model()->colTotals(), fresh.colTotals());
        EXPECT_EQ(model()->grandTotal(), fresh.grandTotal());
        EXPECT_EQ(model()->totalDifference(), fresh.totalDifference());
        EXPECT_EQ(model()->settlementTotal(), fresh.settlementTotal());
    };
    const struct {
        const char* step;
        std::function<void()> change;
    } steps[] = {
        {"salary", [&] { store.updateMonthSalary(staffId(3), 2, 41000.0); }},
        {"two employees in far apart chunks",
         [&] {
             store.updateMonthSalary(staffId(0), 11, 52000.0);
             store.updateMonthSalary(staffId(149), 1, 23000.0);
         }},
        {"payslip tax (the difference column)",
         [&] { store.updateMonthPayrollTaxWithheld(staffId(70), 1, 55.5); }},
        {"undo", [&] { store.undo(); }},
        {"redo", [&] { store.redo(); }},
        {"copy to the following months", [&] { store.copyMonthToFollowing(staffId(3), 2); }},
        {"first-time flag", [&] { store.setIsFirstTime(staffId(90), true); }},
        {"bonus (the settlement column)", [&] { store.setBonus(staffId(120), 45000.0); }},
        {"add", [&] { store.addEmployee("阿新"); }},
        {"remove", [&] { store.removeEmployee(staffId(5)); }},
        {"undo the removal", [&] { store.undo(); }},
    };
    for (const auto& s : steps) {
        s.change();
        sameAsFresh(s.step);
    }
}

// A workspace installed with its name order and schedules made where it was read shows
// exactly what a store that orders and computes everything itself shows: every all-staff
// cell in the same row, and the pickers' lists in the same order.
TEST_F(AllStaffTaxPanelTest, ARosterOrderedWhereItWasReadShowsWhatTheModelComputesItself) {
    std::vector<test::StaffMember> staff = {
        {"张三", 9000},
        {"李四", 12000, "2020-03-01", "2025-06-30"}, // left in the year
        {"张三", 15000},                             // the same name again
        {"alice", 8000},
        {"Alice", 8000},
        {"", 5000},
        {"王 五", 7000},
        {"阿亮", 30000, "2025-04-10"},             // hired in the year
        {"Zoë", 6000, "2019-01-01", "2024-12-31"}, // left before the year
        {"𠀀", 4000},
    };
    for (int i = 0; i < 3000; ++i) // many names shared, so ties are everywhere
        staff.push_back({"员工" + std::to_string(i % 37), 5000.0 + 11.0 * i});
    const auto cells = [](const AllStaffModel& model) {
        std::vector<QVariant> out;
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < AllStaffModel::ColumnCount; ++c)
                for (const int role : {int(Qt::DisplayRole), int(AllStaffModel::EmployeeIdRole),
                                       int(AllStaffModel::RawValueRole)})
                    out.push_back(model.index(r, c).data(role));
        return out;
    };
    const auto pickerList = [](const AppStore& from, bool takeOrder) {
        QList<EmployeeItem> items;
        for (const auto& entry : from.employees())
            items.push_back({toQString(entry.key), toQString(entry.value->name)});
        EmployeeListModel list;
        list.setEmployees(items, takeOrder ? from.nameOrderFor(from.employees()) : nullptr);
        QStringList ids;
        for (int i = 0; i < list.matchCount(); ++i)
            ids << list.matchAt(i)->id + u'|' + list.matchAt(i)->name;
        return ids;
    };
    for (const int year : {2025, 2026}) {
        SCOPED_TRACE(year);
        WorkspaceSnapshot snapshot = test::makeWorkspace(staff, year);
        snapshot.monthlyRecords.erase(staffId(1)); // no months stored
        snapshot.monthlyRecords.erase(staffId(2000));
        for (int m : {0, 1, 7}) // months never entered
            snapshot.monthlyRecords[staffId(4)][static_cast<std::size_t>(m)] = MonthlyRecord{};
        AppStore given(settings);
        AppStore own(settings);
        given.hydrateFromSnapshot(snapshot, precomputeSchedules(snapshot),
                                  rosterNameOrder(snapshot.employees));
        own.hydrateFromSnapshot(snapshot);
        ASSERT_NE(given.nameOrderFor(given.employees()), nullptr);
        EXPECT_EQ(own.nameOrderFor(own.employees()), nullptr);

        AllStaffModel adopted(given);
        AllStaffModel computed(own);
        adopted.refresh();
        computed.refresh();
        ASSERT_EQ(adopted.rowCount(), static_cast<int>(staff.size()) + 1);
        EXPECT_EQ(cells(adopted), cells(computed));
        EXPECT_EQ(adopted.colTotals(), computed.colTotals());
        EXPECT_EQ(adopted.settlementTotal(), computed.settlementTotal());
        EXPECT_EQ(pickerList(given, true), pickerList(own, false));

        // Another roster is not the one the order was made for: ordered anew, as a model
        // that never saw the given order orders it.
        given.addEmployee("阿新");
        EXPECT_EQ(given.nameOrderFor(given.employees()), nullptr);
        adopted.refresh();
        AllStaffModel fresh(given);
        fresh.refresh();
        EXPECT_EQ(cells(adopted), cells(fresh));
    }

    // An id given twice leaves the store fewer employees than the order has places.
    WorkspaceSnapshot twice = test::makeWorkspace({{"乙"}, {"甲"}});
    twice.employees.push_back(twice.employees.front());
    AppStore store2(settings);
    store2.hydrateFromSnapshot(twice, {}, rosterNameOrder(twice.employees));
    EXPECT_EQ(store2.nameOrderFor(store2.employees()), nullptr);
}

TEST_F(AllStaffTaxPanelTest, SettlementColumnWithItsTotalFollowsOnlyTheEditedRow) {
    build({{"张三", 10000}, {"阿明", 10000, "2025-07-01"}, {"王五", 4000}});
    store.setBonus(staffId(2), 20000.0);
    const int col = AllStaffModel::SettlementColumn;
    EXPECT_EQ(model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString(),
              u"预计汇算退补");

    const int zhang = model()->rowOf(staffId(0));
    const int aming = model()->rowOf(staffId(1));
    const int wang = model()->rowOf(staffId(2));
    const int total = model()->totalRow();
    const struct {
        const char* name;
        int row;
        QString text;
        double raw;
    } rows[] = {
        // withheld (10000 − 5000) × 12 × 10% − 2520 = 3480, the same as due
        {"steady full year", zhang, u"0.00"_s, 0},
        // withheld (60000 − 6 × 5000) × 3% = 900, nothing due on the year's 60000
        {"July hire", aming, u"应退 900.00"_s, 900},
        // merged (48000 + 20000 − 60000) × 3% = 240, withheld so with December's wages
        {"bonus better merged", wang, u"0.00"_s, 0},
        {"unit total", total, u"应退 900.00"_s, 900},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(text(r.row, col), r.text);
        EXPECT_EQ(role(r.row, col, AllStaffModel::RawValueRole).toDouble(), r.raw);
    }
    EXPECT_TRUE(role(aming, col, Qt::ToolTipRole)
                    .toString()
                    .startsWith(u"预计汇算应退 900.00 元\n已预扣预缴 900.00 元："));
    EXPECT_EQ(role(aming, col, Qt::ForegroundRole).value<QColor>(),
              themeColor(ThemeColor::OverWithheld));
    EXPECT_EQ(role(zhang, col, Qt::ForegroundRole).value<QColor>(), themeColor(ThemeColor::Text));

    // A bonus moves no schedule, yet it moves the settlement: that row and the total alone.
    QSignalSpy changes(model(), &QAbstractItemModel::dataChanged);
    store.setBonus(staffId(2), 0.0);
    EXPECT_EQ(model()->lastRecomputedRows(), 1);
    EXPECT_EQ(text(wang, col), u"0.00");
    EXPECT_EQ(text(total, col), u"应退 900.00");
    EXPECT_EQ(model()->settlementTotal(), toFen(900));
    for (const QList<QVariant>& change : changes) {
        const int row = change.at(0).value<QModelIndex>().row();
        EXPECT_TRUE(row == wang || row == total) << row;
    }
    // Nor does the payslip: 张三's payslips show no tax, 3480 is due.
    for (int m = 1; m <= 12; ++m)
        store.updateMonthPayrollTaxWithheld(staffId(0), m, 0.0);
    EXPECT_EQ(text(zhang, col), u"应补 3480.00");
    EXPECT_EQ(text(total, col), u"应补 2580.00");
    EXPECT_EQ(model()->settlementTotal(), toFen(-2580));
    // On a comprehensive income of 120000 the payment is spared: no warning colour.
    EXPECT_EQ(role(zhang, col, Qt::ForegroundRole).value<QColor>(), themeColor(ThemeColor::Text));
    EXPECT_TRUE(role(zhang, col, Qt::ToolTipRole)
                    .toString()
                    .endsWith(u"汇算需补税但综合所得收入全年不超过12万元，依规无需办理汇算。"));
    render();
}

// The month's withholding on payments to payees stands under the wage total, by item, with
// every item's total, in the table's own columns.
TEST_F(AllStaffTaxPanelTest, PaymentsToPayeesAddTheirRowsUnderTheTotal) {
    build({{"张三", 10000}});
    auto* nonWage = test::child<FrozenColumnTableView>(panel, "allStaffNonWageTable");
    auto* totals = test::child<NonWageTotalsModel>(panel, "allStaffNonWageModel");
    EXPECT_FALSE(nonWage->isVisible());

    const PayeeEditOutcome payee = store.addPayee(Payee{.name = "李老师"});
    ASSERT_TRUE(payee) << payee.fault;
    PayeePayment labour{.payeeId = payee.id, .date = "2025-03-05", .income = 300000};
    ASSERT_TRUE(store.addPayment(labour));
    PayeePayment article{.payeeId = payee.id,
                         .date = "2025-03-08",
                         .category = NonWageCategory::Authorship,
                         .income = 400000};
    ASSERT_TRUE(store.addPayment(article));
    settle();
    ASSERT_TRUE(nonWage->isVisible());
    EXPECT_TRUE(test::child<QLabel>(panel, "allStaffNonWageCaption")->isVisible());
    ASSERT_EQ(totals->rowCount(), 3);
    const auto cell = [totals](int row, int column) {
        return totals->index(row, column).data().toString();
    };
    const int march = AllStaffModel::FirstMonthColumn + 2;
    EXPECT_EQ(cell(0, AllStaffModel::NameColumn), u"劳务报酬");
    EXPECT_EQ(cell(1, AllStaffModel::NameColumn), u"稿酬");
    EXPECT_EQ(cell(2, AllStaffModel::NameColumn), u"全部所得合计");
    EXPECT_EQ(cell(0, AllStaffModel::FirstMonthColumn), QString()); // nothing paid in January
    EXPECT_EQ(cell(0, march), u"440.00");
    EXPECT_EQ(cell(1, march), u"448.00");
    EXPECT_EQ(totals->index(0, march).data(Qt::ToolTipRole).toString(),
              u"3 月 1 笔，收入 3,000.00 元，预扣 440.00 元");
    // The wage total of March (150.00) with both items.
    EXPECT_EQ(text(model()->totalRow(), march), u"150.00");
    EXPECT_EQ(cell(2, march), u"1038.00");
    EXPECT_EQ(cell(2, AllStaffModel::FirstMonthColumn), u"150.00");
    EXPECT_EQ(cell(2, AllStaffModel::YearTotalColumn),
              QString::fromStdString(formatAmount(model()->grandTotal() + 888)));
    // Each month under its own wage figure, also when the months scroll sideways.
    for (int c = 0; c < AllStaffModel::ColumnCount; ++c)
        EXPECT_EQ(nonWage->columnWidth(c), table()->columnWidth(c)) << c;
    table()->horizontalScrollBar()->setValue(table()->horizontalScrollBar()->maximum());
    EXPECT_EQ(nonWage->horizontalScrollBar()->value(), table()->horizontalScrollBar()->value());

    EXPECT_FALSE(nonWage->horizontalHeader()->isVisible()); // the wage table's header names them
    // Without employees the rows name their months themselves.
    store.removeEmployee(staffId(0));
    settle();
    EXPECT_FALSE(table()->isVisible());
    ASSERT_TRUE(nonWage->isVisible());
    EXPECT_TRUE(nonWage->horizontalHeader()->isVisible());
    EXPECT_EQ(totals->headerData(march, Qt::Horizontal, Qt::DisplayRole).toString(), u"3月");
    EXPECT_EQ(cell(2, march), u"888.00");
    store.undo();
    settle();

    // Undone, the rows go with the payments.
    store.undo();
    store.undo();
    settle();
    EXPECT_FALSE(nonWage->isVisible());
}

} // namespace
} // namespace qv
