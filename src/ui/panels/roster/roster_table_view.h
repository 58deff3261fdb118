#pragma once

#include <QCache>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>

#include "ui/panels/roster/roster_table_model.h"

class QLabel;

namespace qv {

class ChineseDateInput;

// Draws and drives the cells of the roster that hold controls. Nothing here is a widget
// per row: the two date columns are painted from a hidden "stamp" date field (so an idle
// cell looks exactly like the live field), the check boxes and the delete button are
// painted and take their clicks through editorEvent(). Only the date cell under the mouse
// (or under the keyboard) gets a real ChineseDateInput, opened by RosterTableView.
class RosterCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RosterCellDelegate)
public:
    explicit RosterCellDelegate(QObject* parent = nullptr);
    ~RosterCellDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Dates never go through the model: a choice is a proposal the store must confirm.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The part of a cell that is a control (date selectors, check box, delete button);
    // empty where the cell has none. A click there does not select the row.
    QRect controlRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

Q_SIGNALS:
    // A date field reported a value; column is HireDate or LeaveDate.
    void dateEdited(const QString& employeeId, int column, const QString& value);
    void deleteClicked(const QString& employeeId);
    // The 工号 cell was pressed: the employee's details are to be opened.
    void detailsClicked(const QString& employeeId);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    struct Stamp {
        QPixmap pixmap;
        QRect controls; // relative to the date area
    };
    ChineseDateInput* stampField() const;
    // pixelsPerUnit: device pixels per pixel of the cell (the screen's ratio times the board's
    // zoom); the picture carries it as its device pixel ratio.
    const Stamp& dateStamp(const QModelIndex& index, const QSize& size, qreal pixelsPerUnit) const;
    QRect checkBoxRect(const QStyleOptionViewItem& option) const;
    QRect deleteButtonRect(const QStyleOptionViewItem& option) const;

    mutable std::unique_ptr<ChineseDateInput> m_stamp;
    mutable QCache<QString, Stamp> m_stamps;
    QPersistentModelIndex m_pressed; // press and release must hit the same control
};

// The roster's table: fixed-height rows, no selection model of its own (the highlighted
// row is the store's selected employee), a live date field only where the mouse or the
// keyboard is, and the empty-roster text across all columns.
class RosterTableView final : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RosterTableView)
public:
    explicit RosterTableView(QWidget* parent = nullptr);

    void setRosterModel(RosterTableModel* model);
    RosterCellDelegate* cellDelegate() const { return m_delegate; }

    // Opens the live date field of a cell (for the keyboard, and for tests) and returns it.
    ChineseDateInput* dateEditor(int row, int column);
    // How many live date fields exist right now (at most a couple, whatever the roster).
    int liveEditorCount() const;

    static constexpr int kRowHeight = 42;

Q_SIGNALS:
    // A click on a row outside its controls.
    void rowClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool onControl(const QModelIndex& index, const QPoint& pos) const;
    void hover(const QModelIndex& index);
    void openLiveEditor(const QModelIndex& index);
    void schedulePrune();
    void prune();
    void refreshEmpty();

    RosterTableModel* m_model = nullptr;
    RosterCellDelegate* m_delegate = nullptr;
    QLabel* m_empty = nullptr;
    QPersistentModelIndex m_hovered;
    QList<QPersistentModelIndex> m_live;
    QPoint m_lastMouse{-1, -1};
    bool m_prunePending = false;
};

} // namespace qv
