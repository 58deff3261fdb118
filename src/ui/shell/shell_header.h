#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QFrame>

#include "ui/shell/shell_logic.h"
#include "ui/shell/year_selector.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qv {

class ElidedLabel;

// The navigation header: brand, current unit, years, unit management and switching, the
// tool group and "退出". It only shows state and reports presses; the shell acts.
class ShellHeader final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShellHeader)
public:
    explicit ShellHeader(QWidget* parent = nullptr);

    struct State {
        std::optional<std::string> unitName;
        YearSelector::Data years;
        std::vector<UnitEntry> units;
        std::optional<std::string> currentUnitId;
        bool storageButtonsEnabled = false;
        // Years, unit management and the unit switcher (off while a restore runs).
        bool navigationEnabled = true;
        bool exiting = false;
        QString dataLocation;
        // What undo and redo would do; empty disables the button.
        QString undoLabel;
        QString redoLabel;
        bool operator==(const State&) const = default;
    };
    void setState(const State& state);

    YearSelector* yearSelector() const { return m_years; }
    QPushButton* unitManagementButton() const { return m_manage; }
    QPushButton* saveNowButton() const { return m_saveNow; }
    QPushButton* undoButton() const { return m_undo; }
    QPushButton* redoButton() const { return m_redo; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* saveLayoutButton() const { return m_saveLayout; }
    QPushButton* resetLayoutButton() const { return m_resetLayout; }
    QPushButton* dataLocationButton() const { return m_dataLocation; }
    QPushButton* quitButton() const { return m_quit; }

Q_SIGNALS:
    void unitChosen(const std::string& unitId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshWidths();
    void refreshSwitcherToolTip();

    QWidget* m_chip = nullptr;
    QLabel* m_chipDot = nullptr;
    ElidedLabel* m_unitName = nullptr;
    QFrame* m_dividerUnit = nullptr;
    QFrame* m_dividerTools = nullptr;
    YearSelector* m_years = nullptr;
    QPushButton* m_manage = nullptr;
    QComboBox* m_switcher = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    QPushButton* m_saveNow = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_saveLayout = nullptr;
    QPushButton* m_resetLayout = nullptr;
    QPushButton* m_dataLocation = nullptr;
    QPushButton* m_quit = nullptr;
    std::vector<UnitEntry> m_units;
    bool m_updatingSwitcher = false;
    // What is shown, so that a change of one part (the undo label while the user types)
    // leaves the rest of the header untouched: no relayout, no repaint of the whole row.
    std::optional<State> m_shown;
};

} // namespace qv
