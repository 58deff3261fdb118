#include "ui/widgets/confirm_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/widgets/theme.h"

namespace qv {

ConfirmDialog::ConfirmDialog(QWidget* host) : ModalDialog(host) {
    setClosable(false);
    setBackdropCloses(false);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_message = new QLabel(body);
    m_message->setObjectName(QStringLiteral("qvDialogMessage"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_detail = new QLabel(body);
    m_detail->setObjectName(QStringLiteral("qvDialogDetail"));
    m_detail->setWordWrap(true);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->hide();
    layout->addWidget(m_message);
    layout->addWidget(m_detail);
    setBody(body);

    m_cancel = new QPushButton(QStringLiteral("取消"));
    styleButton(m_cancel, ButtonKind::Secondary);
    m_confirm = new QPushButton(QStringLiteral("确认"));
    m_confirm->setObjectName(QStringLiteral("qvDialogConfirm"));
    styleButton(m_confirm, ButtonKind::Primary);
    addFooterButton(m_cancel);
    addFooterButton(m_confirm);
    connect(m_cancel, &QPushButton::clicked, this, [this] { answer(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { answer(true); });
}

void ConfirmDialog::setMessage(const QString& message) {
    m_message->setText(message);
}

QString ConfirmDialog::message() const {
    return m_message->text();
}

void ConfirmDialog::setDetail(const QString& detail) {
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

void ConfirmDialog::setConfirmText(const QString& text) {
    m_confirm->setText(text);
}

void ConfirmDialog::setConfirmStyle(ConfirmStyle style) {
    styleButton(m_confirm,
                style == ConfirmStyle::Danger ? ButtonKind::Danger : ButtonKind::Primary);
}

void ConfirmDialog::answer(bool confirmed) {
    if (!isOpen())
        return;
    close();
    if (confirmed)
        Q_EMIT this->confirmed();
    else
        Q_EMIT cancelled();
    Q_EMIT finished(confirmed);
}

} // namespace qv
