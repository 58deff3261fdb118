#pragma once

#include <QString>
#include <QStringList>

#include "ui/widgets/modal_dialog.h"

class QCheckBox;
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

    // Who the import created and how they were hired, shown above the list.
    void setCreatedNote(const QString& note);
    // The check box "按首个有收入的月份作为入职月份", ticked or not.
    void offerHireChoice(bool checked);

Q_SIGNALS:
    void hireChoiceChanged(bool hireAtFirstIncome);

private:
    QLabel* m_created = nullptr;
    QCheckBox* m_hire = nullptr;
    QLabel* m_hint = nullptr;
    QPlainTextEdit* m_list = nullptr;
    QPushButton* m_copy = nullptr;
};

} // namespace qv
