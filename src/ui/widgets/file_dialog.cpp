#include "ui/widgets/file_dialog.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPointer>

#include <QCoroSignal>

namespace qv {

namespace {

QCoro::Task<std::optional<QString>> runFileDialog(QFileDialog* dialog) {
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    if (!guard)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace

QCoro::Task<std::optional<QString>> askSaveFileName(QWidget* parent, QString title,
                                                    QString proposedName, QStringList filters,
                                                    QString defaultSuffix) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    if (!defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(defaultSuffix);
    dialog->selectFile(proposedName);
    // Kept in a local: GCC 12 may destroy temporaries of a co_await expression twice.
    QCoro::Task<std::optional<QString>> running = runFileDialog(dialog);
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> askOpenFileName(QWidget* parent, QString title,
                                                    QStringList filters, QString startFolder) {
    auto* dialog = new QFileDialog(parent, title, startFolder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(filters);
    QCoro::Task<std::optional<QString>> running = runFileDialog(dialog);
    co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> askFolder(QWidget* parent, QString title, QString startFolder) {
    auto* dialog = new QFileDialog(parent, title, startFolder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    QCoro::Task<std::optional<QString>> running = runFileDialog(dialog);
    co_return co_await std::move(running);
}

FileDialogs nativeFileDialogs() {
    FileDialogs d;
    d.saveFile = askSaveFileName;
    d.openFile = askOpenFileName;
    d.choose = askChoice;
    return d;
}

QCoro::Task<std::optional<QString>> askChoice(QWidget* parent, QString title, QString label,
                                              QStringList items) {
    auto* dialog = new QInputDialog(parent);
    QPointer<QInputDialog> guard(dialog);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    // A list rather than a combo box: every sheet in view at once, and no wheel to guard.
    dialog->setOption(QInputDialog::UseListViewForComboBoxItems);
    dialog->setComboBoxItems(items);
    if (!items.isEmpty())
        dialog->setTextValue(items.first()); // 导入 works at once for the likeliest sheet
    dialog->setOkButtonText(QStringLiteral("导入"));
    dialog->setCancelButtonText(QStringLiteral("取消"));
    dialog->open();
    const int result = co_await qCoro(dialog, &QInputDialog::finished);
    if (!guard)
        co_return std::nullopt;
    const QString chosen = dialog->textValue();
    dialog->deleteLater();
    if (result != QDialog::Accepted || !items.contains(chosen))
        co_return std::nullopt;
    co_return chosen;
}

} // namespace qv
