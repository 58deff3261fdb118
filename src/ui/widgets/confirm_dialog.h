#pragma once

#include "ui/widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace qv {

enum class ConfirmStyle { Primary, Danger };

// A dialog that asks one question. Only its two buttons close it: no cross, no backdrop
// click, no key. The answer arrives as finished(bool) (also as confirmed()/cancelled()),
// which a coroutine can await with qCoro(dialog, &ConfirmDialog::finished).
class ConfirmDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit ConfirmDialog(QWidget* host);

    void setMessage(const QString& message);
    QString message() const;
    // A smaller, muted line under the message; hidden when empty.
    void setDetail(const QString& detail);
    void setConfirmText(const QString& text);
    void setConfirmStyle(ConfirmStyle style);

    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void confirmed();
    void cancelled();
    void finished(bool confirmed);

private:
    void answer(bool confirmed);

    QLabel* m_message = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace qv
