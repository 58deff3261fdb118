#include "ui/panels/roster/roster_table_view.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

#include "ui/widgets/chinese_date_input.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/long_scroll.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {

constexpr int kCellPadding = 6;
constexpr int kCheckBoxSize = 16;
constexpr int kDeleteButtonSize = 28;
constexpr int kStampCacheCost = 400; // pixmaps; idle cells mostly share a handful of dates

bool isDateColumn(const QModelIndex& index) {
    return index.isValid() && (index.column() == RosterTableModel::HireDate ||
                               index.column() == RosterTableModel::LeaveDate);
}

QRect dateArea(const QRect& cell) {
    return cell.adjusted(kCellPadding, 0, -kCellPadding, 0);
}

// The live field and the stamp sit at the same place: the area's width, one line of
// selectors high, centred vertically in the row (the columns are wide enough never to wrap).
QRect dateFieldRect(const QRect& cell, const ChineseDateInput* field) {
    const QRect area = dateArea(cell);
    const int height = std::clamp(field->yearSelector()->sizeHint().height(), 1, area.height());
    return QRect(area.left(), area.top() + (area.height() - height) / 2, area.width(), height);
}

// The theme's compact look for selectors in a table row: the arrow on less room, so that
// both date columns fit a roster card beside the names.
void compactSelectors(ChineseDateInput* field) {
    field->setYearChoices(YearChoices::Employment);
    field->setProperty("qvCompact", true);
    repolish(field);
}

// Fills the cell with the row's colour (the selected employee's row): the style sheet's item
// rules would otherwise leave the model's background unpainted.
void paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) {
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QColor>())
        painter->fillRect(option.rect, background.value<QColor>());
}

void configureDateField(ChineseDateInput* field, const QModelIndex& index) {
    field->setAllowEmpty(index.data(RosterTableModel::AllowEmptyRole).toBool());
    field->setHintYear(index.data(RosterTableModel::HintYearRole).toInt());
    field->setValue(index.data(Qt::EditRole).toString());
    field->setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
}

} // namespace

// ---------------------------------------------------------------------------------------
// RosterCellDelegate

RosterCellDelegate::RosterCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_stamps(kStampCacheCost) {}

RosterCellDelegate::~RosterCellDelegate() = default;

const RosterCellDelegate::Stamp& RosterCellDelegate::dateStamp(const QModelIndex& index,
                                                               const QSize& size,
                                                               qreal pixelsPerUnit) const {
    const QString value = index.data(Qt::EditRole).toString();
    const bool allowEmpty = index.data(RosterTableModel::AllowEmptyRole).toBool();
    const int hintYear = index.data(RosterTableModel::HintYearRole).toInt();
    const QString key = QStringLiteral("%1|%2|%3|%4x%5@%6")
                            .arg(value)
                            .arg(allowEmpty)
                            .arg(hintYear)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(pixelsPerUnit, 0, 'f', 4);
    if (const Stamp* cached = m_stamps.object(key))
        return *cached;

    ChineseDateInput* stampField = this->stampField();
    stampField->setAllowEmpty(allowEmpty);
    stampField->setHintYear(hintYear);
    stampField->setValue(value);
    stampField->resize(size);
    if (QLayout* layout = stampField->layout())
        layout->activate();

    auto* stamp = new Stamp;
    // Drawn at the scale it is shown at, not drawn at full size and scaled afterwards.
    stamp->pixmap = QPixmap((QSizeF(size) * pixelsPerUnit).toSize().expandedTo(QSize(1, 1)));
    stamp->pixmap.fill(Qt::transparent);
    {
        QPainter p(&stamp->pixmap);
        p.scale(pixelsPerUnit, pixelsPerUnit);
        stampField->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    stamp->pixmap.setDevicePixelRatio(pixelsPerUnit);
    stamp->controls = stampField->childrenRect();
    m_stamps.insert(key, stamp, 1);
    return *m_stamps.object(key);
}

ChineseDateInput* RosterCellDelegate::stampField() const {
    if (!m_stamp) {
        // A real date field that is never on screen: painting it gives idle cells exactly
        // the look of the live field that replaces them under the mouse.
        m_stamp = std::make_unique<ChineseDateInput>();
        m_stamp->setAttribute(Qt::WA_DontShowOnScreen);
        compactSelectors(m_stamp.get());
        m_stamp->show();
    }
    return m_stamp.get();
}

QRect RosterCellDelegate::checkBoxRect(const QStyleOptionViewItem& option) const {
    return QRect(option.rect.center().x() - kCheckBoxSize / 2 + 1,
                 option.rect.center().y() - kCheckBoxSize / 2 + 1, kCheckBoxSize, kCheckBoxSize);
}

QRect RosterCellDelegate::deleteButtonRect(const QStyleOptionViewItem& option) const {
    return QRect(option.rect.center().x() - kDeleteButtonSize / 2 + 1,
                 option.rect.center().y() - kDeleteButtonSize / 2 + 1, kDeleteButtonSize,
                 kDeleteButtonSize);
}

QRect RosterCellDelegate::controlRect(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    switch (index.column()) {
    case RosterTableModel::HireDate:
    case RosterTableModel::LeaveDate: {
        const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        const QRect field = dateFieldRect(option.rect, stampField());
        return dateStamp(index, field.size(), dpr).controls.translated(field.topLeft());
    }
    case RosterTableModel::FirstTime:
        return index.data(RosterTableModel::FirstTimeOfferedRole).toBool() ? checkBoxRect(option)
                                                                           : QRect();
    case RosterTableModel::Rule60k:
        return checkBoxRect(option);
    case RosterTableModel::Delete:
        return deleteButtonRect(option);
    case RosterTableModel::EmployeeNumber:
        return option.rect;
    default:
        return {};
    }
}

void RosterCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Background, hover and the selected-row colour come from the base painter; the model
    // gives these columns no display text, so it draws nothing else.
    paintRowBackground(painter, option, index);
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.backgroundBrush = QBrush();
    if (index.column() != RosterTableModel::Name &&
        index.column() != RosterTableModel::EmployeeNumber) {
        base.text.clear();
        base.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    switch (index.column()) {
    case RosterTableModel::HireDate:
    case RosterTableModel::LeaveDate: {
        const auto* view = qobject_cast<const QAbstractItemView*>(widget);
        if (view && view->isPersistentEditorOpen(index))
            return; // the live field is there
        const QRect field = dateFieldRect(option.rect, stampField());
        // On the board a card is drawn scaled by the zoom, the scale reaching this painter as
        // part of its device transform. The stamp is made at the size the cell has on the
        // device, its text and frames drawn at that scale, and laid on whole device pixels
        // with nothing scaling it again: a picture made at full size and squeezed into a third
        // of its pixels would show the dates as blotches beside sharp names.
        const QTransform device = painter->deviceTransform();
        if (device.type() > QTransform::TxScale || device.m11() <= 0 ||
            !qFuzzyCompare(device.m11(), device.m22())) {
            const Stamp& stamp =
                dateStamp(index, field.size(), painter->device()->devicePixelRatioF());
            painter->drawPixmap(field.topLeft(), stamp.pixmap);
            return;
        }
        const Stamp& stamp = dateStamp(index, field.size(), device.m11());
        const QPointF at = device.map(QPointF(field.topLeft()));
        painter->save();
        painter->setWorldTransform(
            QTransform::fromTranslate(std::round(at.x()), std::round(at.y())) * device.inverted() *
            painter->worldTransform());
        const QRectF pixels(QPointF(0, 0), QSizeF(stamp.pixmap.size()));
        painter->drawPixmap(pixels, stamp.pixmap, pixels);
        painter->restore();
        return;
    }
    case RosterTableModel::FirstTime:
    case RosterTableModel::Rule60k: {
        if (index.column() == RosterTableModel::Rule60k ||
            index.data(RosterTableModel::FirstTimeOfferedRole).toBool()) {
            QStyleOptionButton box;
            box.rect = checkBoxRect(option);
            // A box the model does not let be ticked (6万元减除 for a hire of this year) is
            // drawn disabled; its tooltip says why.
            box.state = (index.flags() & Qt::ItemIsUserCheckable) ? QStyle::State_Enabled
                                                                  : QStyle::State_None;
            box.state |= index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked
                             ? QStyle::State_On
                             : QStyle::State_Off;
            if (option.state & QStyle::State_MouseOver)
                box.state |= QStyle::State_MouseOver;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        } else {
            painter->save();
            painter->setFont(interfaceFont(12));
            painter->setPen(themeColor(ThemeColor::TextFaint));
            painter->drawText(option.rect, Qt::AlignCenter, QStringLiteral("—"));
            painter->restore();
        }
        return;
    }
    case RosterTableModel::EmployeeNumber: {
        // Nothing entered yet: an invitation instead of an empty cell.
        if (!index.data(Qt::DisplayRole).toString().isEmpty())
            return;
        painter->save();
        QFont font = interfaceFont(12);
        font.setUnderline(option.state & QStyle::State_MouseOver);
        painter->setFont(font);
        painter->setPen(themeColor(ThemeColor::TextFaint));
        painter->drawText(option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("填写"));
        painter->restore();
        return;
    }
    case RosterTableModel::Delete: {
        const QRect button = deleteButtonRect(option);
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (hovered) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(themeColor(ThemeColor::Muted));
            painter->drawRoundedRect(button, kRadiusSmallButton, kRadiusSmallButton);
        }
        const QIcon icon = makeIcon(
            IconName::Trash, themeColor(hovered ? ThemeColor::Danger : ThemeColor::TextMuted));
        icon.paint(painter, button.adjusted(6, 6, -6, -6));
        painter->restore();
        return;
    }
    default:
        return;
    }
}

QSize RosterCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(RosterTableView::kRowHeight);
    return s;
}

QWidget* RosterCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    if (!isDateColumn(index))
        return nullptr;
    auto* field = new ChineseDateInput(parent);
    compactSelectors(field);
    configureDateField(field, index);
    const QPersistentModelIndex where(index);
    auto* self = const_cast<RosterCellDelegate*>(this);
    connect(field, &ChineseDateInput::valueEdited, self, [self, where](const QString& value) {
        if (!where.isValid())
            return;
        Q_EMIT self->dateEdited(where.data(RosterTableModel::EmployeeIdRole).toString(),
                                where.column(), value);
    });
    return field;
}

void RosterCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* field = qobject_cast<ChineseDateInput*>(editor))
        configureDateField(field, index);
}

void RosterCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    if (auto* field = qobject_cast<ChineseDateInput*>(editor))
        editor->setGeometry(dateFieldRect(option.rect, field));
}

bool RosterCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    const int column = index.column();
    const bool checkBox =
        (column == RosterTableModel::FirstTime || column == RosterTableModel::Rule60k) &&
        (model->flags(index) & Qt::ItemIsUserCheckable);
    const bool deleteButton = column == RosterTableModel::Delete;
    const bool detailsCell = column == RosterTableModel::EmployeeNumber;
    if (!checkBox && !deleteButton && !detailsCell)
        return false;

    auto activate = [&] {
        if (checkBox) {
            const bool ticked =
                index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
            model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        } else if (detailsCell) {
            const QString id = index.data(RosterTableModel::EmployeeIdRole).toString();
            QMetaObject::invokeMethod(
                this, [this, id] { Q_EMIT detailsClicked(id); }, Qt::QueuedConnection);
        } else {
            // Queued: the row disappears with the employee, and the view is still in the
            // middle of handling this very click on it.
            const QString id = index.data(RosterTableModel::EmployeeIdRole).toString();
            QMetaObject::invokeMethod(
                this, [this, id] { Q_EMIT deleteClicked(id); }, Qt::QueuedConnection);
        }
    };
    const QRect target = checkBox       ? checkBoxRect(option)
                         : deleteButton ? deleteButtonRect(option)
                                        : option.rect;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !target.contains(mouse->position().toPoint()))
            return false;
        m_pressed = index;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool same = m_pressed == index;
        m_pressed = QPersistentModelIndex();
        if (mouse->button() != Qt::LeftButton || !same ||
            !target.contains(mouse->position().toPoint()))
            return false;
        activate();
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select &&
            !((deleteButton || detailsCell) && (key == Qt::Key_Return || key == Qt::Key_Enter)))
            return false;
        activate();
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// RosterTableView

RosterTableView::RosterTableView(QWidget* parent) : QTableView(parent) {
    m_delegate = new RosterCellDelegate(this);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setMouseTracking(true);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Fixed heights: the view never measures two thousand rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_empty = new QLabel(viewport());
    m_empty->setObjectName(QStringLiteral("rosterEmpty"));
    m_empty->setText(QStringLiteral("暂无员工。请在上方输入姓名后点击「添加」，\n"
                                    "在员工花名册中新建员工（不会自动创建示例员工）。"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    setTextRole(m_empty, TextRole::Label);
    m_empty->hide();

    connect(qApp, &QApplication::focusChanged, this, [this] { schedulePrune(); });
}

void RosterTableView::setRosterModel(RosterTableModel* model) {
    m_model = model;
    setModel(model);
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(40);
    header->setSectionResizeMode(RosterTableModel::Name, QHeaderView::Stretch);
    header->setSectionResizeMode(RosterTableModel::EmployeeNumber, QHeaderView::Fixed);
    header->setSectionResizeMode(RosterTableModel::HireDate, QHeaderView::Fixed);
    header->setSectionResizeMode(RosterTableModel::LeaveDate, QHeaderView::Fixed);
    header->setSectionResizeMode(RosterTableModel::FirstTime, QHeaderView::Fixed);
    header->setSectionResizeMode(RosterTableModel::Rule60k, QHeaderView::Fixed);
    header->setSectionResizeMode(RosterTableModel::Delete, QHeaderView::Fixed);
    // Wide enough for the selectors on one line: the leave column also holds "清空".
    ChineseDateInput measure;
    measure.setAttribute(Qt::WA_DontShowOnScreen);
    compactSelectors(&measure);
    measure.show(); // a field never shown lays out none of its selectors
    measure.setHintYear(2025);
    measure.setAllowEmpty(true);
    measure.setValue(QStringLiteral("2025-12-31"));
    const int withClear = measure.sizeHint().width();
    measure.setAllowEmpty(false);
    const int withoutClear = measure.sizeHint().width();
    header->resizeSection(RosterTableModel::HireDate, withoutClear + 2 * kCellPadding + 2);
    header->resizeSection(RosterTableModel::LeaveDate, withClear + 2 * kCellPadding + 2);
    // The check box and button columns as narrow as their contents allow: at the card's
    // default width every pixel they leave goes to the names. The "6万元减除" header wraps
    // after "6万元" (the style sheet's 11 px with its 6 px padding).
    header->resizeSection(RosterTableModel::FirstTime, 40);
    const QFontMetrics headerFont(interfaceFont(11));
    header->resizeSection(RosterTableModel::Rule60k,
                          headerFont.horizontalAdvance(QStringLiteral("6万元")) + 16);
    header->resizeSection(RosterTableModel::Delete, 36);
    // A short 工号 whole; a long one is elided, its tooltip gives it.
    header->resizeSection(
        RosterTableModel::EmployeeNumber,
        QFontMetrics(interfaceFont(12)).horizontalAdvance(QStringLiteral("A00000")) +
            2 * kCellPadding);
    // Its two lines: the header measures its sections on one.
    header->setMinimumHeight(2 * headerFont.lineSpacing() + 2 * kCellPadding + 1);

    auto forget = [this] {
        m_live.clear();
        m_hovered = QPersistentModelIndex();
    };
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, &RosterTableView::refreshEmpty);
    connect(model, &QAbstractItemModel::rowsInserted, this, &RosterTableView::refreshEmpty);
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        refreshEmpty();
        schedulePrune();
    });
    refreshEmpty();
}

bool RosterTableView::onControl(const QModelIndex& index, const QPoint& pos) const {
    if (!index.isValid() || index.column() == RosterTableModel::Name)
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return m_delegate->controlRect(option, index).contains(pos);
}

void RosterTableView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool control = onControl(index, event->position().toPoint());
    QTableView::mousePressEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton && !control)
        Q_EMIT rowClicked(index.row());
}

void RosterTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool control = onControl(index, event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton && !control)
        Q_EMIT rowClicked(index.row());
}

void RosterTableView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    m_lastMouse = event->position().toPoint();
    hover(indexAt(m_lastMouse));
}

void RosterTableView::leaveEvent(QEvent* event) {
    QTableView::leaveEvent(event);
    m_lastMouse = QPoint(-1, -1);
    hover(QModelIndex());
}

void RosterTableView::scrollContentsBy(int dx, int dy) {
    {
        const LongScrollGuard guard(viewport(), dx, dy);
        QTableView::scrollContentsBy(dx, dy);
    }
    // The rows moved under a still pointer.
    if (m_lastMouse.x() >= 0)
        hover(indexAt(m_lastMouse));
}

void RosterTableView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (current.isValid() && isDateColumn(current) && (enter || key == Qt::Key_F2)) {
        if (ChineseDateInput* field = dateEditor(current.row(), current.column()))
            field->yearSelector()->setFocus(Qt::TabFocusReason);
        return;
    }
    if (current.isValid() && current.column() == RosterTableModel::Name &&
        (enter || key == Qt::Key_Space)) {
        Q_EMIT rowClicked(current.row());
        return;
    }
    QTableView::keyPressEvent(event);
}

void RosterTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    refreshEmpty();
}

void RosterTableView::hover(const QModelIndex& index) {
    const QModelIndex target = isDateColumn(index) ? index : QModelIndex();
    if (QPersistentModelIndex(target) == m_hovered)
        return;
    m_hovered = QPersistentModelIndex(target);
    if (target.isValid())
        openLiveEditor(target);
    schedulePrune();
}

void RosterTableView::openLiveEditor(const QModelIndex& index) {
    if (isPersistentEditorOpen(index))
        return;
    openPersistentEditor(index);
    m_live.append(QPersistentModelIndex(index));
    // A field the user is working in outlives the pointer: its list, a separate item on
    // the board, takes the pointer out of the table on the very click that opens it.
    if (auto* field = qobject_cast<ChineseDateInput*>(indexWidget(index)))
        connect(field, &ChineseDateInput::engagementChanged, this, &RosterTableView::schedulePrune);
}

ChineseDateInput* RosterTableView::dateEditor(int row, int column) {
    if (!m_model)
        return nullptr;
    const QModelIndex index = m_model->index(row, column);
    if (!isDateColumn(index))
        return nullptr;
    scrollTo(index);
    m_hovered = QPersistentModelIndex(index);
    openLiveEditor(index);
    schedulePrune();
    return qobject_cast<ChineseDateInput*>(indexWidget(index));
}

int RosterTableView::liveEditorCount() const {
    return static_cast<int>(m_live.size());
}

void RosterTableView::schedulePrune() {
    if (m_prunePending)
        return;
    m_prunePending = true;
    QTimer::singleShot(0, this, &RosterTableView::prune);
}

void RosterTableView::prune() {
    m_prunePending = false;
    for (auto it = m_live.begin(); it != m_live.end();) {
        const QPersistentModelIndex index = *it;
        if (!index.isValid()) {
            it = m_live.erase(it);
            continue;
        }
        // A list open or the keyboard inside: the field stays until the user is done with it.
        const auto* field = qobject_cast<const ChineseDateInput*>(indexWidget(index));
        if (index == m_hovered || (field && field->isEngaged())) {
            ++it;
            continue;
        }
        closePersistentEditor(index);
        it = m_live.erase(it);
    }
}

void RosterTableView::refreshEmpty() {
    const bool empty = !m_model || m_model->rowCount() == 0;
    m_empty->setVisible(empty);
    if (empty)
        m_empty->setGeometry(0, 0, viewport()->width(), 64);
}

} // namespace qv
