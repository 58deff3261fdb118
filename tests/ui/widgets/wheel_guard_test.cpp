// One wheel notch over a closed drop-down must scroll what lies under it and change nothing:
// clerks scroll over forms full of selectors all day.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "ui/widgets/chinese_date_input.h"
#include "ui/widgets/wheel_guard.h"
#include "widget_test_support.h"

namespace qv {
namespace {

// One notch down, sent the way a board card's proxy sends it on.
bool wheelOver(QWidget* target, int angle = -120) {
    const QPointF at = QPointF(target->rect().center());
    QWheelEvent event(at, QPointF(target->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    return QApplication::sendEvent(target, &event) && event.isAccepted();
}

// A form taller than its scroll area, with the program's date field and a plain combo box
// of the kind the header uses, both guarded.
class WheelGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = test::makeActiveWindow(QSize(420, 240));
        auto* layout = new QVBoxLayout(window.get());
        scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
        auto* form = new QWidget;
        form->setMinimumHeight(1200);
        auto* column = new QVBoxLayout(form);
        date = new ChineseDateInput(form);
        date->setHintYear(2025);
        date->setValue(QStringLiteral("2025-06-15"));
        column->addWidget(date);
        plain = new QComboBox(form);
        plain->addItems(
            {QStringLiteral("甲单位"), QStringLiteral("乙单位"), QStringLiteral("丙单位")});
        ignoreWheelWhenClosed(plain);
        ignoreWheelWhenClosed(plain); // a second call changes nothing
        column->addWidget(plain);
        column->addStretch(1);
        scroll->setWidget(form);
        window->show();
        test::activate(window.get());
        QObject::connect(date, &ChineseDateInput::valueEdited,
                         [this](const QString& v) { reports << v; });
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<QWidget> window;
    QScrollArea* scroll = nullptr;
    ChineseDateInput* date = nullptr;
    QComboBox* plain = nullptr;
    QStringList reports;
};

TEST_F(WheelGuardTest, ClosedDropDownsPassTheWheelToTheFormAndKeepTheirValue) {
    const std::vector<QComboBox*> combos = {date->yearSelector(),
                                            test::child<QComboBox>(date, "dateMonth"),
                                            test::child<QComboBox>(date, "dateDay"), plain};
    for (QComboBox* combo : combos) {
        SCOPED_TRACE(combo->currentText().toStdString());
        scroll->verticalScrollBar()->setValue(0);
        const int before = combo->currentIndex();
        QWidget* focusBefore = QApplication::focusWidget();
        wheelOver(combo);
        EXPECT_EQ(combo->currentIndex(), before);
        EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the form did not scroll";
        // Scrolling past a selector does not take the focus from the field being typed in.
        EXPECT_EQ(QApplication::focusWidget(), focusBefore);
        EXPECT_NE(combo->focusPolicy(), Qt::WheelFocus);
    }
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(plain->currentText(), QStringLiteral("甲单位"));
}

TEST_F(WheelGuardTest, AnOpenListStillScrollsWithTheWheel) {
    for (int i = 0; i < 200; ++i)
        plain->addItem(QStringLiteral("单位 %1").arg(i));
    plain->showPopup();
    ASSERT_TRUE(test::waitUntil([&] { return plain->view()->isVisible(); }));
    QScrollBar* bar = plain->view()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    wheelOver(plain->view()->viewport());
    EXPECT_GT(bar->value(), 0);
    plain->hidePopup();
    EXPECT_EQ(plain->currentText(), QStringLiteral("甲单位"));
}

} // namespace
} // namespace qv
