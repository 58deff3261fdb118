#include "ui/panels/results/frozen_column_table_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/panels/link_cell_delegate.h"
#include "ui/widgets/theme.h"

namespace qv {

FrozenColumnTableView::FrozenColumnTableView(QWidget* parent) : QTableView(parent) {
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(QStringLiteral("qvFrozenColumn"));
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollMode(ScrollPerPixel);
    m_frozen->setSelectionBehavior(SelectRows);
    m_frozen->setSelectionMode(SingleSelection);
    m_frozen->setEditTriggers(NoEditTriggers);
    m_frozen->setShowGrid(false);
    m_frozen->setWordWrap(false);
    viewport()->stackUnder(m_frozen);
    // The square where the two scroll bars meet stays see-through.
    auto* corner = new QWidget(this);
    corner->setAttribute(Qt::WA_TranslucentBackground);
    setCornerWidget(corner);

    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    verticalHeader()->hide();
    // Fixed row heights: nothing is measured per row, so thousands of rows cost nothing.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (logical == 0) {
                    m_frozen->setColumnWidth(0, size);
                    placeFrozenView();
                }
            });
}

FrozenColumnTableView::~FrozenColumnTableView() = default;

void FrozenColumnTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    m_frozen->setModel(model);
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    hideScrolledColumns();
    if (model) {
        // The frozen view must hide the columns the model adds later too.
        connect(model, &QAbstractItemModel::modelReset, this,
                &FrozenColumnTableView::hideScrolledColumns, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::columnsInserted, this,
                &FrozenColumnTableView::hideScrolledColumns, Qt::UniqueConnection);
    }
    placeFrozenView();
}

void FrozenColumnTableView::hideScrolledColumns() {
    if (!model())
        return;
    for (int c = 1; c < model()->columnCount(); ++c)
        m_frozen->setColumnHidden(c, true);
    m_frozen->setColumnWidth(0, columnWidth(0));
}

void FrozenColumnTableView::setFrozenColumnWidth(int width) {
    setColumnWidth(0, width);
    m_frozen->setColumnWidth(0, width);
    placeFrozenView();
}

void FrozenColumnTableView::setUniformRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
    m_frozen->verticalHeader()->setDefaultSectionSize(height);
}

void FrozenColumnTableView::placeFrozenView() {
    const int fw = frameWidth();
    m_frozen->setGeometry(verticalHeader()->isVisible() ? verticalHeader()->width() + fw : fw, fw,
                          columnWidth(0) + 1, viewport()->height() + horizontalHeader()->height());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
}

void FrozenColumnTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFrozenView();
}

void FrozenColumnTableView::updateGeometries() {
    QTableView::updateGeometries();
    placeFrozenView();
}

QModelIndex FrozenColumnTableView::moveCursor(CursorAction cursorAction,
                                              Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // Moving left onto a column hidden under the frozen one scrolls it into the open.
    if (cursorAction == MoveLeft && current.column() > 0 &&
        visualRect(current).topLeft().x() < columnWidth(0)) {
        const int newValue =
            horizontalScrollBar()->value() + visualRect(current).topLeft().x() - columnWidth(0);
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void FrozenColumnTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.column() > 0) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // The first column never scrolls sideways; only its row has to come into view.
    if (!index.isValid())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int top = rowViewportPosition(index.row());
    const int bottom = top + rowHeight(index.row());
    if (top < 0)
        bar->setValue(bar->value() + top);
    else if (bottom > viewport()->height())
        bar->setValue(bar->value() + bottom - viewport()->height());
}

void FrozenColumnTableView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentIndex().isValid() &&
        currentIndex().data(kLinkCellRole).toBool()) {
        Q_EMIT linkActivated(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void FrozenColumnTableView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    const bool overLink = indexAt(event->position().toPoint()).data(kLinkCellRole).toBool();
    if (overLink == m_linkCursor)
        return;
    m_linkCursor = overLink;
    if (overLink)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void FrozenColumnTableView::leaveEvent(QEvent* event) {
    QTableView::leaveEvent(event);
    if (m_linkCursor) {
        m_linkCursor = false;
        viewport()->unsetCursor();
    }
}

} // namespace qv
