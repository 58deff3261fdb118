#include "ui/widgets/file_dialog.h"

#include <QFileDialog>
#include <QPointer>

#include <QCoroSignal>

namespace qv {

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

} // namespace qv
