#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QTimer;

namespace qv {

// The text an amount field shows for a value: empty for none (and for 0 in an ordinary
// field, which never shows a zero), "0" for 0 in a nullable field, else the shortest
// decimal text that reads back as the same number; a positive value too small to write
// without an exponent shows as "0.00".
QString formatAmountInput(std::optional<double> value, bool nullable);

// What one edit of the text does.
struct AmountEdit {
    bool accepted = false;          // false: the edit is refused and the previous text stays
    QString shownText;              // what the field shows after the edit
    std::optional<double> reported; // the value reported (none only for a nullable field)
};
AmountEdit evaluateAmountEdit(const QString& text, bool nullable);

// Why an edit that would have made `attempted` is refused, in the words shown at the field.
QString amountEditRefusal(const QString& attempted);

// What leaving the field does with its text.
struct AmountCommit {
    QString shownText;
    std::optional<double> reported;
};
AmountCommit commitAmountText(const QString& text, bool nullable);

// A one-line field for an amount in yuan: digits and one decimal point, right-aligned in
// the monospaced font. A refused keystroke says why, briefly, at the field. Every accepted edit is
// reported at once, and leaving the field reports its value once more and tidies the text. While it
// has the focus, values set from outside do not overwrite what is being typed.
class AmountInput final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AmountInput)
public:
    explicit AmountInput(QWidget* parent = nullptr);

    void setNullable(bool nullable);
    bool isNullable() const { return m_nullable; }
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }

Q_SIGNALS:
    // A number not below 0, or none (nullable fields only).
    void valueEdited(std::optional<double> value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextEdited(const QString& text);
    // Says for a moment, just under the field, why a keystroke was refused.
    void showRefusal(const QString& reason);

    bool m_nullable = false;
    bool m_editing = false;
    std::optional<double> m_value;
    QPointer<QLabel> m_refusal;
    QTimer* m_refusalTimer = nullptr;
};

} // namespace qv
