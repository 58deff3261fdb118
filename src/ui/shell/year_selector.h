#pragma once

#include <optional>
#include <vector>

#include <QFrame>

class QHBoxLayout;
class QPushButton;

namespace qv {

// The header's tax-year group: the year chips of the current unit, "…" for earlier years
// and the chip that creates the next year.
class YearSelector final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YearSelector)
public:
    explicit YearSelector(QWidget* parent = nullptr);

    struct Data {
        std::vector<int> years; // newest first
        std::optional<int> current;
        std::optional<int> next;
        std::optional<int> latest;
        bool disabled = true;
        bool operator==(const Data&) const = default;
    };
    void setData(const Data& data);
    const Data& data() const { return m_data; }

    // The chips as shown, for tests and the screenshot tool.
    QList<QPushButton*> yearChips() const { return m_yearChips; }

Q_SIGNALS:
    void yearChosen(int year);
    void historyRequested();
    void createNextRequested();

private:
    void rebuild();

    Data m_data;
    bool m_built = false;
    QHBoxLayout* m_chips = nullptr;
    QList<QPushButton*> m_yearChips;
    QPushButton* m_history = nullptr;
    QPushButton* m_create = nullptr;
};

} // namespace qv
