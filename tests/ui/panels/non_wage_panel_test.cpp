// The 劳务报酬等扣缴 card driven like a user: payees and payments added through their dialogs,
// the withholding and its explanation read off the table, combined payments, the month row,
// removal and undo, on a real store over a real database.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "roster_salary_support.h"
#include "ui/panels/non_wage/non_wage_models.h"
#include "ui/panels/non_wage/non_wage_panel.h"
#include "ui/panels/non_wage/payee_dialog.h"
#include "ui/panels/non_wage/payment_dialog.h"
#include "ui/panels/non_wage/payment_import.h"
#include "ui/widgets/amount_input.h"
#include "ui/widgets/chinese_date_input.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {
namespace {

using namespace entrytest;
using PayCol = PaymentTableModel::Column;

class NonWagePanelTest : public EntryPanelTest {
protected:
    void build() {
        open(entryWorkspace({}, 2026));
        panel = new NonWagePanel(*store, notifications);
        show(panel, QSize(1400, 900));
        test::checkModels(panel);
    }

    void click(const char* name) {
        QTest::mouseClick(test::child<QPushButton>(panel, name), Qt::LeftButton);
        settle();
    }
    // Guarded: a dialog deletes itself once closed, and reading a deleted one's state
    // passes or fails by chance.
    template <class D> QPointer<D> openDialog(const char* name) const {
        for (auto* d : window->findChildren<D*>(QString::fromLatin1(name))) {
            if (d->isOpen())
                return d;
        }
        return nullptr;
    }
    static void choose(QComboBox* selector, const QString& entry) {
        const int i = selector->findText(entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        selector->setCurrentIndex(i);
        Q_EMIT selector->activated(i);
        settle();
    }
    static void chooseDate(ChineseDateInput* field, int month, int day) {
        choose(test::child<QComboBox>(field, "dateMonth"), QStringLiteral("%1月").arg(month));
        choose(test::child<QComboBox>(field, "dateDay"), QStringLiteral("%1日").arg(day));
    }

    // Adds a payee through the dialog; returns the dialog's error text (empty when saved).
    QString addPayee(const QString& name, const QString& number = {}, bool intern = false,
                     std::pair<int, int> internFrom = {}, std::pair<int, int> internTo = {}) {
        click("nonWageAddPayee");
        auto dialog = openDialog<PayeeDialog>("payeeDialog");
        if (!dialog)
            return QStringLiteral("no dialog");
        commitText(test::child<QLineEdit>(dialog, "payeeNameField"), name);
        if (!number.isEmpty())
            test::child<QLineEdit>(dialog, "payeeDocumentNumberField")->setText(number);
        if (intern) {
            QTest::mouseClick(test::child<QCheckBox>(dialog, "payeeInternCheck"), Qt::LeftButton);
            auto* from = test::child<ChineseDateInput>(dialog, "payeeInternStart");
            choose(from->yearSelector(), QStringLiteral("2026年"));
            chooseDate(from, internFrom.first, internFrom.second);
            auto* to = test::child<ChineseDateInput>(dialog, "payeeInternEnd");
            choose(to->yearSelector(), QStringLiteral("2026年"));
            chooseDate(to, internTo.first, internTo.second);
        }
        QTest::mouseClick(test::child<QPushButton>(dialog, "payeeDialogSave"), Qt::LeftButton);
        settle();
        if (dialog && dialog->isOpen())
            return test::child<QLabel>(dialog, "payeeDialogError")->text();
        return {};
    }

    struct Payment {
        int month = 1;
        int day = 1;
        QString income;
        QString project = {};
        QString category = QStringLiteral("劳务报酬所得");
        QString note = {};
    };
    // Adds a payment to the chosen payee through the dialog; returns the preview it showed.
    QString addPayment(const Payment& p) {
        click("nonWageAddPayment");
        auto dialog = openDialog<PaymentDialog>("paymentDialog");
        if (!dialog)
            return QStringLiteral("no dialog");
        EXPECT_TRUE(isWheelGuarded(test::child<QComboBox>(dialog, "paymentPayeeCombo")));
        EXPECT_TRUE(isWheelGuarded(test::child<QComboBox>(dialog, "paymentCategoryCombo")));
        chooseDate(test::child<ChineseDateInput>(dialog, "paymentDate"), p.month, p.day);
        choose(test::child<QComboBox>(dialog, "paymentCategoryCombo"), p.category);
        if (!p.project.isEmpty())
            commitText(test::child<QLineEdit>(dialog, "paymentProjectField"), p.project);
        auto* income = test::child<AmountInput>(dialog, "paymentIncomeField");
        income->setFocus();
        typeText(income, p.income);
        if (!p.note.isEmpty())
            commitText(test::child<QLineEdit>(dialog, "paymentNoteField"), p.note);
        const QString preview = test::child<QLabel>(dialog, "paymentPreview")->text();
        QTest::mouseClick(test::child<QPushButton>(dialog, "paymentDialogSave"), Qt::LeftButton);
        settle();
        EXPECT_TRUE(!dialog || !dialog->isOpen());
        return preview;
    }

    PaymentTableModel* payments() const {
        return test::child<PaymentTableModel>(panel, "nonWagePaymentModel");
    }
    QString paymentCell(int row, int column) const {
        return payments()->index(row, column).data().toString();
    }
    QString label(const char* name) const { return test::child<QLabel>(panel, name)->text(); }

    NonWagePanel* panel = nullptr;
};

TEST_F(NonWagePanelTest, APaymentShowsItsWithholdingAndWhy) {
    build();
    EXPECT_TRUE(test::child<QLabel>(panel, "nonWageEmpty")->isVisible());
    EXPECT_FALSE(test::child<QPushButton>(panel, "nonWageAddPayment")->isEnabled());

    // A name is needed; a faulty number is refused with the check's words and kept.
    EXPECT_EQ(addPayee(QStringLiteral("   ")), QStringLiteral("收款人姓名不能为空"));
    auto open = openDialog<PayeeDialog>("payeeDialog");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(test::child<QPushButton>(open, "payeeDialogCancel"), Qt::LeftButton);
    settle();
    EXPECT_EQ(addPayee(QStringLiteral("李老师"), QStringLiteral("110105194912310021")),
              QStringLiteral("证件号码校验位不符（第 18 位），请逐位核对号码"));
    open = openDialog<PayeeDialog>("payeeDialog");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(test::child<QLineEdit>(open, "payeeNameField")->text(), QStringLiteral("李老师"));
    test::child<QLineEdit>(open, "payeeDocumentNumberField")
        ->setText(QStringLiteral("11010519491231002x"));
    QTest::mouseClick(test::child<QPushButton>(open, "payeeDialogSave"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(!open || !open->isOpen());

    ASSERT_EQ(store->payees().size(), 1u);
    const auto* payees = test::child<PayeeTableModel>(panel, "nonWagePayeeModel");
    ASSERT_EQ(payees->rowCount(), 1);
    EXPECT_EQ(payees->index(0, PayeeTableModel::Name).data().toString(), QStringLiteral("李老师"));
    EXPECT_EQ(payees->index(0, PayeeTableModel::DocumentType).data().toString(),
              QStringLiteral("居民身份证"));
    EXPECT_EQ(payees->index(0, PayeeTableModel::DocumentNumber).data().toString(),
              QStringLiteral("1101**********002X"));
    EXPECT_EQ(payees->index(0, PayeeTableModel::Intern).data().toString(), QStringLiteral("否"));
    // The new payee is the one shown.
    EXPECT_EQ(label("nonWageScope"), QStringLiteral("李老师 · 全年"));

    const QString preview = addPayment(
        {3, 5, QStringLiteral("3000"), {}, QStringLiteral("劳务报酬所得"), QStringLiteral("讲座")});
    const QString why = QStringLiteral(
        "收入 3,000.00 元 ≤ 4,000 元，减除费用 800.00 元，收入额 2,200.00 元 × 20% = 440.00 元");
    EXPECT_TRUE(preview.contains(why)) << preview.toStdString();
    ASSERT_EQ(payments()->rowCount(), 1);
    QStringList headers;
    for (int c = 0; c < PayCol::ColumnCount; ++c)
        headers << payments()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers.join(u' '), QStringLiteral("日期 收款人 所得项目 项目 收入 免税收入 捐赠扣除 "
                                                 "减免税额 预扣税额 备注 计算说明"));
    EXPECT_EQ(paymentCell(0, PayCol::Date), QStringLiteral("2026-03-05"));
    EXPECT_EQ(paymentCell(0, PayCol::Category), QStringLiteral("劳务报酬所得"));
    EXPECT_EQ(paymentCell(0, PayCol::Income), QStringLiteral("3,000.00"));
    EXPECT_EQ(paymentCell(0, PayCol::Withheld), QStringLiteral("440.00"));
    EXPECT_EQ(paymentCell(0, PayCol::Explanation), why);
    EXPECT_EQ(paymentCell(0, PayCol::Note), QStringLiteral("讲座"));
    // The saved payment is selected and its explanation stands whole under the table.
    EXPECT_EQ(label("nonWagePaymentDetail"),
              QStringLiteral("李老师 · 2026-03-05 · 劳务报酬所得：") + why);
    EXPECT_EQ(
        label("nonWageTotals"),
        QStringLiteral("全年合计：劳务报酬所得 1 次，收入 3,000.00 元，预扣 440.00 元。共预扣 "
                       "440.00 元"));

    // Undo takes the payment away, redo brings it back, as every edit.
    ASSERT_TRUE(store->canUndo());
    store->undo();
    settle();
    EXPECT_EQ(payments()->rowCount(), 0);
    EXPECT_EQ(label("nonWageTotals"), QStringLiteral("全年暂无支付"));
    store->redo();
    settle();
    ASSERT_EQ(payments()->rowCount(), 1);
    EXPECT_EQ(paymentCell(0, PayCol::Withheld), QStringLiteral("440.00"));
}

TEST_F(NonWagePanelTest, PaymentsOfOneProjectInAMonthAreOnePaymentAndTheMonthRowNarrows) {
    build();
    ASSERT_EQ(addPayee(QStringLiteral("王设计")), QString());
    addPayment({3, 2, QStringLiteral("2000"), QStringLiteral("画册设计")});
    addPayment({3, 20, QStringLiteral("2500"), QStringLiteral("画册设计")});
    addPayment({7, 1, QStringLiteral("25000.01")});
    addPayment({7, 8, QStringLiteral("4000"), {}, QStringLiteral("稿酬所得")});
    ASSERT_EQ(payments()->rowCount(), 4);
    // 2,000 + 2,500 taxed as one payment of 4,500: 720.00 on the first, not 240 + 340.
    EXPECT_EQ(paymentCell(0, PayCol::Withheld), QStringLiteral("720.00"));
    EXPECT_EQ(
        paymentCell(0, PayCol::Explanation),
        QStringLiteral("同一项目同月 2 笔合并为一次：收入 4,500.00 元 > 4,000 元，减除费用按收入的 "
                       "20% 计 900.00 元，收入额 3,600.00 元 × 20% = 720.00 元"));
    EXPECT_EQ(paymentCell(1, PayCol::Withheld), QStringLiteral("已合并"));
    EXPECT_EQ(paymentCell(1, PayCol::Explanation),
              QStringLiteral("与 2026-03-02 的一笔同一项目同月合并为一次，预扣税额记在该笔"));
    EXPECT_EQ(paymentCell(2, PayCol::Withheld), QStringLiteral("4,000.00"));
    EXPECT_EQ(paymentCell(2, PayCol::Explanation),
              QStringLiteral("收入 25,000.01 元 > 4,000 元，减除费用按收入的 20% 计 5,000.00 元，"
                             "收入额 20,000.01 元 × 30% − 2,000.00 元 = 4,000.00 元"));
    EXPECT_EQ(paymentCell(3, PayCol::Withheld), QStringLiteral("448.00"));

    click("nonWageMonth3");
    ASSERT_EQ(payments()->rowCount(), 2);
    EXPECT_EQ(label("nonWageScope"), QStringLiteral("王设计 · 3 月"));
    EXPECT_EQ(
        label("nonWageTotals"),
        QStringLiteral("3 月合计：劳务报酬所得 1 次，收入 4,500.00 元，预扣 720.00 元。共预扣 "
                       "720.00 元"));
    click("nonWageMonth7");
    ASSERT_EQ(payments()->rowCount(), 2);
    EXPECT_EQ(
        label("nonWageTotals"),
        QStringLiteral("7 月合计：劳务报酬所得 1 次，收入 25,000.01 元，预扣 4,000.00 元；"
                       "稿酬所得 1 次，收入 4,000.00 元，预扣 448.00 元。共预扣 4,448.00 元"));

    // Removing the payee takes its payments along, says so, and one undo brings all back.
    click("nonWageMonth0");
    click("nonWageRemovePayee");
    EXPECT_TRUE(store->payees().empty());
    EXPECT_TRUE(store->payments().empty());
    EXPECT_EQ(lastNotification(), QStringLiteral("已删除 王设计 及其 4 笔支付（可撤销）"));
    EXPECT_TRUE(test::child<QLabel>(panel, "nonWageEmpty")->isVisible());
    store->undo();
    settle();
    EXPECT_EQ(store->payees().size(), 1u);
    EXPECT_EQ(store->payments().size(), 4u);
    EXPECT_EQ(payments()->rowCount(), 4);
}

TEST_F(NonWagePanelTest, AnInternIsWithheldByTheCumulativeMethodOverTheSpan) {
    build();
    ASSERT_EQ(addPayee(QStringLiteral("赵同学"), {}, true, {7, 1}, {10, 31}), QString());
    const auto* payees = test::child<PayeeTableModel>(panel, "nonWagePayeeModel");
    EXPECT_EQ(payees->index(0, PayeeTableModel::Intern).data().toString(),
              QStringLiteral("是 · 2026年7月1日 至 2026年10月31日"));
    const Payee& kept = store->payees().front();
    EXPECT_TRUE(kept.intern);
    EXPECT_EQ(kept.internStart, OptText("2026-07-01"));
    EXPECT_EQ(kept.internEnd, OptText("2026-10-31"));

    for (const auto& [month, income] :
         std::vector<std::pair<int, QString>>{{7, QStringLiteral("4000")},
                                              {8, QStringLiteral("6000")},
                                              {9, QStringLiteral("12000")}})
        addPayment({month, 10, income});
    ASSERT_EQ(payments()->rowCount(), 3);
    // 5,000 a month of the internship: July 0; August (10,000 − 10,000) 0; September
    // (22,000 − 15,000) × 3% = 210.
    EXPECT_EQ(paymentCell(0, PayCol::Withheld), QStringLiteral("0.00"));
    EXPECT_EQ(paymentCell(1, PayCol::Withheld), QStringLiteral("0.00"));
    EXPECT_EQ(paymentCell(2, PayCol::Withheld), QStringLiteral("210.00"));

    // Not an intern after all: edited in its dialog, each payment is withheld on its own.
    auto* payeeTable = test::child<QTableView>(panel, "nonWagePayeeTable");
    const QPoint row = payeeTable->visualRect(payees->index(0, PayeeTableModel::Name)).center();
    QTest::mouseClick(payeeTable->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(payeeTable->viewport(), Qt::LeftButton, {}, row);
    settle();
    auto dialog = openDialog<PayeeDialog>("payeeDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("编辑收款人"));
    auto* intern = test::child<QCheckBox>(dialog, "payeeInternCheck");
    EXPECT_TRUE(intern->isChecked());
    QTest::mouseClick(intern, Qt::LeftButton);
    EXPECT_FALSE(test::child<ChineseDateInput>(dialog, "payeeInternStart")->isEnabled());
    QTest::mouseClick(test::child<QPushButton>(dialog, "payeeDialogSave"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(!dialog || !dialog->isOpen());
    EXPECT_FALSE(store->payees().front().intern);
    EXPECT_EQ(store->payees().front().internStart, std::nullopt);
    EXPECT_EQ(payees->index(0, PayeeTableModel::Intern).data().toString(), QStringLiteral("否"));
    EXPECT_EQ(paymentCell(0, PayCol::Withheld), QStringLiteral("640.00"));   // 4,000: 3,200 × 20 %
    EXPECT_EQ(paymentCell(1, PayCol::Withheld), QStringLiteral("960.00"));   // 6,000: 4,800 × 20 %
    EXPECT_EQ(paymentCell(2, PayCol::Withheld), QStringLiteral("1,920.00")); // 9,600 × 20 %
    EXPECT_EQ(store->undoLabel(), "修改收款人 赵同学");
}

// 导入支付 runs the payments import over the card's window; what it brings in is shown at once.
TEST_F(NonWagePanelTest, ImportedPaymentsAppearInTheCard) {
    build();
    ASSERT_EQ(addPayee(QStringLiteral("王设计")), QString());
    const QString file = dir.filePath(QStringLiteral("支付.csv"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("姓名,日期,类别,项目,收入,免税收入,准予扣除的捐赠额,减免税额,备注\n"
                             "王设计,2026-06-02,劳务报酬所得,画册设计,2000,,,,\n"
                             "王设计,2026-06-20,劳务报酬所得,画册设计,2500,,,,尾款\n")
                  .toUtf8());
    out.close();
    auto* import = test::child<PaymentImport>(panel, "nonWagePaymentImport");
    FileDialogs dialogs;
    dialogs.openFile = [file](QWidget*, QString, QStringList,
                              QString) -> QCoro::Task<std::optional<QString>> { co_return file; };
    import->setDialogs(dialogs);
    QSignalSpy finished(import, &PaymentImport::flowFinished);
    click("nonWageImportPayments");
    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
    settle();
    ASSERT_EQ(payments()->rowCount(), 2);
    EXPECT_EQ(paymentCell(0, PayCol::Withheld), QStringLiteral("720.00"));
    EXPECT_EQ(paymentCell(1, PayCol::Withheld), QStringLiteral("已合并"));
    EXPECT_EQ(paymentCell(1, PayCol::Note), QStringLiteral("尾款"));
}

} // namespace
} // namespace qv
