#pragma once

#include <QStyledItemDelegate>

namespace qv {

// A model answers true in this role for cells that act as a button (the all-staff panel's
// difference totals): drawn as underlined text, pressed with the mouse, Space or Enter.
inline constexpr int kLinkCellRole = Qt::UserRole + 50;

// Paints link cells as underlined text in the colour the model gives (the difference
// styling) and reports a click on one. Other cells are drawn as usual, except that a row
// background the model asks for (the highlighted totals) is laid under the cell first: the
// application style sheet's item rule would otherwise paint over it. A selected row keeps
// the text colours the model gives. No widget per cell: the all-staff table has thousands
// of rows.
class LinkCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkCellDelegate)
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void linkActivated(const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace qv
