#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>
#include <QLabel>
#include <QPointer>

#include <QCoroTask>

#include <functional>

#include "persistence/workspace_repository.h"
#include "ui/widgets/modal_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qv {

class AsyncRepository;
class ConfirmDialog;

// Creating and deleting accounting units. In its welcome form (no unit is open) it cannot
// be closed; the shell keeps it open until a unit exists.
class UnitManagementDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnitManagementDialog)
public:
    explicit UnitManagementDialog(QWidget* host);

    struct Inputs {
        std::shared_ptr<AsyncRepository> repo;
        std::optional<std::string> currentUnitId;
        int defaultYear = 2025;
        bool welcome = false;
        // Writes the open workspace's pending edits. A unit is deleted only after that,
        // so that a late save of its workspace cannot bring the unit back.
        std::function<QFuture<void>()> flushPending;
    };
    // Applied on every opening, and while open when the repository or default year change.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // Opens (or refreshes, when already open) with the list reloaded and the form emptied.
    void openFresh();

    QLineEdit* nameField() const { return m_name; }
    const std::vector<OrganizationSummary>& units() const { return m_units; }

    // The steps behind "添加" and "确认删除", awaitable for the shell and tests.
    QCoro::Task<> addUnit();
    QCoro::Task<> deleteUnit(std::string unitId);
    // Opens the small rename dialog for the unit (the row's "重命名").
    void askRename(const OrganizationSummary& unit);
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* quitButton() const { return m_quit; }

Q_SIGNALS:
    // A unit was created (its id and start year), or one was deleted while others remain.
    void unitCreated(const std::string& unitId, int startYear);
    void unitDeleted(bool wasCurrent);
    void allUnitsDeleted();
    // Emitted when a reload of the list finished (tests wait for it).
    void unitsReloaded();
    // A unit got a new name (already saved).
    void unitRenamed(const std::string& unitId, const std::string& name);
    // The ways out of the welcome form: restore a backup, or quit.
    void restoreRequested();
    void quitRequested();

private:
    // Starts a flow that nobody awaits through the one handler that reports its failures,
    // in the notification area of the window this dialog lies in.
    void launch(QCoro::Task<> flow);
    QCoro::Task<> reloadUnits();
    void refreshForm();
    void refreshTable();
    void setError(const QString& text);
    void askDelete(const OrganizationSummary& unit);
    QCoro::Task<> renameUnit(std::string unitId, QString text, QPointer<ModalDialog> dialog,
                             QPointer<QLabel> error);
    void handleCloseRequest();

    Inputs m_inputs;
    std::vector<OrganizationSummary> m_units;
    QLabel* m_note = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_year = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_quit = nullptr;
    QPointer<ModalDialog> m_rename;
    QLabel* m_error = nullptr;
    QTableWidget* m_table = nullptr;
    ConfirmDialog* m_confirm = nullptr;
    bool m_working = false;
};

} // namespace qv
