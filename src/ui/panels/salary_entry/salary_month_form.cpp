/*
 * Builds the editable month form and keeps it in step with the SalaryMonthView handed to it. The
 * constructor creates the inputs and labels once; after that setView() writes changed values into
 * the inputs and refreshTexts() rewrites the headings, figures and totals around them. In the
 * other direction, edits leave as the form's own signals. No handler here writes an edit into
 * m_view, so subtotals and totals follow the typing only when the owner calls setView() again. The
 * field grids choose their columns from their own width, while the income and bonus boxes follow
 * the window's width.
 */
#include "ui/panels/salary_entry/salary_month_form.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cmath>

#include "domain/money.h"
#include "domain/payroll_difference.h"
#include "ui/panels/result_format.h"
#include "ui/widgets/amount_input.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/wrap_label.h"

namespace qv {

namespace {

// A column costs its 152 pixels plus a 10 pixel gap, except that the last one has no gap: two
// columns need 314 pixels, three need 476.
constexpr int kFieldMinWidth = 152;
constexpr int kGridSpacing = 10;
// Compared with the width of the window in refreshColumns(), not with the width of the form.
constexpr int kNarrowWindow = 520;
// The form's sections are the field table's: income, the three groups, donation and the
// reductions.
constexpr const AmountSection& kIncomeSection = kAmountSections[0];
// The first and end of a section are indexes into allAmountFieldsInListOrder(), with end one past
// the last field, as the loop in buildDetails() reads them.
constexpr const AmountSection& kSocialSection = kAmountSections[1];
constexpr const AmountSection& kSpecialAddlSection = kAmountSections[2];
constexpr const AmountSection& kOtherSection = kAmountSections[3];
constexpr const AmountSection& kRestSection = kAmountSections[4];

QString amountText(double value) {
    return toQString(formatAmount(value));
}

// Lays its items out in as many equal columns of at least 152 pixels as the width holds,
// row by row, so the fields of a section stay readable in a narrow card and use the room
// in a wide one.
class FieldGridLayout : public QLayout {
public:
    explicit FieldGridLayout(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(kGridSpacing);
    }
    // takeAt(0) returns null once the list is empty, which ends the loop. Only the layout items
    // are deleted here; the field widgets belong to their parent widget.
    ~FieldGridLayout() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    // QLayout::addWidget() wraps the widget in an item and hands it over here; the layout owns
    // that item until takeAt() gives it away.
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    // value() yields null for an index out of range. Qt walks a layout by raising the index until
    // it gets null, so an unchecked access would break that walk.
    QLayoutItem* itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem* takeAt(int i) override {
        return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same arithmetic as setGeometry() without moving anything, so the height asked for
    // matches the rows that are later placed.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The height comes from heightForWidth(): a minimum of all fields stacked in one column
    // would hold the card that tall at any width, and leave the room under the overview.
    QSize minimumSize() const override {
        int h = 0;
        for (QLayoutItem* item : m_items)
            h = std::max(h, item->minimumSize().height());
        // One column is the narrowest useful shape, so the width is that of a single field.
        return QSize(kFieldMinWidth, h);
    }
    QSize sizeHint() const override {
        // Prefers two columns, 2 × 152 + 10 = 314 pixels, and the height that the fields take at
        // that width.
        const int w = 2 * kFieldMinWidth + kGridSpacing;
        return QSize(w, heightForWidth(w));
    }
    void setGeometry(const QRect& rect) override {
        // The base class stores the rectangle that geometry() reports; arrange() only places the
        // items.
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Shared by measuring and placing: returns the height used at this width, and moves the items
    // only when apply is set.
    int arrange(const QRect& rect, bool apply) const {
        // Must come before the clamp below, whose upper bound is the item count: with no items it
        // would be 0, under the lower bound of 1, which std::clamp does not allow.
        if (m_items.isEmpty())
            return 0;
        // One gap is added to the width because the last column has none. At 476 pixels, 486 / 162
        // gives 3 columns of 152; at 475 it gives 2 columns of 232. A width too small for one
        // field still gets one column, and there are never more columns than items, so a lone
        // field takes the whole width.
        const int columns =
            std::clamp((rect.width() + kGridSpacing) / (kFieldMinWidth + kGridSpacing), 1,
                       static_cast<int>(m_items.size()));
        const int cell = (rect.width() - (columns - 1) * kGridSpacing) / columns;
        int y = rect.y();
        for (int start = 0; start < m_items.size(); start += columns) {
            // The tallest item sets the height of the row, so it has to be known before any item
            // of the row is placed.
            int rowHeight = 0;
            for (int i = start; i < std::min<int>(start + columns, m_items.size()); ++i)
                rowHeight = std::max(rowHeight, m_items[i]->sizeHint().height());
            if (apply) {
                for (int i = start; i < std::min<int>(start + columns, m_items.size()); ++i) {
                    const int column = i - start;
                    m_items[i]->setGeometry(
                        QRect(rect.x() + column * (cell + kGridSpacing), y, cell, rowHeight));
                }
            }
            y += rowHeight + kGridSpacing;
        }
        // The loop adds a gap after the last row too, which is taken off again: two rows of 50
        // bring y from 0 to 120, and the height is 110.
        return y - kGridSpacing - rect.y();
    }

    QList<QLayoutItem*> m_items;
};

// A section box: the subtle background, a hairline and the box radius, painted directly
// rather than through the style sheet, which would re-polish every field inside it.
class SectionBox : public QWidget {
public:
    explicit SectionBox(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(themeColor(ThemeColor::Border), 1));
        p.setBrush(themeColor(ThemeColor::Subtle));
        // Moves the outline in by half a pixel so that the 1 pixel pen runs along pixel centres;
        // on whole coordinates the antialiasing would smear the hairline over two pixels, and its
        // outer half would be cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadiusBox, kRadiusBox);
    }
};

// Plain pointers into the widget tree: the box owns its layout and labels, and the box's parent
// owns the box. A Section can therefore go out of scope when its builder returns.
struct Section {
    SectionBox* box = nullptr;
    QVBoxLayout* layout = nullptr;
    QLabel* heading = nullptr;
    QLabel* right = nullptr; // subtotal or note; null when the section has none
};

// Makes an empty box with its heading row; the caller appends the content to the layout. The right
// label starts without text: the builders either write a fixed note into it, in the faint role, or
// keep the pointer so that refreshTexts() can fill in a subtotal. Callers that pass false for
// withRight must not touch it.
Section makeSection(QWidget* parent, const QString& heading, bool withRight, bool rightFaint) {
    Section s;
    s.box = new SectionBox(parent);
    s.layout = new QVBoxLayout(s.box);
    s.layout->setContentsMargins(14, 12, 14, 14);
    s.layout->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    s.heading = new QLabel(heading, s.box);
    setTextRole(s.heading, TextRole::SectionHeading);
    // Headings and notes wrap rather than hold a narrow card wider than it is.
    s.heading->setWordWrap(true);
    head->addWidget(s.heading, 1);
    if (withRight) {
        s.right = new QLabel(s.box);
        setTextRole(s.right, rightFaint ? TextRole::Hint : TextRole::Label);
        s.right->setWordWrap(true);
        s.right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        head->addWidget(s.right, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    s.layout->addLayout(head);
    return s;
}

QLabel* faintText(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextRole(label, TextRole::Hint);
    return label;
}

// A field with its label above it.
QWidget* labelledField(QWidget* parent, const QString& label, QWidget* field, QLabel** labelOut) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* l = new QLabel(label, box);
    setTextRole(l, TextRole::Label);
    column->addWidget(l);
    // The callers create the field without a parent; from here on the box owns it.
    field->setParent(box);
    column->addWidget(field);
    if (labelOut)
        *labelOut = l;
    return box;
}

} // namespace

// Returns markup, so a label showing it needs Qt::RichText, and free text joined to it has to be
// escaped by the caller.
QString salaryFigureHtml(const QString& figure) {
    // Rich text takes one family: the monospaced one this system really has.
    static const QString family = QFontInfo(numericFont()).family();
    // Passing both values in one arg() call fills them in a single pass, so a percent sign inside
    // the first cannot be taken for a place marker of the second.
    return QStringLiteral("<span style=\"font-weight:600; font-family:'%1';\">%2</span>")
        .arg(family, figure.toHtmlEscaped());
}

SalaryMonthForm::SalaryMonthForm(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    buildPayrollSection(layout);
    buildDetails(layout);
    auto* foldedLabel = new WrapLabel(this);
    foldedLabel->setFollowsColumnWidth(true);
    m_folded = foldedLabel;
    m_folded->setObjectName(QStringLiteral("monthFoldedNote"));
    styleBanner(m_folded, BannerKind::Info);
    m_folded->setTextFormat(Qt::RichText);
    layout->addWidget(m_folded);
    // Has to come last: it writes into labels made by both builders and into the folded note. The
    // default view has month 1 while m_labelledMonth starts at 0, so this first call also sets the
    // headings and accessible names that carry the month.
    refreshTexts();
}

SalaryMonthForm::~SalaryMonthForm() = default;

// This section is added to the form itself and not to m_details, so it stays visible when the
// details are folded. Its heading is left empty here because it names the month, which
// refreshTexts() fills in.
void SalaryMonthForm::buildPayrollSection(QBoxLayout* layout) {
    Section s = makeSection(this, QString(), true, true);
    m_payrollHeading = s.heading;
    s.right->setText(QStringLiteral("对照台账 · 非申报应缴"));
    s.layout->addWidget(faintText(
        s.box,
        QStringLiteral("写在工资条/工资表上的个税实扣。可先按临时标准填入，待社保等数据确定后"
                       "更新本月扣除项，软件会重算应预扣并自动显示差异。")));

    // One row that wraps in a narrow card: each item carries a caption line (empty above the
    // buttons) so that fields, figure and buttons stay level.
    auto* rowHolder = new QWidget(s.box);
    auto* row = new FlowLayout(rowHolder, 12, 8);
    row->setContentsMargins(0, 0, 0, 0);
    m_payroll = new AmountInput;
    // A cleared field means that no payroll figure was entered, which is different from a
    // withholding of 0.
    m_payroll->setNullable(true);
    // Sets both bounds to 160; the next line then lowers the minimum, so the field may shrink to
    // 120 in a narrow card but never grows past 160.
    m_payroll->setFixedWidth(160);
    m_payroll->setMinimumWidth(120);
    row->addWidget(
        labelledField(rowHolder, QStringLiteral("工资单个税扣缴（元）"), m_payroll, nullptr));

    m_due = new QLabel;
    m_due->setObjectName(QStringLiteral("monthTaxDue"));
    m_due->setTextFormat(Qt::RichText);
    // As tall as the input beside it, so that the bare figure and the input line up; the buttons
    // below get the same minimum height.
    m_due->setMinimumHeight(m_payroll->sizeHint().height());
    m_due->setMinimumWidth(96);
    row->addWidget(labelledField(rowHolder, QStringLiteral("本期应预扣（软件）"), m_due, nullptr));

    m_fillThisMonth = new QPushButton(QStringLiteral("自动填写本月工资单扣缴数"));
    m_fillThisMonth->setObjectName(QStringLiteral("fillThisMonthPayroll"));
    m_fillThisMonth->setToolTip(QStringLiteral("将本月软件计算的本期应预扣写入工资单扣缴"));
    styleButton(m_fillThisMonth, ButtonKind::Secondary, ButtonSize::Small);
    m_batchFill = new QPushButton(QStringLiteral("批量填入工资单扣缴数"));
    m_batchFill->setObjectName(QStringLiteral("batchFillPayroll"));
    m_batchFill->setToolTip(QStringLiteral("按所选月份，将各月本期应预扣批量写入工资单扣缴"));
    styleButton(m_batchFill, ButtonKind::Secondary, ButtonSize::Small);
    for (QPushButton* button : {m_fillThisMonth, m_batchFill}) {
        auto* box = new QWidget(rowHolder);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* caption = new QLabel(QStringLiteral(" "), box);
        setTextRole(caption, TextRole::Label);
        column->addWidget(caption);
        button->setParent(box);
        button->setMinimumHeight(m_payroll->sizeHint().height());
        column->addWidget(button);
        row->addWidget(box);
    }
    s.layout->addWidget(rowHolder);

    // Empty and hidden until refreshTexts() finds a difference to show.
    auto* differenceLabel = new WrapLabel(s.box);
    differenceLabel->setFollowsColumnWidth(true);
    m_difference = differenceLabel;
    m_difference->setObjectName(QStringLiteral("monthPayrollDifference"));
    m_difference->setTextFormat(Qt::RichText);
    setTextRole(m_difference, TextRole::Label);
    m_difference->setWordWrap(true);
    m_difference->hide();
    s.layout->addWidget(m_difference);
    layout->addWidget(s.box);

    // Passes the optional on as it is, so the receiver can tell a cleared field from 0. The month
    // fields and the bonus below turn nothing into 0 instead.
    connect(m_payroll, &AmountInput::valueEdited, this,
            [this](std::optional<double> v) { Q_EMIT payrollEdited(v); });
    connect(m_fillThisMonth, &QPushButton::clicked, this, &SalaryMonthForm::fillThisMonthRequested);
    connect(m_batchFill, &QPushButton::clicked, this, &SalaryMonthForm::batchFillRequested);
}

void SalaryMonthForm::buildDetails(QBoxLayout* layout) {
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("monthDetails"));
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(12);
    const std::vector<AmountField>& all = allAmountFieldsInListOrder();

    // Creates the inputs for the fields from first up to, but not including, end. One index ties
    // together the field table, m_fields, m_fieldLabels and the number sent with amountEdited().
    // setView() and refreshTexts() use every entry of m_fields without a null check, so the
    // sections built below must between them cover all kFieldCount indexes.
    auto addFields = [this, &all](Section& s, std::size_t first, std::size_t end) {
        // Made without a parent; addLayout() below hands it to the section's layout.
        auto* grid = new FieldGridLayout(nullptr);
        for (std::size_t i = first; i < end; ++i) {
            auto* field = new AmountInput;
            m_fields[i] = field;
            grid->addWidget(labelledField(s.box, toQString(std::string(all[i].label)), field,
                                          &m_fieldLabels[i]));
            // Copied into the handler, because the connection outlives the loop and its counter.
            const int index = static_cast<int>(i);
            connect(field, &AmountInput::valueEdited, this, [this, index](std::optional<double> v) {
                Q_EMIT amountEdited(index, v.value_or(0));
            });
        }
        s.layout->addLayout(grid);
        return grid;
    };

    // b. Income of the month beside the year's bonus.
    auto* incomeRowHolder = new QWidget(m_details);
    // A plain QBoxLayout, since refreshColumns() switches its direction between a row and a
    // column.
    m_incomeRow = new QBoxLayout(QBoxLayout::LeftToRight, incomeRowHolder);
    m_incomeRow->setContentsMargins(0, 0, 0, 0);
    m_incomeRow->setSpacing(12);
    Section income = makeSection(incomeRowHolder, QString(), false, false);
    m_incomeHeading = income.heading;
    addFields(income, kIncomeSection.first, kIncomeSection.end);
    // Side by side, the two boxes are equally tall; the stretch keeps the spare height of the
    // shorter one below its fields.
    income.layout->addStretch(1);
    m_incomeRow->addWidget(income.box, 1);

    Section bonus =
        makeSection(incomeRowHolder, QStringLiteral("年终奖（全年一次性奖金）"), true, true);
    bonus.right->setText(QStringLiteral("按员工 · 不随月份变"));
    m_bonus = new AmountInput;
    auto* bonusGrid = new FieldGridLayout(nullptr);
    bonusGrid->addWidget(
        labelledField(bonus.box, QStringLiteral("年终奖金额（元）"), m_bonus, nullptr));
    bonus.layout->addLayout(bonusGrid);
    m_bonusState = new QLabel(bonus.box);
    m_bonusState->setObjectName(QStringLiteral("bonusState"));
    m_bonusState->setTextFormat(Qt::RichText);
    m_bonusState->setWordWrap(true);
    setTextRole(m_bonusState, TextRole::Label);
    bonus.layout->addWidget(m_bonusState);
    bonus.layout->addStretch(1);
    m_incomeRow->addWidget(bonus.box, 1);
    details->addWidget(incomeRowHolder);
    connect(m_bonus, &AmountInput::valueEdited, this,
            [this](std::optional<double> v) { Q_EMIT bonusEdited(v.value_or(0)); });

    // c–e. The three deduction groups with their subtotals.
    Section social = makeSection(m_details, QStringLiteral("本期专项扣除"), true, false);
    // The position in m_subtotals is fixed by meaning: refreshTexts() writes the social sum to 0,
    // the special additional sum to 1 and the other deductions to 2.
    m_subtotals[0] = social.right;
    addFields(social, kSocialSection.first, kSocialSection.end);
    details->addWidget(social.box);

    Section special = makeSection(m_details, QStringLiteral("累计扣除"), true, false);
    m_subtotals[1] = special.right;
    special.layout->addWidget(
        faintText(special.box,
                  QStringLiteral("专项附加扣除及个人养老金（按申报表「累计扣除」归类，预估时按本月"
                                 "填列值累计）")));
    addFields(special, kSpecialAddlSection.first, kSpecialAddlSection.end);
    details->addWidget(special.box);

    Section other = makeSection(m_details, QStringLiteral("本期其他扣除"), true, false);
    m_subtotals[2] = other.right;
    addFields(other, kOtherSection.first, kOtherSection.end);
    details->addWidget(other.box);

    // f. Donation and the two reductions, then the standard deduction for reference.
    Section rest = makeSection(m_details, QStringLiteral("本期其他"), false, false);
    // Keeps the grid so that the reference amount can be appended after the section's editable
    // fields.
    FieldGridLayout* restGrid = addFields(rest, kRestSection.first, kRestSection.end);
    // A fixed text for display only. It is not part of m_fields, so setView() never changes it and
    // it reports no edits; without focus, the Tab key passes it by.
    m_reference = new QLineEdit(QStringLiteral("5000.00"));
    m_reference->setReadOnly(true);
    m_reference->setFocusPolicy(Qt::NoFocus);
    m_reference->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_reference->setAccessibleName(QStringLiteral("减除费用标准"));
    m_reference->setToolTip(QStringLiteral("系统按 5000×任职月数自动计算累计减除费用"));
    m_reference->setProperty("qvText", QStringLiteral("numeric"));
    QLabel* referenceLabel = nullptr;
    QWidget* referenceBox = labelledField(rest.box, QStringLiteral("减除费用标准（参考）"),
                                          m_reference, &referenceLabel);
    m_reference->setObjectName(QStringLiteral("qvReferenceAmount"));
    referenceLabel->setObjectName(QStringLiteral("qvReferenceLabel"));
    restGrid->addWidget(referenceBox);
    rest.layout->addWidget(faintText(
        rest.box,
        QStringLiteral("捐赠额计税时并入「其他扣除」；减免税额/协定减免冲减税额。减除费用由"
                       "系统按 5000×任职月数自动累计；已缴税额由预扣引擎按月累计，无需手工"
                       "录入。")));
    details->addWidget(rest.box);

    // g. The month's totals.
    auto* totalsLabel = new WrapLabel(m_details);
    totalsLabel->setFollowsColumnWidth(true);
    m_totals = totalsLabel;
    m_totals->setObjectName(QStringLiteral("monthTotals"));
    styleBanner(m_totals, BannerKind::Info);
    m_totals->setTextFormat(Qt::RichText);
    details->addWidget(m_totals);

    layout->addWidget(m_details);
}

// Takes a copy of the view, brings the inputs into line with it and then rebuilds the texts. The
// inputs are updated even while the details are folded, so unfolding shows current values.
void SalaryMonthForm::setView(const SalaryMonthView& view) {
    m_view = view;
    const MonthlyRecord& r = m_view.record;
    const std::vector<AmountField>& all = allAmountFieldsInListOrder();
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const double v = all[i].get(r);
        // Setting the same value again would only reset the text and the cursor.
        if (m_fields[i]->value() != std::optional<double>(v))
            m_fields[i]->setValue(v);
    }
    // Compared without a fallback to 0, so that an empty payroll field stays empty.
    if (m_payroll->value() != r.payrollTaxWithheld)
        m_payroll->setValue(r.payrollTaxWithheld);
    if (m_bonus->value() != std::optional<double>(m_view.bonus))
        m_bonus->setValue(m_view.bonus);
    refreshTexts();
}

void SalaryMonthForm::refreshTexts() {
    const int t = m_view.month;
    const MonthlyRecord& r = m_view.record;

    // These texts depend on the month alone and are rewritten only when it changes. Any new text
    // here that also depends on the employee or the amounts would go stale, because a switch of
    // employee within the same month skips the block.
    if (m_labelledMonth != t) {
        m_labelledMonth = t;
        const QString prefix = QStringLiteral("%1月").arg(t);
        const std::vector<AmountField>& all = allAmountFieldsInListOrder();
        for (std::size_t i = 0; i < kFieldCount; ++i)
            m_fields[i]->setAccessibleName(prefix + toQString(std::string(all[i].label)));
        m_payroll->setAccessibleName(prefix + QStringLiteral("工资单个税扣缴"));
        m_payrollHeading->setText(QStringLiteral("工资单个税扣缴（%1月）").arg(t));
        m_incomeHeading->setText(QStringLiteral("本期收入及免税收入（%1月）").arg(t));
    }
    // Carries the employee's name and no month, so it is set on each call, outside the block
    // above.
    m_bonus->setAccessibleName(m_view.employeeName + QStringLiteral("年终奖金额"));

    // The figure comes ready with the view; nothing is calculated here.
    m_due->setText(salaryFigureHtml(amountText(m_view.due)));

    // Without a difference the label is hidden and keeps its old text and tone, which are both
    // replaced before it is shown again.
    const std::optional<double> diff = payrollDifference(r.payrollTaxWithheld, m_view.due);
    m_difference->setVisible(diff.has_value());
    if (diff) {
        m_difference->setText(
            QStringLiteral("差异（扣缴 − 应预扣）：") +
            salaryFigureHtml(toQString(formatDifference(diff))) + QStringLiteral(" · ") +
            toQString(payrollDifferenceText(diff).value_or(std::string())).toHtmlEscaped());
        setTextTone(m_difference, differenceTextTone(diff));
    }

    // A bonus of 0 reads as not filled in (未填), since an empty bonus field is reported as 0 as
    // well.
    m_bonusState->setText(QStringLiteral("可在「年终奖优化」对比计税。当前：") +
                          (m_view.bonus > 0
                               ? salaryFigureHtml(amountText(m_view.bonus)) + QStringLiteral(" 元")
                               : QStringLiteral("未填")));

    m_subtotals[0]->setText(QStringLiteral("小计 ") + amountText(sumSocial(r)));
    m_subtotals[1]->setText(QStringLiteral("小计 ") + amountText(sumSpecialAddl(r)));
    m_subtotals[2]->setText(QStringLiteral("小计 ") + amountText(sumOther(r)));

    const RecordTotals totals = recordTotals(r);
    // Adds the two reductions in fen, hundredths of a yuan, and converts once at the end: 0.10 and
    // 0.20 become 10 + 20 = 30 fen, shown as 0.30, without the residue of adding binary fractions.
    const double reductions = fromFen(toFen(totals.taxReduction) + toFen(totals.treatyReduction));
    // The month replaces %1 first; the second arg() call then fills %2 to %7 in one pass, so the
    // order of its arguments must match the order of the captions.
    m_totals->setText(
        QStringLiteral("%1 月：收入 %2 · 免税 %3 · 专项 %4 · 累计扣除 %5 · 其他扣除 %6 · "
                       "减免 %7")
            .arg(t)
            .arg(salaryFigureHtml(amountText(r.salary)),
                 salaryFigureHtml(amountText(totals.freeIncome)),
                 salaryFigureHtml(amountText(totals.socialDeduct)),
                 salaryFigureHtml(amountText(totals.specialAddl)),
                 salaryFigureHtml(amountText(totals.otherDeduct)),
                 salaryFigureHtml(amountText(reductions))));
    m_folded->setText(
        QStringLiteral("明细已折叠 · 当前 %1 月 · 收入 %2 · 点击下方月份可切换；点「展开明细」"
                       "继续编辑")
            .arg(t)
            .arg(salaryFigureHtml(amountText(r.salary))));

    // Exactly one of the two is shown, whatever the view says.
    m_details->setVisible(m_view.expanded);
    m_folded->setVisible(!m_view.expanded);
}

void SalaryMonthForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshColumns();
}

// The window is looked up on showing because the form may have had none, or a different one,
// before. If it changed, the filter moves along, so resizes of the former window are no longer
// followed.
void SalaryMonthForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The card does not resize with the window, so the window's own resizes are watched.
    QWidget* window = visibleWindow(this);
    if (window != m_watchedWindow) {
        // The pointer is a QPointer and turns null when the window is destroyed, so a window that
        // is gone is skipped here.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        if (window)
            window->installEventFilter(this);
    }
    refreshColumns();
}

// Only looks on: the event goes to the base class and its result is returned, so the window still
// handles its own resize.
bool SalaryMonthForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        refreshColumns();
    return QWidget::eventFilter(watched, event);
}

// Reached from the form's resize, its showing and the window's resize. The limit is inclusive: a
// window of 520 pixels stacks the boxes, one of 521 puts them side by side.
void SalaryMonthForm::refreshColumns() {
    // Side by side, except in a narrow window, where the bonus goes under the income.
    const bool narrow = visibleWindowWidth(this) <= kNarrowWindow;
    const auto direction = narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // A resize that stays on the same side of the limit leaves the layout alone.
    if (m_incomeRow->direction() != direction)
        m_incomeRow->setDirection(direction);
}

} // namespace qv
