#pragma once

#include <QString>
#include <QStringList>

#include "ui/widgets/modal_dialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {

// Every message the salary file reader gave, one line each, after an import. The
// notification can hold only the first; a clerk fixing a file needs all of them, and
// needs to copy them into a mail or next to the spreadsheet. The list is read-only text
// (select, Ctrl+C) and "复制全部" puts it on the clipboard at once. Closes on "关闭", the
// cross or the backdrop; it exists only while open.
class ImportMessagesDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportMessagesDialog)
public:
    // summary: what the import did (or why it did nothing), shown above the list.
    ImportMessagesDialog(QWidget* host, const QString& summary, const QStringList& messages);

    QString messagesText() const;

private:
    QPlainTextEdit* m_list = nullptr;
    QPushButton* m_copy = nullptr;
};

} // namespace qv
