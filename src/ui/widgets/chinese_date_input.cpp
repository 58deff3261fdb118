#include "ui/widgets/chinese_date_input.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

#include "ui/widgets/flow_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {

namespace {

// The years a stored date can hold; parseDateText clamps anything else into this range.
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 2100;
constexpr int kSelectorMinWidth = 68;

std::optional<DateParts> readDate(const QString& text) {
    return parseDateText(text.toStdString());
}

} // namespace

std::vector<int> dateYearChoices(const std::optional<DateParts>& shown, int hintYear,
                                 YearChoices choices) {
    std::vector<int> years;
    const bool employment = choices == YearChoices::Employment;
    const int first = employment ? std::min(kFirstEmploymentYear, hintYear) : hintYear - 5;
    const int last = employment ? hintYear + 1 : hintYear + 5;
    for (int y = first; y <= last; ++y)
        if (y >= kFirstYear && y <= kLastYear)
            years.push_back(y);
    if (shown && std::find(years.begin(), years.end(), shown->year) == years.end()) {
        years.push_back(shown->year);
        std::sort(years.begin(), years.end());
    }
    return years;
}

QString applyDateChoice(const QString& currentValue, int hintYear, DatePart part, int chosen) {
    DateParts d = readDate(currentValue).value_or(DateParts{hintYear, 1, 1});
    switch (part) {
    case DatePart::Year:
        d.year = chosen;
        break;
    case DatePart::Month:
        d.month = chosen;
        break;
    case DatePart::Day:
        d.day = chosen;
        break;
    }
    // 31 April and 30 February become the last day of their month.
    d.day = std::min(d.day, daysInMonth(d.year, d.month));
    return QString::fromStdString(formatIsoDate(d));
}

ChineseDateInput::ChineseDateInput(QWidget* parent) : QWidget(parent) {
    auto* flow = new FlowLayout(this, 6, 6);

    auto makeSelector = [this, flow](const QString& name) {
        auto* combo = new QComboBox;
        keepListOnScreen(combo);
        combo->setParent(this);
        combo->setAccessibleName(name);
        combo->setPlaceholderText(name);
        combo->setMinimumWidth(kSelectorMinWidth);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setMaxVisibleItems(12);
        ignoreWheelWhenClosed(combo);
        flow->addWidget(combo);
        watchSelector(combo);
        return combo;
    };
    m_year = makeSelector(QStringLiteral("年"));
    m_year->setObjectName(QStringLiteral("dateYear"));
    m_month = makeSelector(QStringLiteral("月"));
    m_month->setObjectName(QStringLiteral("dateMonth"));
    m_day = makeSelector(QStringLiteral("日"));
    m_day->setObjectName(QStringLiteral("dateDay"));

    m_clear = new QPushButton(QStringLiteral("清空"), this);
    m_clear->setObjectName(QStringLiteral("dateClear"));
    m_clear->setToolTip(QStringLiteral("清空日期"));
    styleButton(m_clear, ButtonKind::Ghost, ButtonSize::Small);
    flow->addWidget(m_clear);
    m_clear->installEventFilter(this);

    connect(m_year, &QComboBox::activated, this, [this](int i) { onChosen(DatePart::Year, i); });
    connect(m_month, &QComboBox::activated, this, [this](int i) { onChosen(DatePart::Month, i); });
    connect(m_day, &QComboBox::activated, this, [this](int i) { onChosen(DatePart::Day, i); });
    connect(m_clear, &QPushButton::clicked, this, [this] { Q_EMIT valueEdited(QString()); });

    refresh();
}

void ChineseDateInput::setValue(const QString& value) {
    if (value == m_value)
        return;
    m_value = value;
    m_draftYear.reset();
    refresh();
}

void ChineseDateInput::setHintYear(std::optional<int> year) {
    if (year == m_hintYear)
        return;
    m_hintYear = year;
    m_draftYear.reset();
    refresh();
}

void ChineseDateInput::setAllowEmpty(bool allow) {
    if (allow == m_allowEmpty)
        return;
    m_allowEmpty = allow;
    m_draftYear.reset();
    refresh();
}

void ChineseDateInput::setYearChoices(YearChoices choices) {
    if (choices == m_yearChoices)
        return;
    m_yearChoices = choices;
    refresh();
}

void ChineseDateInput::dropDraft() {
    if (!m_draftYear)
        return;
    m_draftYear.reset();
    refresh();
}

void ChineseDateInput::watchSelector(QComboBox* combo) {
    combo->installEventFilter(this);
    // The list is a window of its own (an item of the scene inside a board card); its
    // showing and hiding tell when the user is choosing.
    combo->view()->window()->installEventFilter(this);
}

bool ChineseDateInput::isEngaged() const {
    // A year chosen without a date waits for its month; the field must not lose it.
    if (m_draftYear && !readDate(m_value))
        return true;
    for (const QComboBox* combo : {m_year, m_month, m_day})
        if (combo->view()->isVisible())
            return true;
    // Asked of the field's own window: inside a card, the application's focus widget is the
    // board, while the card's window knows which selector the scene's focus is on.
    const QWidget* focus = window()->focusWidget();
    return focus && isAncestorOf(focus) && focus->hasFocus();
}

bool ChineseDateInput::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (watched == m_year || watched == m_month || watched == m_day || watched == m_clear)
            Q_EMIT engagementChanged();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != m_year && watched != m_month && watched != m_day && watched != m_clear)
            Q_EMIT engagementChanged();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

int ChineseDateInput::effectiveHintYear() const {
    return m_hintYear.value_or(QDate::currentDate().year());
}

void ChineseDateInput::refresh() {
    const std::optional<DateParts> date = readDate(m_value);
    const int hint = effectiveHintYear();
    const bool emptyEntries = m_allowEmpty && !date;
    // The year being built, 0 for none (plain ints: GCC misreads optionals here).
    const int draft = !date && m_draftYear ? *m_draftYear : 0;

    const QSignalBlocker blockYear(m_year);
    const QSignalBlocker blockMonth(m_month);
    const QSignalBlocker blockDay(m_day);

    m_year->clear();
    if (emptyEntries)
        m_year->addItem(QStringLiteral("年"));
    const std::optional<DateParts> shown = date ? date
                                           : draft
                                               ? std::optional<DateParts>(DateParts{draft, 1, 1})
                                               : std::nullopt;
    for (int y : dateYearChoices(shown, hint, m_yearChoices))
        m_year->addItem(QStringLiteral("%1年").arg(y), y);

    m_month->clear();
    if (emptyEntries)
        m_month->addItem(QStringLiteral("月"));
    for (int m = 1; m <= 12; ++m)
        m_month->addItem(QStringLiteral("%1月").arg(m), m);

    // With no date the day list is that of January of the year being built.
    const int shownYear = date ? date->year : draft ? draft : hint;
    const int shownMonth = date ? date->month : 1;
    m_day->clear();
    if (emptyEntries)
        m_day->addItem(QStringLiteral("日"));
    for (int d = 1, n = daysInMonth(shownYear, shownMonth); d <= n; ++d)
        m_day->addItem(QStringLiteral("%1日").arg(d), d);

    if (date) {
        m_shownYearIndex = m_year->findData(date->year);
        m_shownMonthIndex = m_month->findData(date->month);
        m_shownDayIndex = m_day->findData(date->day);
    } else if (emptyEntries) {
        m_shownYearIndex = draft ? m_year->findData(draft) : 0;
        m_shownMonthIndex = m_shownDayIndex = 0;
    } else {
        // No date and empty not allowed: nothing chosen; the placeholders "年", "月", "日"
        // show (or the year being built), and a choice makes a date from 1 January of it.
        m_shownYearIndex = draft ? m_year->findData(draft) : -1;
        m_shownMonthIndex = m_shownDayIndex = -1;
    }
    m_year->setCurrentIndex(m_shownYearIndex);
    m_month->setCurrentIndex(m_shownMonthIndex);
    m_day->setCurrentIndex(m_shownDayIndex);

    // Once a year is chosen the month can be; the day follows the month.
    m_month->setEnabled(!emptyEntries || draft != 0);
    m_day->setEnabled(!emptyEntries);
    // A field that may come to hold "清空" keeps its room: the button appearing with the
    // first date must not push the selectors out from under the pointer.
    QSizePolicy clearPolicy = m_clear->sizePolicy();
    if (clearPolicy.retainSizeWhenHidden() != m_allowEmpty) {
        clearPolicy.setRetainSizeWhenHidden(m_allowEmpty);
        m_clear->setSizePolicy(clearPolicy);
    }
    m_clear->setVisible(m_allowEmpty && date.has_value());
}

void ChineseDateInput::onChosen(DatePart part, int index) {
    QComboBox* combo = part == DatePart::Year ? m_year : part == DatePart::Month ? m_month : m_day;
    const int shown = part == DatePart::Year    ? m_shownYearIndex
                      : part == DatePart::Month ? m_shownMonthIndex
                                                : m_shownDayIndex;
    if (index == shown || index < 0)
        return;
    const bool hasDate = readDate(m_value).has_value();
    const QVariant entry = combo->itemData(index);
    QString next;
    if (!entry.isValid()) {
        // The year selector's empty entry clears; without a date it only drops the year
        // being built. The other empty entries sit in disabled selectors.
        if (part != DatePart::Year || !m_allowEmpty || !hasDate) {
            m_draftYear.reset();
            refresh();
            return;
        }
    } else if (!hasDate && part == DatePart::Year) {
        m_draftYear = entry.toInt();
        refresh();
        return;
    } else {
        const int baseYear =
            hasDate ? effectiveHintYear() : m_draftYear.value_or(effectiveHintYear());
        next = applyDateChoice(m_value, baseYear, part, entry.toInt());
    }
    // Keep showing our own value; the owner answers with setValue when it takes the change
    // (a change it declines leaves the field as it was, without the year being built).
    m_draftYear.reset();
    refresh();
    Q_EMIT valueEdited(next);
}

} // namespace qv
