#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "domain/dates.h"

class QComboBox;
class QPushButton;

namespace qv {

enum class DatePart { Year, Month, Day };

// Which years the year selector offers. Hire and leave dates reach back to the first years a
// payroll clerk meets in a roster (long-serving staff hired in the 1990s) and one year past
// the tax year (a hire agreed for next January).
enum class YearChoices { AroundHint, Employment };
inline constexpr int kFirstEmploymentYear = 1990;

// The years the year selector offers: the hint year ±5 (for Employment: 1990 to the hint year
// + 1), plus the shown date's year in its sorted place when it lies outside. Only years a
// stored date can hold (1970–2100) are offered, so that a choice never turns into a different
// year on its way to the record.
std::vector<int> dateYearChoices(const std::optional<DateParts>& shown, int hintYear,
                                 YearChoices choices = YearChoices::AroundHint);

// The value a choice in one selector makes out of the current value (any readable date
// text, or none): the part replaced, the day pulled back to the month's last day when it
// would overflow, written YYYY-MM-DD. Without a current date the base is 1 January of the
// hint year.
QString applyDateChoice(const QString& currentValue, int hintYear, DatePart part, int chosen);

// A date as three selectors: year, month, day, plus "清空" when empty is allowed and a
// date is present. It never changes by itself: a choice is reported through valueEdited()
// and the field keeps showing its value until the owner sets a new one, so that an owner
// asking for confirmation first shows the old date again when the user says no.
//
// Without a date, a year alone is not a date: the year chosen is only held (and shown) as
// the year of the date being built, the month selector opens up, and the month choice
// reports that year, that month and day 1. Reporting 1 January at the year choice would ask
// to confirm a date nobody meant, and a leave date of 1 January clears eleven months.
class ChineseDateInput final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChineseDateInput)
public:
    explicit ChineseDateInput(QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const { return m_value; }
    // None: the current calendar year.
    void setHintYear(std::optional<int> year);
    std::optional<int> hintYear() const { return m_hintYear; }
    void setAllowEmpty(bool allow);
    bool allowEmpty() const { return m_allowEmpty; }
    void setYearChoices(YearChoices choices);
    // Forgets a year chosen without a date, for an owner that now shows another record
    // whose date is empty too (setValue alone would see no change).
    void dropDraft();

    QComboBox* yearSelector() const { return m_year; }

    // The user is at work in the field: one of its lists is open, a year waits for its
    // month, or the keyboard focus is inside it (also when the field sits in a board card,
    // behind a graphics proxy). A host that shows live fields only under the pointer keeps
    // such a field.
    bool isEngaged() const;

Q_SIGNALS:
    // A full date YYYY-MM-DD, or the empty text when cleared.
    void valueEdited(const QString& value);
    // A list opened or closed, or the focus came into or left the field.
    void engagementChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void onChosen(DatePart part, int index);
    int effectiveHintYear() const;
    void watchSelector(QComboBox* combo);

    QString m_value;
    std::optional<int> m_hintYear;
    bool m_allowEmpty = false;
    YearChoices m_yearChoices = YearChoices::AroundHint;
    // The year chosen while there is no date yet; the base of the next choice.
    std::optional<int> m_draftYear;

    QComboBox* m_year = nullptr;
    QComboBox* m_month = nullptr;
    QComboBox* m_day = nullptr;
    QPushButton* m_clear = nullptr;
    // What each selector shows for the current value; a choice of the same entry is no change.
    int m_shownYearIndex = -1;
    int m_shownMonthIndex = -1;
    int m_shownDayIndex = -1;
};

} // namespace qv
