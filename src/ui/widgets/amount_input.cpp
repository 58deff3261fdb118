#include "ui/widgets/amount_input.h"

#include <QFocusEvent>
#include <QLabel>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "domain/money.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {

bool isBareText(const QString& text) {
    return text.isEmpty() || text == u"." || text == u"-";
}

// Digits with at most one decimal point anywhere among them; nothing else.
bool isAmountText(const QString& text) {
    int points = 0;
    for (QChar c : text) {
        if (c == u'.') {
            if (++points > 1)
                return false;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// "12." reads 12 and ".5" reads 0.5; the text holds only ASCII digits and one point. The
// digits are rounded to fen as typed (1.005 → 1.01), never through a double. Above the
// ceiling there is no value: the edit is refused and the field keeps its last good one.
std::optional<double> readAmount(const QString& text) {
    const std::string s = text.toStdString();
    const AmountText read = readAmountText(s);
    if (read.status != AmountText::Status::Ok)
        return std::nullopt;
    return fromFen(read.fen);
}

} // namespace

QString formatAmountInput(std::optional<double> value, bool nullable) {
    if (!value || !std::isfinite(*value))
        return {};
    const double v = *value;
    if (v == 0)
        return nullable ? QStringLiteral("0") : QString();
    if (std::fabs(v) < 1e-6) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return QString::fromLatin1(buf);
    }
    return QString::fromStdString(shortestNumber(v));
}

AmountEdit evaluateAmountEdit(const QString& text, bool nullable) {
    const std::optional<double> none = nullable ? std::nullopt : std::optional<double>(0.0);
    if (isBareText(text))
        return {true, text == u"-" ? QString() : text, none};
    if (!isAmountText(text))
        return {false, {}, {}};
    const std::optional<double> v = readAmount(text);
    // Above 1,000,000,000 yuan: refused like any other unreadable text.
    if (!v)
        return {false, {}, {}};
    return {true, text, v};
}

QString amountEditRefusal(const QString& attempted) {
    if (attempted.contains(u'e') || attempted.contains(u'E'))
        return QStringLiteral("只能输入数字和小数点，不能用科学计数法（如 1e9）");
    if (attempted.contains(u'-'))
        return QStringLiteral("金额不能为负数");
    if (!isAmountText(attempted) && attempted.count(u'.') < 2)
        return QStringLiteral("只能输入数字和小数点");
    if (attempted.count(u'.') > 1)
        return QStringLiteral("只能有一个小数点");
    return QStringLiteral("金额不能超过 1,000,000,000 元");
}

AmountCommit commitAmountText(const QString& text, bool nullable) {
    const std::optional<double> v =
        text.isEmpty() || text == u"." || text == u"-" ? std::nullopt : readAmount(text);
    if (!v)
        return {QString(), nullable ? std::nullopt : std::optional<double>(0.0)};
    return {formatAmountInput(v, nullable), v};
}

namespace {

// Refuses an edit before it reaches the text, so the cursor and the undo history stay
// where they were; typed keys, pasted text and input-method commits all pass through here.
class AmountValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        if (evaluateAmountEdit(input, false).accepted)
            return Acceptable;
        m_refused = input;
        return Invalid;
    }
    // The text the last refused edit would have made, for saying why.
    const QString& refused() const { return m_refused; }

private:
    mutable QString m_refused;
};

// How long the reason for a refused keystroke stays at the field.
constexpr int kRefusalShownMs = 2500;

} // namespace

AmountInput::AmountInput(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* validator = new AmountValidator(this);
    setValidator(validator);
    // A refused keystroke would otherwise just vanish ("1e9" becoming "19" without a word).
    connect(this, &QLineEdit::inputRejected, this,
            [this, validator] { showRefusal(amountEditRefusal(validator->refused())); });
    m_refusalTimer = new QTimer(this);
    m_refusalTimer->setSingleShot(true);
    m_refusalTimer->setInterval(kRefusalShownMs);
    connect(m_refusalTimer, &QTimer::timeout, this, [this] {
        if (m_refusal)
            m_refusal->hide();
    });
    setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText |
                        Qt::ImhNoAutoUppercase);
    connect(this, &QLineEdit::textEdited, this, &AmountInput::onTextEdited);
    setValue(std::nullopt);
}

void AmountInput::setNullable(bool nullable) {
    m_nullable = nullable;
    if (!m_editing)
        setText(formatAmountInput(m_value, m_nullable));
}

void AmountInput::setValue(std::optional<double> value) {
    m_value = value;
    if (!m_editing)
        setText(formatAmountInput(m_value, m_nullable));
}

void AmountInput::onTextEdited(const QString& text) {
    const AmountEdit edit = evaluateAmountEdit(text, m_nullable);
    if (!edit.accepted)
        return; // the validator has already kept such an edit out
    if (edit.shownText != text)
        setText(edit.shownText);
    m_value = edit.reported;
    Q_EMIT valueEdited(edit.reported);
}

void AmountInput::showRefusal(const QString& reason) {
    // A label of the field's own window rather than a tool tip: the next keystroke would close
    // a tool tip at once, and a panel on the board lives in a window of its own.
    QWidget* host = window();
    if (!m_refusal) {
        m_refusal = new QLabel(host);
        m_refusal->setObjectName(QStringLiteral("amountRefusal"));
        m_refusal->setAttribute(Qt::WA_TransparentForMouseEvents);
        styleBanner(m_refusal, BannerKind::Info);
        m_refusal->setWordWrap(false);
    }
    m_refusal->setText(reason);
    m_refusal->adjustSize();
    QPoint at = mapTo(host, QPoint(0, height() + 2));
    at.setX(std::max(
        0, std::min(at.x() + width() - m_refusal->width(), host->width() - m_refusal->width())));
    m_refusal->move(at);
    m_refusal->raise();
    m_refusal->show();
    m_refusalTimer->start();
}

void AmountInput::focusInEvent(QFocusEvent* event) {
    m_editing = true;
    QLineEdit::focusInEvent(event);
}

void AmountInput::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A context menu borrows the focus for a moment; that is not leaving the field.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    m_editing = false;
    if (m_refusal)
        m_refusal->hide();
    const AmountCommit commit = commitAmountText(text(), m_nullable);
    setText(commit.shownText);
    m_value = commit.reported;
    Q_EMIT valueEdited(commit.reported);
}

} // namespace qv
