#include "ui/widgets/employee_combobox.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "ui/widgets/icons.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {

constexpr int kRowHeight = 32;
constexpr int kListMaxHeight = 224;
constexpr int kListGap = 4;
constexpr int kListPadding = 4;
constexpr int kFieldMinWidth = 192;
constexpr int kFieldMaxWidth = 288;
constexpr int kWideWindow = 640;
constexpr int kBlurCloseMs = 120;
constexpr int kToggleSize = 24;

class EmployeeItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool noMatch = index.data(EmployeeListModel::NoMatchRole).toBool();
        const bool selected = index.data(EmployeeListModel::SelectedRole).toBool();
        const bool active = index.data(EmployeeListModel::ActiveRole).toBool();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(2, 1, -2, -1);
        if (active && !noMatch) {
            p->setPen(Qt::NoPen);
            p->setBrush(themeColor(selected ? ThemeColor::PrimarySoft : ThemeColor::Muted));
            p->drawRoundedRect(r, kRadiusSmallButton, kRadiusSmallButton);
        }
        QFont f = option.font;
        if (selected)
            f.setWeight(QFont::DemiBold);
        p->setFont(f);
        p->setPen(themeColor(noMatch    ? ThemeColor::TextMuted
                             : selected ? ThemeColor::Primary
                                        : ThemeColor::Text));
        const QRect textRect = r.adjusted(10, 0, -10, 0);
        const QString text =
            QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kRowHeight};
    }
};

} // namespace

// Sees mouse presses anywhere in the program while the list is open. Kept apart from the
// picker's own filter so that events of the field are not handled twice.
class PickerPressWatcher : public QObject {
public:
    explicit PickerPressWatcher(EmployeeCombobox* picker) : QObject(picker), m_picker(picker) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) &&
            watched->isWidgetType())
            m_picker->handleGlobalPress(watched);
        return false;
    }

private:
    EmployeeCombobox* m_picker;
};

EmployeeCombobox::EmployeeCombobox(QWidget* parent) : QWidget(parent) {
    m_model = new EmployeeListModel(this);
    m_placeholder = QStringLiteral("输入姓名搜索或点选…");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_label = new QLabel(QStringLiteral("选择员工"), this);
    m_label->setObjectName(QStringLiteral("qvPickerLabel"));
    row->addWidget(m_label);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("qvPickerEdit"));
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit->setMinimumWidth(kFieldMinWidth);
    m_edit->setClearButtonEnabled(false);
    m_edit->setInputMethodHints(Qt::ImhNoPredictiveText);
    row->addWidget(m_edit, 1);
    row->addStretch(0);

    m_toggle = new QToolButton(m_edit);
    m_toggle->setObjectName(QStringLiteral("qvPickerToggle"));
    m_toggle->setFocusPolicy(Qt::NoFocus);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setIconSize(QSize(14, 14));
    m_toggle->setFixedSize(kToggleSize, kToggleSize);
    connect(m_toggle, &QToolButton::pressed, this, &EmployeeCombobox::onTogglePressed);

    m_popup = new QFrame(this);
    m_popup->setObjectName(QStringLiteral("qvPickerPopup"));
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_popup->hide();
    auto* popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    m_list = new QListView(m_popup);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EmployeeItemDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setFocusPolicy(Qt::NoFocus);
    m_list->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    popupLayout->addWidget(m_list);
    connect(m_list, &QListView::entered, this, [this](const QModelIndex& index) {
        if (index.isValid() && !index.data(EmployeeListModel::NoMatchRole).toBool())
            m_model->setActiveRow(index.row());
    });

    m_blurTimer = new QTimer(this);
    m_blurTimer->setSingleShot(true);
    m_blurTimer->setInterval(kBlurCloseMs);
    connect(m_blurTimer, &QTimer::timeout, this, &EmployeeCombobox::onFocusLeft);

    m_edit->installEventFilter(this);
    m_listViewport = m_list->viewport();
    m_listViewport->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, &EmployeeCombobox::onTextEdited);

    refreshEnabled();
    refreshToggle();
}

EmployeeCombobox::~EmployeeCombobox() {
    watchAncestors(false);
    // The list may live in the window rather than under this widget.
    if (m_popup && m_popup->parentWidget() != this)
        delete m_popup.data();
}

void EmployeeCombobox::setLabel(const QString& label) {
    m_label->setText(label);
}

QString EmployeeCombobox::label() const {
    return m_label->text();
}

void EmployeeCombobox::setPlaceholder(const QString& placeholder) {
    m_placeholder = placeholder;
    refreshEnabled();
}

void EmployeeCombobox::setEmployees(const QList<EmployeeItem>& employees,
                                    const std::vector<std::size_t>* nameOrder) {
    m_model->setEmployees(employees, nameOrder);
    refreshEnabled();
    if (m_open) {
        if (!canOpen())
            cancel();
        else
            placePopup();
    } else {
        showSelectedName();
    }
}

void EmployeeCombobox::setSelectedEmployeeId(const QString& id) {
    m_model->setSelectedId(id);
    // While the list is open the field belongs to the search being typed.
    if (!m_open)
        showSelectedName();
}

QString EmployeeCombobox::selectedEmployeeId() const {
    return m_model->selectedId();
}

int EmployeeCombobox::activeRow() const {
    return m_model->matchCount() == 0 ? -1 : m_model->activeRow();
}

bool EmployeeCombobox::canOpen() const {
    return m_model->employeeCount() > 0 && m_edit->isEnabled() && isVisible();
}

void EmployeeCombobox::openList() {
    if (m_open || m_reopenBlocked || !canOpen())
        return;
    m_open = true;
    m_model->setQuery(m_edit->text());
    m_model->setActiveRow(0);
    QWidget* win = window();
    if (m_popup->parentWidget() != win)
        m_popup->setParent(win);
    placePopup();
    m_popup->show();
    m_popup->raise();
    // Notifications stay above even this list.
    for (QObject* child : win->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w &&
            w->property("qvOverlayLayer").toInt() >= static_cast<int>(OverlayLayer::Notifications))
            w->raise();
    }
    m_list->scrollToTop();
    watchAncestors(true);
    if (!m_appFilterInstalled) {
        if (!m_pressWatcher)
            m_pressWatcher = new PickerPressWatcher(this);
        QCoreApplication::instance()->installEventFilter(m_pressWatcher);
        m_appFilterInstalled = true;
    }
    refreshToggle();
}

void EmployeeCombobox::closeList() {
    if (!m_open)
        return;
    m_open = false;
    m_popup->hide();
    m_model->setActiveRow(0);
    m_blurTimer->stop();
    watchAncestors(false);
    if (m_appFilterInstalled) {
        QCoreApplication::instance()->removeEventFilter(m_pressWatcher);
        m_appFilterInstalled = false;
    }
    refreshToggle();
    m_reopenBlocked = true;
    QTimer::singleShot(0, this, [this] { m_reopenBlocked = false; });
}

void EmployeeCombobox::cancel() {
    closeList();
    showSelectedName();
    releaseFocus();
}

void EmployeeCombobox::choose(int row) {
    const EmployeeItem* item = m_model->matchAt(row);
    if (!item)
        return;
    const QString id = item->id;
    m_edit->setText(item->name);
    closeList();
    releaseFocus();
    Q_EMIT employeeChosen(id);
}

void EmployeeCombobox::releaseFocus() {
    if (!m_edit->hasFocus())
        return;
    // Inside a board card QWidget::clearFocus() only forgets the field as the card's focus
    // child: the card keeps the scene's focus and the field is never told it lost it, so its
    // caret goes on blinking as if the next keystroke were its own. The card letting go of the
    // focus tells the field; clearing the field afterwards keeps a later focus on the card from
    // handing it straight back (and reopening the list).
    if (QGraphicsProxyWidget* card = window()->graphicsProxyWidget())
        card->clearFocus();
    m_edit->clearFocus();
}

void EmployeeCombobox::moveActive(int delta) {
    if (m_model->matchCount() == 0)
        return;
    m_model->setActiveRow(m_model->activeRow() + delta);
    m_list->scrollTo(m_model->index(m_model->activeRow()));
}

void EmployeeCombobox::onTextEdited(const QString& text) {
    if (!m_open)
        openList();
    if (!m_open)
        return;
    m_model->setQuery(text);
    m_model->setActiveRow(0);
    m_list->scrollToTop();
    placePopup();
}

void EmployeeCombobox::onTogglePressed() {
    if (m_open) {
        // Qt hands a press on the focus-less toggle to the field first, whose focus-in has
        // just opened the list; this press is the one that asked for it.
        if (!m_openedByThisPress)
            cancel();
        return;
    }
    if (!canOpen() || m_reopenBlocked)
        return;
    m_edit->setFocus(Qt::MouseFocusReason);
    openList();
}

void EmployeeCombobox::onFocusLeft() {
    if (m_open && !m_edit->hasFocus())
        cancel();
}

void EmployeeCombobox::showSelectedName() {
    m_edit->setText(m_model->nameOf(m_model->selectedId()));
}

void EmployeeCombobox::refreshEnabled() {
    const bool any = m_model->employeeCount() > 0;
    m_edit->setEnabled(any);
    m_toggle->setEnabled(any);
    m_edit->setPlaceholderText(any ? m_placeholder : QStringLiteral("暂无员工"));
}

void EmployeeCombobox::refreshToggle() {
    setButtonIcon(m_toggle, m_open ? IconName::ChevronUp : IconName::ChevronDown);
    m_toggle->setAccessibleName(m_open ? QStringLiteral("收起员工列表")
                                       : QStringLiteral("打开员工列表"));
}

void EmployeeCombobox::refreshFieldWidth() {
    m_edit->setMaximumWidth(visibleWindowWidth(this) >= kWideWindow ? kFieldMaxWidth
                                                                    : QWIDGETSIZE_MAX);
}

void EmployeeCombobox::placePopup() {
    QWidget* win = m_popup->parentWidget();
    if (!win || !win->isAncestorOf(m_edit))
        return;
    const QPoint topLeft = m_edit->mapTo(win, QPoint(0, m_edit->height() + kListGap));
    const int frame = 2 * (kListPadding + 1);
    const int height = std::min(kListMaxHeight, m_model->rowCount() * kRowHeight + frame);
    m_popup->setGeometry(QRect(topLeft, QSize(m_edit->width(), height)));
}

void EmployeeCombobox::watchAncestors(bool watch) {
    for (const QPointer<QWidget>& w : std::as_const(m_watched))
        if (w && w != m_sizeWindow) // that one stays watched for its width
            w->removeEventFilter(this);
    m_watched.clear();
    if (!watch)
        return;
    // The list is placed in window coordinates, so any move of the field's ancestors
    // (a scrolled panel body, a resized card) has to move it along.
    for (QWidget* w = m_edit->parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched << w;
        if (w->isWindow())
            break;
    }
}

bool EmployeeCombobox::isInsidePicker(const QObject* object) const {
    if (!object || !object->isWidgetType())
        return false;
    const auto* w = static_cast<const QWidget*>(object);
    return w == this || isAncestorOf(w) || (m_popup && (w == m_popup || m_popup->isAncestorOf(w)));
}

void EmployeeCombobox::handleGlobalPress(QObject* receiver) {
    if (isInsidePicker(receiver))
        m_pressInside = true;
    if (m_pressCheckPending)
        return;
    m_pressCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        const bool inside = m_pressInside;
        m_pressCheckPending = false;
        m_pressInside = false;
        if (!inside && m_open)
            cancel();
    });
}

bool EmployeeCombobox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
            m_blurTimer->stop();
            if (!m_open && !m_reopenBlocked && canOpen()) {
                openList();
                if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
                    m_openedByThisPress = true;
                    QTimer::singleShot(0, this, [this] { m_openedByThisPress = false; });
                }
                // Typing then replaces the shown name instead of adding to it. Deferred:
                // a mouse press that brought the focus would otherwise undo the selection.
                if (!m_edit->text().isEmpty() &&
                    m_edit->text() == m_model->nameOf(m_model->selectedId()))
                    QTimer::singleShot(0, m_edit, [e = m_edit] { e->selectAll(); });
            }
            break;
        case QEvent::FocusOut:
            if (m_open && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                m_blurTimer->start();
            break;
        case QEvent::ShortcutOverride: {
            // Keep the keys the list needs from being taken as shortcuts of the window.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (m_open && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter ||
                           key == Qt::Key_Up || key == Qt::Key_Down)) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            const auto* ke = static_cast<QKeyEvent*>(event);
            switch (ke->key()) {
            case Qt::Key_Down:
                if (m_open)
                    moveActive(+1);
                else
                    openList();
                return true;
            case Qt::Key_Up:
                if (m_open) {
                    moveActive(-1);
                    return true;
                }
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (m_open)
                    choose(m_model->activeRow());
                else
                    openList();
                return true;
            case Qt::Key_Escape:
                if (m_open) {
                    cancel();
                    return true;
                }
                break;
            default:
                break;
            }
            break;
        }
        case QEvent::Resize: {
            const QRect r = m_edit->rect();
            m_toggle->move(r.right() - kToggleSize - 4, (r.height() - kToggleSize) / 2);
            if (m_open)
                placePopup();
            break;
        }
        default:
            break;
        }
        return false;
    }
    if (watched == m_listViewport) {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                const QModelIndex index = m_list->indexAt(me->position().toPoint());
                if (index.isValid() && !index.data(EmployeeListModel::NoMatchRole).toBool())
                    choose(index.row());
            }
            // Handled here: the view must not take the press (nor the focus) itself.
            return true;
        }
        return false;
    }
    if (watched == m_sizeWindow && event->type() == QEvent::Resize)
        refreshFieldWidth();
    if (m_open && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placePopup();
    return false;
}

void EmployeeCombobox::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_open)
        cancel();
}

void EmployeeCombobox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* win = visibleWindow(this);
    if (win != m_sizeWindow) {
        if (m_sizeWindow && !m_watched.contains(m_sizeWindow))
            m_sizeWindow->removeEventFilter(this);
        m_sizeWindow = win;
        if (win)
            win->installEventFilter(this);
    }
    refreshFieldWidth();
}

void EmployeeCombobox::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_open)
        cancel();
}

} // namespace qv
