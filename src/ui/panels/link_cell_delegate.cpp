#include "ui/panels/link_cell_delegate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qv {

void LinkCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(kLinkCellRole).toBool())
        option->font.setUnderline(true);
    // A selected row keeps the colours the model gives (a difference stays indigo or amber):
    // selection is the row's background, not a reason to hide what the figure says.
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>())
        option->palette.setBrush(QPalette::HighlightedText, foreground.value<QBrush>());
}

void LinkCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid())
        painter->fillRect(option.rect, background.value<QColor>());
    QStyledItemDelegate::paint(painter, option, index);
}

bool LinkCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!index.data(kLinkCellRole).toBool())
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        // The view hands a release over only when it ends a press on this same cell.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        Q_EMIT linkActivated(index);
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // The first click already opened what the link opens.
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Select) {
            Q_EMIT linkActivated(index);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace qv
