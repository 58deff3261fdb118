#pragma once

#include <optional>
#include <vector>

#include "ui/widgets/modal_dialog.h"

class QPushButton;

namespace qv {

// Every year of the unit, for the years the header has no room for.
class YearHistoryDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YearHistoryDialog)
public:
    YearHistoryDialog(QWidget* host, const std::vector<int>& yearsNewestFirst,
                      std::optional<int> current);
    QList<QPushButton*> yearButtons() const { return m_buttons; }

Q_SIGNALS:
    void yearChosen(int year);

private:
    QList<QPushButton*> m_buttons;
};

} // namespace qv
