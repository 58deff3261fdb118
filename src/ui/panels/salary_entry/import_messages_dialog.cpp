/*
 * Builds the dialog that lists what an import reported and offers a follow-up choice about newly
 * created employees. The constructor lays out everything once and leaves the created note and the
 * hire check box hidden; setCreatedNote and offerHireChoice reveal them afterwards. The text
 * widget is the only place the messages are kept, so copying reads them back from it. A tick by
 * the user goes out as hireChoiceChanged, and the dialog deletes itself once closed.
 */
#include "ui/panels/salary_entry/import_messages_dialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {
constexpr int kListHeight = 240;
} // namespace

// An empty message list is valid: the title drops its count, the list, its hint and the copy
// button stay hidden, and the focus goes to the close button. With 3 messages the title says 3 and
// the focus starts in the list.
ImportMessagesDialog::ImportMessagesDialog(QWidget* host, const QString& summary,
                                           const QStringList& messages)
    : ModalDialog(host) {
    setObjectName(QStringLiteral("qvImportMessagesDialog"));
    setDialogWidth(DialogWidth::Large);
    setHeightLimit(0.9, 640);
    setIcon(IconName::Info);
    setTitle(messages.isEmpty() ? QStringLiteral("导入结果")
                                : QStringLiteral("导入提示（共 %1 条）").arg(messages.size()));
    setClosable(true);
    setBackdropCloses(true);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* summaryLabel = new QLabel(summary, body);
    summaryLabel->setObjectName(QStringLiteral("qvImportSummary"));
    summaryLabel->setWordWrap(true);
    // Plain text, so that a character such as "<" in the summary shows as it is and is not read as
    // markup.
    summaryLabel->setTextFormat(Qt::PlainText);
    setTextRole(summaryLabel, TextRole::Secondary);
    layout->addWidget(summaryLabel);
    m_created = new QLabel(body);
    m_created->setObjectName(QStringLiteral("qvImportCreated"));
    m_created->setWordWrap(true);
    m_created->setTextFormat(Qt::PlainText);
    m_created->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(m_created, TextRole::Label);
    m_created->hide();
    layout->addWidget(m_created);
    m_hire = new QCheckBox(
        QStringLiteral("新建员工按首个有收入的月份作为入职月份（本单位以后导入沿用）"), body);
    m_hire->setObjectName(QStringLiteral("qvImportHireAtFirstIncome"));
    m_hire->hide();
    layout->addWidget(m_hire);
    connect(m_hire, &QCheckBox::toggled, this, &ImportMessagesDialog::hireChoiceChanged);
    auto* hint = new QLabel(
        QStringLiteral("以下各行未导入或需核对；可选中复制，或点「复制全部」后对照 CSV 修改。"),
        body);
    hint->setWordWrap(true);
    setTextRole(hint, TextRole::Label);
    layout->addWidget(hint);

    m_list = new QPlainTextEdit(body);
    m_list->setObjectName(QStringLiteral("qvImportMessages"));
    m_list->setAccessibleName(QStringLiteral("导入提示列表"));
    m_list->setReadOnly(true);
    m_list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The wrapping is visual only: toPlainText() returns the joined lines without breaks at the
    // wrap points, so a copied message stays on one line.
    m_list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_list->setPlainText(messages.join(u'\n'));
    m_list->setFixedHeight(kListHeight);
    layout->addWidget(m_list);
    m_hint = hint;
    m_hint->setVisible(!messages.isEmpty());
    m_list->setVisible(!messages.isEmpty());
    setBody(body);

    m_copy = new QPushButton(QStringLiteral("复制全部"));
    m_copy->setObjectName(QStringLiteral("qvImportCopyAll"));
    setButtonIcon(m_copy, IconName::Copy);
    styleButton(m_copy, ButtonKind::Secondary);
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("qvImportClose"));
    styleButton(close, ButtonKind::Primary);
    addFooterButton(m_copy);
    m_copy->setVisible(!messages.isEmpty());
    addFooterButton(close);
    setInitialFocus(messages.isEmpty() ? static_cast<QWidget*>(close) : m_list);

    connect(m_copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(messagesText());
        m_copy->setText(QStringLiteral("已复制"));
    });
    connect(close, &QPushButton::clicked, this, &ModalDialog::close);
    // Deletion waits for the event loop, so other slots on closed still meet a live object. Code
    // that may run later has to hold a QPointer.
    connect(this, &ModalDialog::closed, this, &QObject::deleteLater);
}

void ImportMessagesDialog::setCreatedNote(const QString& note) {
    m_created->setText(note);
    m_created->setVisible(!note.isEmpty());
}

void ImportMessagesDialog::offerHireChoice(bool checked) {
    // Silences toggled while the starting state is set; otherwise hireChoiceChanged would report a
    // choice nobody made.
    const QSignalBlocker quiet(m_hire);
    m_hire->setChecked(checked);
    m_hire->show();
}

QString ImportMessagesDialog::messagesText() const {
    return m_list->toPlainText();
}

} // namespace qv
