// The report buttons of the two result panels on a real store, with the files really
// written to a temporary folder; only the save and print dialogs are answered by the test.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <QCoroTask>

#include <gtest/gtest.h>

#include "report_test_support.h"
#include "result_panel_support.h"
#include "ui/panels/all_staff/all_staff_tax_panel.h"
#include "ui/panels/payslip_dialog.h"
#include "ui/panels/report_actions.h"
#include "ui/panels/results/tax_summary_panel.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/notifications.h"
#include "ui/widgets/panel.h"

namespace qv::test {
namespace {

class ReportActionsTest : public PanelTest {
protected:
    ReportActions* answer(QWidget* panel) {
        auto* actions = panel->findChild<ReportActions*>();
        if (!actions)
            return nullptr;
        notifications = new NotificationHost(window.get());
        actions->setNotifications(notifications);
        actions->setClock([] { return QDate(2026, 3, 15); });
        actions->setDialogs(
            {{[this](QWidget*, QString, QString proposed, QStringList,
                     QString) -> QCoro::Task<std::optional<QString>> {
                  proposedPath = proposed;
                  co_return std::optional<QString>(saveAnswer);
              },
              {},
              {}},
             [this](QWidget*, QPageLayout::Orientation orientation)
                 -> QCoro::Task<std::shared_ptr<QPrinter>> {
                 askedOrientation = orientation;
                 // What "print to file" in the system dialog does.
                 auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
                 printer->setOutputFormat(QPrinter::PdfFormat);
                 printer->setOutputFileName(inFolder(QStringLiteral("printed.pdf")));
                 co_return printer;
             }});
        return actions;
    }
    QString inFolder(const QString& name) const { return dir.filePath(name); }
    QByteArray head(const QString& path, int bytes = 5) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
    }
    QString lastNotification() const {
        const QList<Notification*> all = notifications->allNotifications();
        return all.isEmpty() ? QString() : all.first()->text();
    }
    // The report buttons, without the 取消 that is shown only while a file is being made.
    static QList<QPushButton*> reportButtons(const ReportActions* actions) {
        QList<QPushButton*> buttons = actions->findChildren<QPushButton*>();
        buttons.removeIf([](const QPushButton* b) {
            return b->objectName() == QStringLiteral("reportJobCancel");
        });
        return buttons;
    }
    QStringList buttonTexts(const ReportActions* actions) const {
        QStringList texts;
        for (const QPushButton* b : reportButtons(actions))
            texts << b->text();
        return texts;
    }

    NotificationHost* notifications = nullptr;
    std::optional<QString> saveAnswer;
    QString proposedPath;
    std::optional<QPageLayout::Orientation> askedOrientation;
};

TEST_F(ReportActionsTest, StatementOfTheSelectedEmployeeExportedAndPrinted) {
    store.hydrateFromSnapshot(makeWorkspace({{"张三", 20000}, {"李四", 8000}}));
    auto* panel = new TaxSummaryPanel(store);
    show(panel);
    ReportActions* actions = answer(panel);
    ASSERT_TRUE(actions);
    EXPECT_EQ(test::child<Panel>(panel, "taxSummaryFrame")->headerRight(), actions);
    EXPECT_EQ(buttonTexts(actions), (QStringList{QStringLiteral("导出 PDF"), QStringLiteral("打印"),
                                                 QStringLiteral("打印预览")}));

    store.selectEmployee(staffId(1));
    saveAnswer = inFolder(QStringLiteral("李四"));
    QCoro::waitFor(actions->exportPdf());
    EXPECT_TRUE(proposedPath.endsWith(QStringLiteral("/预扣明细_测试单位_2025_李四.pdf")))
        << proposedPath.toStdString();
    // A name typed without an extension gets ".pdf".
    EXPECT_EQ(head(inFolder(QStringLiteral("李四.pdf"))), QByteArray("%PDF-"));
    EXPECT_TRUE(isOwnerOnly(inFolder(QStringLiteral("李四.pdf"))));
    EXPECT_EQ(lastNotification(), QStringLiteral("已导出 李四 的个人全年预扣明细（李四.pdf）"));

    // Printed to a file over one that everyone could read: that one is the owner's alone
    // too, before the first page.
    {
        QFile old(inFolder(QStringLiteral("printed.pdf")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.setPermissions(old.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    QCoro::waitFor(actions->print());
    EXPECT_EQ(askedOrientation, QPageLayout::Portrait);
    EXPECT_EQ(head(inFolder(QStringLiteral("printed.pdf"))), QByteArray("%PDF-"));
    EXPECT_TRUE(isOwnerOnly(inFolder(QStringLiteral("printed.pdf"))));

    // Cancelled save dialog: nothing written, nothing said.
    saveAnswer.reset();
    const QString before = lastNotification();
    QCoro::waitFor(actions->exportPdf());
    EXPECT_EQ(lastNotification(), before);

    // Without a selection the buttons are off.
    store.selectEmployee(std::nullopt);
    for (const QPushButton* b : reportButtons(actions))
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
}

TEST_F(ReportActionsTest, UnitSummaryWorkbookAndAllStatements) {
    std::vector<StaffMember> staff;
    for (int i = 0; i < 3; ++i)
        staff.push_back({"员工" + std::to_string(i), 9000.0 + 1000 * i});
    store.hydrateFromSnapshot(makeWorkspace(staff));
    auto* panel = new AllStaffTaxPanel(store, window.get());
    show(panel);
    ReportActions* actions = answer(panel);
    ASSERT_TRUE(actions);
    EXPECT_EQ(
        buttonTexts(actions),
        (QStringList{QStringLiteral("导出 PDF"), QStringLiteral("打印"), QStringLiteral("打印预览"),
                     QStringLiteral("全员明细 PDF"), QStringLiteral("导出 Excel"),
                     QStringLiteral("申报导出"), QStringLiteral("工资条")}));

    struct Flow {
        const char* name;
        std::function<QCoro::Task<>()> run;
        QString proposed;
        QString answer;
        QByteArray head;
        QString message;
    };
    const std::vector<Flow> flows{
        {"summary", [&] { return actions->exportPdf(); },
         QStringLiteral("全员预扣汇总_测试单位_2025.pdf"), QStringLiteral("summary.pdf"),
         QByteArray("%PDF-"), QStringLiteral("已导出全员预扣汇总：3 人（summary.pdf）")},
        {"workbook", [&] { return actions->exportWorkbook(); },
         QStringLiteral("预扣结果_测试单位_2025.xlsx"), QStringLiteral("results"),
         QByteArray("PK\x03\x04"), QStringLiteral("已导出预扣结果：3 人（results.xlsx）")},
        {"all statements", [&] { return actions->exportAllStatements(); },
         QStringLiteral("预扣明细_测试单位_2025_全员.pdf"), QStringLiteral("all.pdf"),
         QByteArray("%PDF-"), QStringLiteral("已导出 3 人的个人全年预扣明细（all.pdf）")},
    };
    for (const Flow& flow : flows) {
        SCOPED_TRACE(flow.name);
        saveAnswer = inFolder(flow.answer);
        QCoro::waitFor(flow.run());
        EXPECT_TRUE(proposedPath.endsWith(u'/' + flow.proposed)) << proposedPath.toStdString();
        const QString written =
            flow.answer.contains(u'.') ? flow.answer : flow.answer + QStringLiteral(".xlsx");
        EXPECT_EQ(head(inFolder(written), static_cast<int>(flow.head.size())), flow.head);
        EXPECT_TRUE(isOwnerOnly(inFolder(written)));
        EXPECT_EQ(lastNotification(), flow.message);
    }
    EXPECT_EQ(actions->progressDialog(), nullptr);

    QCoro::waitFor(actions->print());
    EXPECT_EQ(askedOrientation, QPageLayout::Landscape);
    EXPECT_EQ(head(inFolder(QStringLiteral("printed.pdf"))), QByteArray("%PDF-"));
    EXPECT_TRUE(isOwnerOnly(inFolder(QStringLiteral("printed.pdf"))));
    // Printed to a file, the text searches and copies as the exported one does: 工, 月 and
    // 首 are the ideographs, not the Kangxi radicals drawn with the same glyphs.
    {
        QV_NEEDS_POPPLER_TOOLS();
        const QString text = test::pdfPages(inFolder(QStringLiteral("printed.pdf"))).join(u'\n');
        EXPECT_TRUE(text.contains(QStringLiteral("员工0"))) << text.toStdString();
        EXPECT_TRUE(text.contains(u'月')) << text.toStdString();
        for (const char32_t c : text.toStdU32String())
            EXPECT_FALSE(c >= 0x2F00 && c <= 0x2FDF)
                << "radical U+" << std::hex << static_cast<unsigned>(c);
    }
    // Nothing but the files asked for is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("all.pdf"), QStringLiteral("printed.pdf"),
                           QStringLiteral("results.xlsx"), QStringLiteral("summary.pdf")}));
}

TEST_F(ReportActionsTest, AllStatementsShowProgressAndCanBeCancelled) {
    std::vector<StaffMember> staff;
    for (int i = 0; i < 1500; ++i)
        staff.push_back({"员工" + std::to_string(i), 9000.0 + i});
    store.hydrateFromSnapshot(makeWorkspace(staff));
    auto* panel = new AllStaffTaxPanel(store, window.get());
    show(panel);
    ReportActions* actions = answer(panel);
    ASSERT_TRUE(actions);
    saveAnswer = inFolder(QStringLiteral("all.pdf"));

    QSignalSpy finished(actions, &ReportActions::flowFinished);
    QCoro::Task<> running = actions->exportAllStatements();
    ASSERT_TRUE(waitUntil([&] { return actions->progressDialog() != nullptr; }));
    ModalDialog* dialog = actions->progressDialog();
    EXPECT_EQ(dialog->title(), QStringLiteral("正在生成全员明细 PDF"));
    // The buttons stay off while the file is being made.
    for (const QPushButton* b : reportButtons(actions))
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    child<QPushButton>(dialog, "reportCancelButton")->click();
    QCoro::waitFor(std::move(running));

    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(actions->progressDialog(), nullptr);
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("all.pdf"))));
    EXPECT_EQ(lastNotification(), QStringLiteral("已取消导出全员明细"));
    for (const QPushButton* b : reportButtons(actions))
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
}

// "申报导出" from the all-staff card: the dialog's choice, the question about employees
// without 证件号码, files only their owner may read, and the summary naming the payslip
// that differs from the computed tax.
TEST_F(ReportActionsTest, DeclarationExportWritesTheChosenTemplates) {
    WorkspaceSnapshot snapshot = makeWorkspace({{"张三", 20000}, {"李四", 9000}, {"王五", 8000}});
    snapshot.monthlyRecords[staffId(1)][2].payrollTaxWithheld = 1.0; // March's due is more
    snapshot.employees[0].identity.documentNumber = "11010519491231002X";
    snapshot.employees[1].identity.documentNumber = "44030419900307123X";
    store.hydrateFromSnapshot(snapshot);
    auto* panel = new AllStaffTaxPanel(store, window.get());
    show(panel);
    ReportActions* actions = answer(panel);
    ASSERT_TRUE(actions);
    const auto openDialog = [&]() -> DeclarationExportDialog* {
        DeclarationExportDialog* found = nullptr;
        waitUntil([&] {
            found = window->findChild<DeclarationExportDialog*>(
                QStringLiteral("declarationExportDialog"));
            return found && found->isOpen();
        });
        return found;
    };

    // 取消 in the dialog: nothing happens.
    {
        QSignalSpy finished(actions, &ReportActions::flowFinished);
        QCoro::Task<> running = actions->exportDeclaration();
        DeclarationExportDialog* dialog = openDialog();
        ASSERT_TRUE(dialog);
        child<QPushButton>(dialog, "declarationCancel")->click();
        QCoro::waitFor(std::move(running));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(
            QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral(".xls")).isEmpty());
    }

    QCoro::Task<> running = actions->exportDeclaration();
    DeclarationExportDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    auto* month = child<QComboBox>(dialog, "declarationMonth");
    EXPECT_EQ(month->currentData().toInt(), 12); // the last month with figures
    EXPECT_TRUE(child<QCheckBox>(dialog, "declarationWage")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "declarationBonus")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, "declarationPerson")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(dialog, "declarationBonusBestSplit")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(dialog, "declarationFormatXls")->isChecked());
    month->setCurrentIndex(2);
    // A folder that does not exist is refused in the dialog.
    auto* folder = child<QLineEdit>(dialog, "declarationFolder");
    folder->setText(dir.filePath(QStringLiteral("没有这个文件夹")));
    child<QPushButton>(dialog, "declarationConfirm")->click();
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(child<QLabel>(dialog, "declarationError")->text(),
              QStringLiteral("文件夹不存在，请重新选择"));
    folder->setText(dir.path());
    EXPECT_EQ(child<QLabel>(dialog, "declarationFiles")->text(),
              QStringLiteral("将写入：2025年3月 正常工资薪金所得.xls、2025年3月 人员信息采集.xls"));
    child<QPushButton>(dialog, "declarationConfirm")->click();

    // 王五 has no 证件号码: the clerk is asked before anything is written.
    ConfirmDialog* missing = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        missing = window->findChild<ConfirmDialog*>(QStringLiteral("declarationMissingIdConfirm"));
        return missing && missing->isOpen();
    }));
    EXPECT_TRUE(missing->message().startsWith(
        QStringLiteral("1 名员工未填证件号码，扣缴端无法导入这些行：王五")))
        << missing->message().toStdString();
    test::child<QPushButton>(missing, "qvDialogConfirm")->click();
    QCoro::waitFor(std::move(running));

    const QString wage = dir.filePath(QStringLiteral("2025年3月 正常工资薪金所得.xls"));
    const QString person = dir.filePath(QStringLiteral("2025年3月 人员信息采集.xls"));
    for (const QString& path : {wage, person}) {
        EXPECT_EQ(head(path, 4), QByteArray("\xD0\xCF\x11\xE0", 4)) << path.toStdString();
#ifndef Q_OS_WIN
        EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther),
                  QFileDevice::Permissions())
            << path.toStdString();
#endif
    }
    EXPECT_EQ(lastNotification(), QStringLiteral("已导出 2 个申报模板文件"));
    auto* summary = window->findChild<ModalDialog*>(QStringLiteral("declarationSummaryDialog"));
    ASSERT_TRUE(summary);
    const QString text = child<QLabel>(summary, "declarationSummaryText")->text();
    EXPECT_TRUE(text.contains(QStringLiteral("未填证件号码、未导出 1 人：王五")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("正常工资薪金所得：2 人"))) << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("工资单扣缴与本期应预扣不一致 1 人\n李四：工资单扣缴 1.00 元")))
        << text.toStdString();
    child<QPushButton>(summary, "declarationSummaryClose")->click();

    // Again into the same folder: the files there are not replaced unasked.
    QCoro::Task<> again = actions->exportDeclaration();
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(child<QComboBox>(dialog, "declarationMonth")->currentData().toInt(), 3);
    child<QPushButton>(dialog, "declarationConfirm")->click();
    ASSERT_TRUE(waitUntil([&] {
        missing = window->findChild<ConfirmDialog*>(QStringLiteral("declarationMissingIdConfirm"));
        return missing && missing->isOpen();
    }));
    test::child<QPushButton>(missing, "qvDialogConfirm")->click();
    ConfirmDialog* overwrite = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        overwrite =
            window->findChild<ConfirmDialog*>(QStringLiteral("declarationOverwriteConfirm"));
        return overwrite && overwrite->isOpen();
    }));
    overwrite->cancelButton()->click();
    QCoro::waitFor(std::move(again));
    EXPECT_EQ(lastNotification(), QStringLiteral("已取消申报导出，未写入文件"));
}

// The payments' templates: offered for a month with payments, one file per category paid,
// a payee without 证件号码 asked about like an employee.
TEST_F(ReportActionsTest, DeclarationExportWritesThePaymentTemplatesOfTheMonth) {
    WorkspaceSnapshot snapshot = makeWorkspace({{"张三", 20000}});
    snapshot.employees[0].identity.documentNumber = "11010519491231002X";
    Payee lecturer;
    lecturer.id = "py1";
    lecturer.name = "赵老师";
    lecturer.identity.documentNumber = "44030419900307123X";
    Payee author;
    author.id = "py2";
    author.name = "钱作者";
    snapshot.payees = {lecturer, author};
    PayeePayment lecture;
    lecture.id = "pm1";
    lecture.payeeId = "py1";
    lecture.date = "2025-03-05";
    lecture.income = 300000;
    PayeePayment article = lecture;
    article.id = "pm2";
    article.payeeId = "py2";
    article.category = NonWageCategory::Authorship;
    PayeePayment fee = lecture;
    fee.id = "pm3";
    fee.category = NonWageCategory::Authorship;
    fee.income = 100000;
    snapshot.payments = {lecture, article, fee};
    store.hydrateFromSnapshot(snapshot);
    auto* panel = new AllStaffTaxPanel(store, window.get());
    show(panel);
    ReportActions* actions = answer(panel);
    ASSERT_TRUE(actions);

    QCoro::Task<> running = actions->exportDeclaration();
    DeclarationExportDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog =
            window->findChild<DeclarationExportDialog*>(QStringLiteral("declarationExportDialog"));
        return dialog && dialog->isOpen();
    }));
    auto* payments = child<QCheckBox>(dialog, "declarationPayments");
    EXPECT_TRUE(payments->isChecked()); // the unit has payments
    auto* month = child<QComboBox>(dialog, "declarationMonth");
    month->setCurrentIndex(3);
    EXPECT_FALSE(payments->isEnabled());
    EXPECT_EQ(child<QLabel>(dialog, "declarationPaymentsNote")->text(),
              QStringLiteral("当月没有劳务报酬、稿酬或特许权使用费的支付"));
    month->setCurrentIndex(2);
    EXPECT_TRUE(payments->isEnabled());
    child<QCheckBox>(dialog, "declarationWage")->setChecked(false);
    child<QCheckBox>(dialog, "declarationPerson")->setChecked(false);
    child<QLineEdit>(dialog, "declarationFolder")->setText(dir.path());
    EXPECT_EQ(child<QLabel>(dialog, "declarationFiles")->text(),
              QStringLiteral("将写入：2025年3月 劳务报酬所得.xls、2025年3月 稿酬所得.xls"));
    child<QPushButton>(dialog, "declarationConfirm")->click();

    ConfirmDialog* missing = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        missing = window->findChild<ConfirmDialog*>(QStringLiteral("declarationMissingIdConfirm"));
        return missing && missing->isOpen();
    }));
    EXPECT_EQ(missing->message(), QStringLiteral("1 名收款人未填证件号码：钱作者"));
    test::child<QPushButton>(missing, "qvDialogConfirm")->click();
    QCoro::waitFor(std::move(running));

    for (const char* name : {"2025年3月 劳务报酬所得.xls", "2025年3月 稿酬所得.xls"}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        EXPECT_EQ(head(path, 4), QByteArray("\xD0\xCF\x11\xE0", 4)) << name;
    }
    EXPECT_EQ(lastNotification(), QStringLiteral("已导出 2 个申报模板文件"));
    auto* summary = window->findChild<ModalDialog*>(QStringLiteral("declarationSummaryDialog"));
    ASSERT_TRUE(summary);
    const QString text = child<QLabel>(summary, "declarationSummaryText")->text();
    EXPECT_TRUE(text.contains(QStringLiteral("劳务报酬所得：1 次（1 人）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("稿酬所得：1 次（1 人）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("未填证件号码、未导出收款人 1 名：钱作者")))
        << text.toStdString();
    child<QPushButton>(summary, "declarationSummaryClose")->click();
}

TEST_F(ReportActionsTest, PayslipsOfAMonthFromTheirDialog) {
    store.hydrateFromSnapshot(
        makeWorkspace({{"张三", 20000}, {"李四", 9000}, {"王五", 1000, "2020-03-01", "", 2000}}));
    auto* panel = new AllStaffTaxPanel(store, window.get());
    show(panel);
    ReportActions* actions = answer(panel);
    ASSERT_TRUE(actions);

    child<QPushButton>(actions, "reportPayslipButton")->click();
    auto* dialog = window->findChild<PayslipDialog*>(QStringLiteral("payslipDialog"));
    ASSERT_TRUE(dialog);
    auto* month = child<QComboBox>(dialog, "payslipMonthCombo");
    EXPECT_EQ(month->currentText(), QStringLiteral("12月")); // the last month with wages
    EXPECT_TRUE(child<QLabel>(dialog, "payslipSummaryText")
                    ->text()
                    .startsWith(QStringLiteral("12月共 3 人有工资条")));
    // 王五 pays 2000 of pension out of 1000: the dialog says so before anything is made.
    const auto* warning = child<QLabel>(dialog, "payslipWarningText");
    EXPECT_FALSE(warning->isHidden());
    EXPECT_TRUE(warning->text().contains(QStringLiteral("王五"))) << warning->text().toStdString();
    // Nobody has a bonus: nothing to tick.
    EXPECT_FALSE(child<QCheckBox>(dialog, "payslipBonusCheck")->isEnabled());

    // The fields taken from pay are the unit's, remembered at once.
    auto* pension = child<QCheckBox>(dialog, "payslipDeduction_pension");
    auto* health = child<QCheckBox>(dialog, "payslipDeduction_commercialHealth");
    EXPECT_TRUE(pension->isChecked());
    EXPECT_FALSE(health->isChecked());
    health->setChecked(true);
    EXPECT_EQ(readPayslipDeductions(settings.get(), "org_test"),
              (std::vector<std::string>{"pension", "medical", "unemployment", "housingFund",
                                        "enterpriseAnnuity", "commercialHealth"}));
    pension->setChecked(false);
    EXPECT_TRUE(warning->isHidden()); // without the pension nobody's net is negative
    pension->setChecked(true);

    month->setCurrentIndex(2);
    QSignalSpy finished(actions, &ReportActions::flowFinished);
    saveAnswer = inFolder(QStringLiteral("strips"));
    child<QPushButton>(dialog, "payslipWorkbookButton")->click();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 10000));
    EXPECT_TRUE(proposedPath.endsWith(QStringLiteral("/工资条_测试单位_2025_3月.xlsx")))
        << proposedPath.toStdString();
    const QString workbook = inFolder(QStringLiteral("strips.xlsx"));
    EXPECT_EQ(head(workbook, 4), QByteArray("PK\x03\x04"));
#ifdef Q_OS_UNIX
    EXPECT_EQ(QFile::permissions(workbook) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    const QList<Notification*> said = notifications->allNotifications();
    ASSERT_GE(said.size(), 2);
    EXPECT_EQ(said[0]->text(),
              QStringLiteral("注意：1 人实发工资为负数，已在工资条上标注，请核对后再发放"));
    EXPECT_EQ(said[1]->text(), QStringLiteral("已导出 3月工资条：3 人（strips.xlsx）"));
    // The dialog closed with the choice. Opened again, it keeps the month.
    ASSERT_TRUE(waitUntil([&] {
        return window->findChild<PayslipDialog*>(QStringLiteral("payslipDialog")) == nullptr;
    }));
    child<QPushButton>(actions, "reportPayslipButton")->click();
    dialog = window->findChild<PayslipDialog*>(QStringLiteral("payslipDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(child<QComboBox>(dialog, "payslipMonthCombo")->currentText(), QStringLiteral("3月"));
    EXPECT_TRUE(child<QCheckBox>(dialog, "payslipDeduction_commercialHealth")->isChecked());
    saveAnswer = inFolder(QStringLiteral("strips.pdf"));
    child<QPushButton>(dialog, "payslipPdfButton")->click();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }, 20000));
    EXPECT_EQ(head(inFolder(QStringLiteral("strips.pdf"))), QByteArray("%PDF-"));
    EXPECT_EQ(notifications->allNotifications()[1]->text(),
              QStringLiteral("已导出 3月工资条：3 人（strips.pdf）"));
    EXPECT_EQ(actions->progressDialog(), nullptr);
}

TEST_F(ReportActionsTest, PrintPreviewOfTheStripsAndOfTheReports) {
    store.hydrateFromSnapshot(makeWorkspace({{"张三", 20000}, {"李四", 9000}}));
    auto* panel = new AllStaffTaxPanel(store, window.get());
    show(panel);
    ReportActions* actions = answer(panel);
    ASSERT_TRUE(actions);

    auto previewOpen = [&]() -> QPrintPreviewDialog* {
        QPrintPreviewDialog* preview = nullptr;
        waitUntil([&] {
            preview = window->findChild<QPrintPreviewDialog*>(QStringLiteral("printPreviewDialog"));
            return preview && preview->isVisible();
        });
        return preview;
    };
    auto keepShot = [](QWidget* w, const QString& name) {
        const QString folder = qEnvironmentVariable("QUORVANE_KEEP_REPORTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            w->grab().save(QDir(folder).filePath(name));
        }
    };

    child<QPushButton>(actions, "reportPreviewButton")->click();
    QPrintPreviewDialog* preview = previewOpen();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->printer()->pageLayout().orientation(), QPageLayout::Landscape);
    keepShot(preview, QStringLiteral("preview-summary.png"));
    preview->close();
    ASSERT_TRUE(waitUntil([&] {
        return window->findChild<QPrintPreviewDialog*>(QStringLiteral("printPreviewDialog")) ==
               nullptr;
    }));

    child<QPushButton>(actions, "reportPayslipButton")->click();
    auto* dialog = window->findChild<PayslipDialog*>(QStringLiteral("payslipDialog"));
    ASSERT_TRUE(dialog);
    child<QPushButton>(dialog, "payslipPreviewButton")->click();
    preview = previewOpen();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->printer()->pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(preview->printer()->docName(), QStringLiteral("工资条 2025年12月"));
    settle();
    keepShot(preview, QStringLiteral("preview-payslips.png"));
    preview->close();
}

TEST_F(ReportActionsTest, PayslipPdfOfALargeUnitShowsProgressAndCanBeCancelled) {
    std::vector<StaffMember> staff;
    for (int i = 0; i < 4000; ++i)
        staff.push_back({"员工" + std::to_string(i), 9000.0 + i});
    store.hydrateFromSnapshot(makeWorkspace(staff));
    auto* panel = new AllStaffTaxPanel(store, window.get());
    show(panel);
    ReportActions* actions = answer(panel);
    ASSERT_TRUE(actions);
    saveAnswer = inFolder(QStringLiteral("strips.pdf"));

    QSignalSpy finished(actions, &ReportActions::flowFinished);
    QCoro::Task<> running = actions->exportPayslipPdf({6, defaultPayslipDeductions(), false});
    ASSERT_TRUE(waitUntil([&] { return actions->progressDialog() != nullptr; }));
    ModalDialog* dialog = actions->progressDialog();
    EXPECT_EQ(dialog->title(), QStringLiteral("正在生成工资条 PDF"));
    for (const QPushButton* b : reportButtons(actions))
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    child<QPushButton>(dialog, "reportCancelButton")->click();
    QCoro::waitFor(std::move(running));

    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(actions->progressDialog(), nullptr);
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("strips.pdf"))));
    EXPECT_EQ(lastNotification(), QStringLiteral("已取消导出工资条，未写入文件"));
    for (const QPushButton* b : reportButtons(actions))
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
}

} // namespace
} // namespace qv::test
