// The mapping dialog of a payroll sheet of another layout, in a real window.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include "exchange/salary_column_mapping.h"
#include "ui/panels/salary_entry/column_mapping_dialog.h"
#include "widget_test_support.h"

namespace qv {
namespace {

PreviewRows foreignSheet() {
    PreviewRows rows = {{"2025年3月工资表"},
                        {"序号", "姓名", "部门", "基本工资", "绩效", "应发工资", "养老保险",
                         "医疗保险", "失业保险", "公积金", "代扣个税", "实发工资"}};
    for (int i = 0; i < 6; ++i)
        rows.push_back({std::to_string(i + 1), "员工" + std::to_string(i), "行政", "8000", "2000",
                        "10000", "800", "200", "50", "1200", "100", "7650"});
    return rows;
}

// A notch as the window system delivers it: to the window, which finds the widget under the
// pointer and passes the event up from there.
void wheelThroughWindow(QWidget* over, int angle) {
    QWidget* top = over->window();
    QWindow* handle = top->windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPoint inWindow = over->mapTo(top, over->rect().center());
    QWheelEvent e(QPointF(inWindow), QPointF(top->mapToGlobal(inWindow)), QPoint(),
                  QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle, &e);
}

TEST(ColumnMappingDialog, TheWheelOverAnySelectorScrollsTheDialogAndChangesNoMapping) {
    auto window = test::makeActiveWindow(QSize(1000, 820));
    const PreviewRows rows = foreignSheet();
    auto* dialog = new ColumnMappingDialog(window.get(), QStringLiteral("三月.xlsx"), rows,
                                           suggestColumnMapping(rows));
    dialog->open();
    test::settle();
    const SalaryColumnMapping before = dialog->mapping();
    auto* fields = test::child<QScrollArea>(dialog, "qvMappingFields");
    QScrollBar* bar = fields->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form must be taller than its area for this test";

    const QList<QComboBox*> boxes = dialog->findChildren<QComboBox*>();
    ASSERT_GE(boxes.size(), 26);
    for (QComboBox* box : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        fields->ensureWidgetVisible(box);
        test::settle();
        const QString text = box->currentText();
        const int start = bar->value();
        const int angle = start >= bar->maximum() ? 120 : -120;
        for (int notch = 0; notch < 10; ++notch)
            wheelThroughWindow(box, angle);
        test::settle();
        EXPECT_EQ(box->currentText(), text);
        EXPECT_NE(bar->value(), start) << "the dialog did not scroll";
    }
    EXPECT_EQ(dialog->mapping(), before);
}

} // namespace
} // namespace qv
