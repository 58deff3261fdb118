#pragma once

#include <QTableView>

namespace qv {

// A table whose first column stays in place when the rest scrolls sideways: a second,
// borderless view over the same model and selection shows only that column and lies over
// the left edge of this one, following its vertical scrolling and row heights.
//
// Cells whose model answers true in kLinkCellRole show a pointing hand under the mouse,
// and Enter on the current one reports linkActivated (the delegate reports clicks and Space).
class FrozenColumnTableView final : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrozenColumnTableView)
public:
    explicit FrozenColumnTableView(QWidget* parent = nullptr);
    ~FrozenColumnTableView() override;

    void setModel(QAbstractItemModel* model) override;
    QTableView* frozenView() const { return m_frozen; }
    // Every row this tall, in both views (rows are never measured one by one).
    void setUniformRowHeight(int height);
    // Width of the first column, kept equal in both views.
    void setFrozenColumnWidth(int width);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void linkActivated(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeFrozenView();
    void hideScrolledColumns();

    QTableView* m_frozen = nullptr;
    bool m_linkCursor = false;
};

} // namespace qv
