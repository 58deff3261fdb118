#include <QBoxLayout>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ui/widgets/employee_combobox.h"
#include "widget_test_support.h"

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(EmployeeNameMatches, TrimsFoldsCaseAndIgnoresSpacesAsALastResort) {
    struct Case {
        const char16_t* name;
        const char16_t* query;
        bool matches;
    } cases[] = {
        {u"李四", u"李", true},     {u"李四", u"李 四", true}, // a space between the two characters
        {u"李四", u"  四 ", true},  {u"欧阳 娜娜", u"欧阳娜", true}, // a space inside the name
        {u"alice", u"ALICE", true}, {u"Bob Smith", u"bob s", true},  {u"李四", u"张", false},
        {u"王五", u"五王", false},  {u"李四", u"   ", true}, // blank: everybody
        {u"李四", u"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            employeeNameMatches(QString::fromUtf16(c.name), QString::fromUtf16(c.query), u"王五"_s),
            c.matches)
            << QString::fromUtf16(c.name).toStdString() << " / "
            << QString::fromUtf16(c.query).toStdString();
    // Exactly the selected name, as the field shows it before typing: everybody.
    EXPECT_TRUE(employeeNameMatches(u"李四"_s, u"王五"_s, u"王五"_s));
}

class EmployeeComboboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = test::makeActiveWindow(QSize(900, 640));
        auto* layout = new QVBoxLayout(window.get());
        picker = new EmployeeCombobox(window.get());
        test::checkModels(picker);
        other = new QLineEdit(window.get());
        plain = new QLabel(u"下面的内容"_s, window.get());
        plain->setMinimumHeight(300);
        layout->addWidget(picker);
        layout->addWidget(other);
        layout->addWidget(plain, 1);
        picker->setEmployees({{u"e-zhang"_s, u"张三"_s},
                              {u"e-li"_s, u"李四"_s},
                              {u"e-wang"_s, u"王五"_s},
                              {u"e-zhao"_s, u"赵六"_s}});
        picker->setSelectedEmployeeId(u"e-li"_s);
        QObject::connect(picker, &EmployeeCombobox::employeeChosen,
                         [this](const QString& id) { chosen << id; });
        test::settle();
        edit = test::child<QLineEdit>(picker, "qvPickerEdit");
    }
    // The window goes first: its teardown still delivers focus changes to our slots.
    void TearDown() override { window.reset(); }

    QStringList shownNames() const {
        QStringList out;
        QAbstractItemModel* m = picker->listView()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }

    void focusField() {
        edit->setFocus(Qt::TabFocusReason);
        test::settle();
        ASSERT_TRUE(edit->hasFocus());
    }

    std::unique_ptr<QWidget> window;
    EmployeeCombobox* picker = nullptr;
    QLineEdit* edit = nullptr;
    QLineEdit* other = nullptr;
    QLabel* plain = nullptr;
    QStringList chosen;
};

TEST_F(EmployeeComboboxTest, FocusingListsEverybodyInPinyinOrderAndSelectsTheName) {
    EXPECT_EQ(edit->text(), u"李四");
    EXPECT_FALSE(picker->isListOpen());
    focusField();
    EXPECT_TRUE(picker->isListOpen());
    EXPECT_TRUE(picker->listView()->isVisible());
    EXPECT_EQ(shownNames(), (QStringList{u"李四"_s, u"王五"_s, u"张三"_s, u"赵六"_s}));
    EXPECT_EQ(edit->selectedText(), u"李四");
    EXPECT_EQ(picker->activeRow(), 0);

    // The list sits 4 pixels under the field, as wide as it, and no taller than 224.
    const QWidget* popup = picker->listView()->parentWidget();
    const QPoint fieldBottom = edit->mapTo(window.get(), QPoint(0, edit->height()));
    EXPECT_EQ(popup->geometry().topLeft(), fieldBottom + QPoint(0, 4));
    EXPECT_EQ(popup->width(), edit->width());
    EXPECT_LE(popup->height(), 224);
    EXPECT_GE(edit->width(), 192);
    EXPECT_LE(edit->width(), 288);
}

TEST_F(EmployeeComboboxTest, TypingFiltersAndEscapeRestoresTheSelectedName) {
    focusField();
    edit->selectAll();
    test::commitText(edit, u"张"_s);
    EXPECT_EQ(shownNames(), QStringList{u"张三"_s});
    EXPECT_EQ(picker->activeRow(), 0);

    test::commitText(edit, u"x"_s);
    EXPECT_EQ(shownNames(), QStringList{u"无匹配员工"_s});
    // Nothing to choose: Enter leaves everything as it is.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(picker->isListOpen());
    EXPECT_TRUE(chosen.isEmpty());

    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(picker->isListOpen());
    EXPECT_EQ(edit->text(), u"李四");
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(picker->selectedEmployeeId(), u"e-li");
}

TEST_F(EmployeeComboboxTest, EnterChoosesTheActiveEntry) {
    focusField();
    edit->selectAll();
    test::commitText(edit, u"王"_s);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(chosen, QStringList{u"e-wang"_s});
    EXPECT_EQ(edit->text(), u"王五");
    EXPECT_FALSE(picker->isListOpen());
    EXPECT_FALSE(edit->hasFocus());

    // The owner takes the choice; the field keeps following the selection.
    picker->setSelectedEmployeeId(u"e-wang"_s);
    picker->setSelectedEmployeeId(u"e-zhao"_s); // chosen elsewhere, say in the roster
    EXPECT_EQ(edit->text(), u"赵六");
}

TEST_F(EmployeeComboboxTest, ArrowKeysMoveTheActiveEntryAndStopAtTheEnds) {
    focusField();
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(picker->activeRow(), 0);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(picker->activeRow(), 3);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(picker->activeRow(), 2);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{u"e-zhang"_s});

    // The focus coming straight back after a closing does not reopen the list...
    edit->setFocus();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_FALSE(picker->isListOpen());
    // ...but ArrowDown in the field does, once those events are over.
    test::settle();
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_TRUE(picker->isListOpen());
    EXPECT_EQ(picker->activeRow(), 0);
}

TEST_F(EmployeeComboboxTest, MousePressOnAnEntryChoosesItWithoutTheFieldLosingFocusFirst) {
    focusField();
    QListView* list = picker->listView();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseMove(list->viewport(), second.center());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(chosen, QStringList{u"e-wang"_s});
    EXPECT_FALSE(picker->isListOpen());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second.center());
}

TEST_F(EmployeeComboboxTest, PressOutsideClosesAndRestores) {
    focusField();
    edit->selectAll();
    test::commitText(edit, u"赵"_s);
    QTest::mouseClick(plain, Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(picker->isListOpen());
    EXPECT_EQ(edit->text(), u"李四");
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(EmployeeComboboxTest, TabbingAwayClosesShortlyAfterUnlessTheFocusComesBack) {
    focusField();
    test::commitText(edit, u"王"_s);
    other->setFocus(Qt::TabFocusReason);
    edit->setFocus(Qt::TabFocusReason); // back inside within the 120 ms
    QTest::qWait(200);
    EXPECT_TRUE(picker->isListOpen());

    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(picker->isListOpen());
    EXPECT_TRUE(test::waitUntil([this] { return !picker->isListOpen(); }, 1000));
    EXPECT_EQ(edit->text(), u"李四");
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(EmployeeComboboxTest, ToggleOpensAndClosesWithoutTakingTheFocus) {
    QToolButton* toggle = test::child<QToolButton>(picker, "qvPickerToggle");
    EXPECT_EQ(toggle->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(toggle->accessibleName(), u"打开员工列表");
    other->setFocus();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(picker->isListOpen());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(toggle->accessibleName(), u"收起员工列表");

    test::commitText(edit, u"张"_s);
    test::settle();
    QTest::mouseClick(toggle, Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(picker->isListOpen());
    EXPECT_EQ(edit->text(), u"李四");
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(toggle->accessibleName(), u"打开员工列表");
}

TEST_F(EmployeeComboboxTest, WithoutEmployeesNothingOpens) {
    picker->setEmployees({});
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(test::child<QToolButton>(picker, "qvPickerToggle")->isEnabled());
    EXPECT_EQ(edit->placeholderText(), u"暂无员工");
    QTest::mouseClick(test::child<QToolButton>(picker, "qvPickerToggle"), Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_FALSE(picker->isListOpen());

    picker->setEmployees({{u"e-1"_s, u"钱七"_s}});
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(edit->placeholderText(), u"输入姓名搜索或点选…");
    EXPECT_EQ(picker->label(), u"选择员工");
}

TEST_F(EmployeeComboboxTest, AListOfTwoThousandNamesFiltersThroughTheModel) {
    QList<EmployeeItem> many;
    for (int i = 0; i < 2000; ++i)
        many.append(
            {QStringLiteral("e-%1").arg(i), QStringLiteral("员工%1").arg(i, 4, 10, QChar(u'0'))});
    picker->setEmployees(many);
    picker->setSelectedEmployeeId(u"e-5"_s);
    focusField();
    EXPECT_EQ(picker->listView()->model()->rowCount(), 2000);
    EXPECT_EQ(picker->listView()->parentWidget()->height(), 224);
    edit->selectAll();
    test::commitText(edit, u"员工19"_s);
    EXPECT_EQ(picker->listView()->model()->rowCount(), 100);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{u"e-1901"_s});
}

} // namespace
} // namespace qv

namespace qv {
namespace {

using namespace Qt::Literals::StringLiterals;

// On the board a panel lives in a proxy item of a graphics view; the list must open inside
// the card, follow the field, and close on a press on the empty board around it.
TEST(EmployeeComboboxOnTheBoard, OpensInsideTheCardAndClosesOnAPressBesideIt) {
    auto window = test::makeActiveWindow(QSize(900, 640));
    auto* layout = new QVBoxLayout(window.get());
    auto* scene = new QGraphicsScene(window.get());
    scene->setSceneRect(0, 0, 2000, 2000);
    auto* view = new QGraphicsView(scene, window.get());
    layout->addWidget(view);
    auto* card = new QWidget;
    card->resize(400, 360);
    auto* cardLayout = new QVBoxLayout(card);
    auto* picker = new EmployeeCombobox;
    test::checkModels(picker);
    picker->setEmployees({{u"a"_s, u"张三"_s}, {u"b"_s, u"李四"_s}});
    picker->setSelectedEmployeeId(u"a"_s);
    cardLayout->addWidget(picker);
    cardLayout->addStretch();
    QGraphicsProxyWidget* proxy = scene->addWidget(card);
    proxy->setPos(40, 40);
    test::settle();

    // Click into the field through the view, as the user would.
    QLineEdit* edit = test::child<QLineEdit>(picker, "qvPickerEdit");
    const QPointF inScene = proxy->mapToScene(edit->mapTo(card, edit->rect().center()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(inScene));
    test::settle();
    ASSERT_TRUE(picker->isListOpen());
    QWidget* popup = picker->listView()->parentWidget();
    EXPECT_EQ(popup->parentWidget(), card);
    EXPECT_TRUE(popup->isVisible());

    // A press on the empty board beside the card closes the list and restores the name.
    edit->selectAll();
    test::commitText(edit, u"李"_s);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(900, 900)));
    test::settle();
    EXPECT_FALSE(picker->isListOpen());
    EXPECT_EQ(edit->text(), u"张三");
}

} // namespace
} // namespace qv
