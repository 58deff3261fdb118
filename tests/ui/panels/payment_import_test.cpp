// The payments import driven like a user on a real store over a real database: a file in
// the program's columns, a clerk's sheet through the mapping dialog, the question about new
// payees, skipped lines listed, and the whole import undone in one step.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "roster_salary_support.h"
#include "ui/panels/non_wage/payment_import.h"
#include "ui/panels/salary_entry/column_mapping_dialog.h"
#include "ui/panels/salary_entry/import_messages_dialog.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/flow.h"

namespace qv {
namespace {

using namespace entrytest;

class PaymentImportTest : public EntryPanelTest {
protected:
    void build() {
        open(entryWorkspace({}, 2026));
        host = new QWidget;
        show(host, QSize(1200, 860));
        import = new PaymentImport(*store, host);
        import->setNotifications(notifications);
        QObject::connect(import, &PaymentImport::flowFinished, [this] { ++finished; });
    }
    // An ASCII name: the narrow stream would not make a Chinese one on Windows.
    std::string write(const std::string& name, const std::string& bytes) {
        // Through QFile: a narrow stream would take a Chinese name in the wrong code page on
        // Windows and write nothing.
        const QString path = dir.filePath(QString::fromStdString(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    void start(const std::string& path) {
        startFlow(import->importFile(QString::fromStdString(path)), notifications);
        settle();
    }
    template <class D> D* openDialog(const char* name) const {
        D* found = nullptr;
        waitUntil([&] {
            for (auto* d : window->findChildren<D*>(QString::fromLatin1(name))) {
                if (d->isOpen())
                    found = d;
            }
            return found != nullptr;
        });
        return found;
    }
    static void press(QWidget* dialog, const QString& text) {
        for (auto* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                b->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    const Payee* payeeNamed(const std::string& name) const {
        for (const Payee& p : store->payees())
            if (p.name == name)
                return &p;
        return nullptr;
    }

    QWidget* host = nullptr;
    PaymentImport* import = nullptr;
    int finished = 0;
};

TEST_F(PaymentImportTest, OwnColumnsWithNewPayeesAskFirstAndImportAsOneStep) {
    build();
    ASSERT_TRUE(store->addPayee(Payee{{}, {}, "张三", {}, false, {}, {}}));
    const std::size_t stepsBefore = store->payments().size();
    const std::string path = write("payments.csv", "\xEF\xBB\xBF姓名,日期,类别,项目,收入,备注\n"
                                                   "张三,2026-03-05,劳务报酬所得,讲座,2000,第一讲\n"
                                                   "李四,2026-03-08,稿酬,,4000,\n"
                                                   "张三,2026-13-01,劳务报酬所得,,100,\n"
                                                   "王五,2025-12-30,劳务报酬所得,,100,\n");

    // Cancelled: nothing is imported.
    start(path);
    auto* ask = openDialog<ConfirmDialog>("paymentImportNewPayees");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->message(), QStringLiteral("文件中有 1 名收款人不在名单中：李四"));
    press(ask, QStringLiteral("取消"));
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(store->payments().size(), stepsBefore);
    EXPECT_EQ(lastNotification(), QStringLiteral("已取消导入，未导入任何数据"));

    start(path);
    ask = openDialog<ConfirmDialog>("paymentImportNewPayees");
    ASSERT_TRUE(ask);
    test::child<QPushButton>(ask, "qvDialogConfirm")->click();
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    ASSERT_EQ(store->payments().size(), 2u);
    ASSERT_EQ(store->payees().size(), 2u);
    const Payee* li = payeeNamed("李四");
    ASSERT_TRUE(li);
    EXPECT_EQ(store->payments()[0].payeeId, payeeNamed("张三")->id);
    EXPECT_EQ(store->payments()[0].project, "讲座");
    EXPECT_EQ(store->payments()[1].payeeId, li->id);
    EXPECT_EQ(store->payments()[1].category, NonWageCategory::Authorship);
    EXPECT_EQ(store->undoLabel(), "导入支付 2 笔（新增收款人 1 名）");
    EXPECT_EQ(
        lastNotification(),
        QStringLiteral("已导入支付 2 笔（新建收款人 1 名）；第 4 行：日期无效：2026-13-01（须为 "
                       "YYYY-MM-DD），已跳过（共 2 条提示）"));

    // The lines left out, each with its reason.
    auto* messages = openDialog<ImportMessagesDialog>("paymentImportMessages");
    ASSERT_TRUE(messages);
    const QString listed = messages->messagesText();
    EXPECT_TRUE(
        listed.contains(QStringLiteral("第 4 行：日期无效：2026-13-01（须为 YYYY-MM-DD），已跳过")))
        << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("第 5 行：支付日期 2025-12-30 不在 2026 年内")))
        << listed.toStdString();
    messages->close();
    settle();

    // One undo takes back the payments and the payee it created; the existing one stays.
    store->undo();
    EXPECT_TRUE(store->payments().empty());
    ASSERT_EQ(store->payees().size(), 1u);
    EXPECT_EQ(store->payees()[0].name, "张三");
}

// A clerk's sheet in GB18030 under a title: its columns are chosen in the mapping dialog,
// whose preview follows the choice, and the file's intern mark makes the new payee an
// intern.
TEST_F(PaymentImportTest, SomeoneElsesSheetGoesThroughTheMappingDialog) {
    build();
    // "2026年劳务费" / 收款人,身份证号,支付日期,所得项目,金额,实习 in GB18030.
    const std::string path = write(
        "clerk.csv",
        "2026\xC4\xEA\xC0\xCD\xCE\xF1\xB7\xD1\r\n"
        "\xCA\xD5\xBF\xEE\xC8\xCB,\xC9\xED\xB7\xDD\xD6\xA4\xBA\xC5,"
        "\xD6\xA7\xB8\xB6\xC8\xD5\xC6\xDA,\xCB\xF9\xB5\xC3\xCF\xEE\xC4\xBF,\xBD\xF0\xB6\xEE,"
        "\xCA\xB5\xCF\xB0\r\n"
        "\xD0\xA1\xC3\xF7,11010519491231002X,2026-07-10,\xC0\xCD\xCE\xF1\xB1\xA8\xB3\xEA,3000,"
        "\xCA\xC7\r\n"
        "\xD0\xA1\xBA\xEC,,2026-07-11,\xCC\xD8\xD0\xED\xC8\xA8\xCA\xB9\xD3\xC3\xB7\xD1,5000,\r\n");
    start(path);
    auto* mapping = openDialog<ColumnMappingDialog>("qvColumnMappingDialog");
    ASSERT_TRUE(mapping) << lastNotification().toStdString();
    EXPECT_EQ(test::child<QComboBox>(mapping, "qvMapField_name")->currentData().toInt(), 0);
    EXPECT_EQ(test::child<QComboBox>(mapping, "qvMapField_documentNumber")->currentData().toInt(),
              1);
    EXPECT_EQ(test::child<QComboBox>(mapping, "qvMapField_intern")->currentData().toInt(), 5);
    EXPECT_EQ(test::child<QLabel>(mapping, "qvMappingCounts")->text(),
              QStringLiteral("将导入 2 笔支付，新建收款人 2 名"));
    auto* preview = test::child<QTableWidget>(mapping, "qvMappingImportPreview");
    ASSERT_EQ(preview->rowCount(), 2);
    EXPECT_EQ(preview->item(0, 0)->text(), QStringLiteral("小明（新建）"));
    EXPECT_EQ(preview->item(1, 4)->text(), QStringLiteral("5,000.00"));

    // Without 类别 the import cannot go on.
    auto* category = test::child<QComboBox>(mapping, "qvMapField_category");
    category->setCurrentIndex(0);
    settle();
    auto* importButton = test::child<QPushButton>(mapping, "qvMapImport");
    EXPECT_FALSE(importButton->isEnabled());
    category->setCurrentIndex(category->findData(3));
    settle();
    ASSERT_TRUE(importButton->isEnabled());
    importButton->click();
    settle();

    auto* ask = openDialog<ConfirmDialog>("paymentImportNewPayees");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->message(), QStringLiteral("文件中有 2 名收款人不在名单中：小明、小红"));
    test::child<QPushButton>(ask, "qvDialogConfirm")->click();
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    ASSERT_EQ(store->payments().size(), 2u);
    const Payee* ming = payeeNamed("小明");
    ASSERT_TRUE(ming);
    EXPECT_TRUE(ming->intern);
    EXPECT_EQ(ming->identity.documentNumber, "11010519491231002X");
    EXPECT_FALSE(payeeNamed("小红")->intern);
    EXPECT_EQ(store->payments()[1].category, NonWageCategory::Royalty);
    EXPECT_EQ(lastNotification(),
              QStringLiteral("已导入支付 2 笔（新建收款人 2 名）（按 GB18030/GBK 编码读取）"));

    // Cancelling the mapping dialog ends the import with nothing taken.
    start(path);
    mapping = openDialog<ColumnMappingDialog>("qvColumnMappingDialog");
    ASSERT_TRUE(mapping);
    test::child<QPushButton>(mapping, "qvMapCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(store->payments().size(), 2u);
}

TEST_F(PaymentImportTest, AFileThatCannotBeReadSaysWhyAndTakesNothing) {
    build();
    start(write("binary.csv", std::string("\x80\x80\x80,\xFF\n", 6)));
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_TRUE(lastNotification().startsWith(QStringLiteral("无法识别文件编码")))
        << lastNotification().toStdString();
    EXPECT_TRUE(store->payments().empty());
}

} // namespace
} // namespace qv
