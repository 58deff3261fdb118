#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/widgets/employee_list_model.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QTimer;
class QToolButton;

namespace qv {

class PickerPressWatcher;

// The employee picker at the top of several panels: a label, a search field with a
// chevron button inside its right end, and below it a list of the matching employees.
// It is given the roster as plain {id, name} items and the selected id, and reports a
// choice through employeeChosen(); it keeps no selection of its own beyond showing it.
//
// The list is drawn over the content below the field as a child of the field's window, so
// it stays inside the window (or inside the board card) and scales with the board.
class EmployeeCombobox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmployeeCombobox)
public:
    explicit EmployeeCombobox(QWidget* parent = nullptr);
    ~EmployeeCombobox() override;

    void setLabel(const QString& label);
    QString label() const;
    void setPlaceholder(const QString& placeholder);

    // `nameOrder` as EmployeeListModel::setEmployees takes it.
    void setEmployees(const QList<EmployeeItem>& employees,
                      const std::vector<std::size_t>* nameOrder = nullptr);
    void setSelectedEmployeeId(const QString& id);
    QString selectedEmployeeId() const;

    bool isListOpen() const { return m_open; }
    // The active entry of the shown list (-1 with nothing to choose).
    int activeRow() const;

    // The list lives in a popup that leaves the picker's widget tree while it is open.
    QListView* listView() const { return m_list; }
    EmployeeListModel* model() const { return m_model; }

Q_SIGNALS:
    void employeeChosen(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class PickerPressWatcher;

    void openList();
    void closeList();
    // Closes the list, puts the selected name back and takes the focus off the field.
    void cancel();
    void choose(int row);
    // Takes the keyboard focus off the field, also where the picker lives in a board card.
    void releaseFocus();
    void moveActive(int delta);
    void onTextEdited(const QString& text);
    void onTogglePressed();
    void onFocusLeft();
    void showSelectedName();
    void refreshEnabled();
    void refreshToggle();
    void refreshFieldWidth();
    void placePopup();
    void watchAncestors(bool watch);
    bool isInsidePicker(const QObject* object) const;
    void handleGlobalPress(QObject* receiver);
    bool canOpen() const;

    EmployeeListModel* m_model = nullptr;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_toggle = nullptr;
    QPointer<QFrame> m_popup;
    QListView* m_list = nullptr;
    // Compared with, never called: its end still reaches eventFilter while the list that
    // owns it is half destroyed.
    QWidget* m_listViewport = nullptr;
    QTimer* m_blurTimer = nullptr;
    PickerPressWatcher* m_pressWatcher = nullptr;
    QString m_placeholder;
    QList<QPointer<QWidget>> m_watched;
    QPointer<QWidget> m_sizeWindow;

    bool m_open = false;
    // Set by every closing until the events then being handled are over, so that the
    // focus returning to the field does not open the list again at once.
    bool m_reopenBlocked = false;
    // A press somewhere in the window is judged once all deliveries of it are done: the
    // board's view sees a press before the card inside it does.
    bool m_pressCheckPending = false;
    bool m_pressInside = false;
    bool m_appFilterInstalled = false;
    // The list was opened by the focus that the current mouse press brought to the field.
    bool m_openedByThisPress = false;
};

} // namespace qv
