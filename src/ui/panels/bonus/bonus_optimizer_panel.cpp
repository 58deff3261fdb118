#include "ui/panels/bonus/bonus_optimizer_panel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTextDocument>

#include "domain/bonus_plan.h"
#include "domain/money.h"
#include "ui/panels/result_format.h"
#include "ui/panels/results/bonus_method_card.h"
#include "ui/widgets/amount_input.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/wrap_label.h"

namespace qv {

namespace {

constexpr int kBonusFieldWidth = 144;

QString amountText(double yuan) {
    return toQString(formatAmount(yuan));
}

QString fenText(Fen fen) {
    return amountText(fromFen(fen));
}

void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

QString trapWarningText(Fen bonusFen, const BonusTrapAdvice& advice) {
    return QStringLiteral("奖金 %1 元处于年终奖盲区（超过 %2 元至 %3 元）：改发 %4 元，两者均按最优"
                          "方式计税，员工税后可多得 %5 元。")
        .arg(fenText(bonusFen), fenText(advice.zone.from), fenText(advice.zone.to),
             fenText(advice.payInstead), fenText(advice.afterTaxGain));
}

// One explanation line: a small round bullet in the primary colour, then the wrapped text.
QWidget* bulletLine(WrapLabel* label) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* bullet = new QLabel(row);
    bullet->setFixedSize(6, 6);
    bullet->setObjectName(QStringLiteral("qvBullet"));
    auto* holder = new QVBoxLayout;
    holder->setContentsMargins(0, 7, 0, 0);
    holder->addWidget(bullet);
    holder->addStretch(1);
    layout->addLayout(holder);
    label->setParent(row);
    label->setFollowsColumnWidth(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(label, TextRole::Secondary);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

BonusOptimizerPanel::BonusOptimizerPanel(AppStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new Panel(this);
    m_frame->setObjectName(QStringLiteral("bonusFrame"));
    m_frame->setFill(true);
    outer->addWidget(m_frame);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_message = new QLabel(QStringLiteral("选择员工后对比「单独计税」与「并入综合所得」。"), body);
    m_message->setObjectName(QStringLiteral("bonusMessage"));
    m_message->setWordWrap(true);
    setTextRole(m_message, TextRole::Secondary);
    layout->addWidget(m_message);

    m_content = new QWidget(body);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);

    auto* field = new QWidget(m_content);
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(8);
    auto* fieldLabel = new QLabel(QStringLiteral("奖金金额（元）"), field);
    setTextRole(fieldLabel, TextRole::Label);
    fieldRow->addWidget(fieldLabel);
    m_bonus = new AmountInput(field);
    m_bonus->setObjectName(QStringLiteral("bonusAmount"));
    m_bonus->setFixedWidth(kBonusFieldWidth);
    m_bonus->setAccessibleName(QStringLiteral("年终奖金额"));
    fieldLabel->setBuddy(m_bonus);
    fieldRow->addWidget(m_bonus);
    fieldRow->addStretch(1);
    content->addWidget(field);
    connect(m_bonus, &AmountInput::valueEdited, this, [this](std::optional<double> value) {
        if (showsEmployee())
            m_store.setBonus(m_shown->id, value.value_or(0.0)); // emptied counts as 0
    });

    m_comparisonBox = new QWidget(m_content);
    auto* comparison = new QVBoxLayout(m_comparisonBox);
    comparison->setContentsMargins(0, 0, 0, 0);
    comparison->setSpacing(12);
    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    m_separate = new BonusMethodCard(QStringLiteral("单独计税"), m_comparisonBox);
    m_separate->setObjectName(QStringLiteral("bonusSeparateCard"));
    m_merge = new BonusMethodCard(QStringLiteral("并入综合所得"), m_comparisonBox);
    m_merge->setObjectName(QStringLiteral("bonusMergeCard"));
    cards->addWidget(m_separate, 1);
    cards->addWidget(m_merge, 1);
    comparison->addLayout(cards);
    // Under the two plain ways rather than beside them: a third card would not fit the
    // card's width with the amounts still legible.
    m_split = new BonusMethodCard(QStringLiteral("最优拆分"), m_comparisonBox);
    m_split->setObjectName(QStringLiteral("bonusSplitCard"));
    comparison->addWidget(m_split);

    m_trap = new QLabel(m_comparisonBox);
    m_trap->setObjectName(QStringLiteral("bonusTrapWarning"));
    m_trap->setTextFormat(Qt::PlainText);
    styleBanner(m_trap, BannerKind::Accent);
    m_trap->hide();
    comparison->addWidget(m_trap);

    m_banner = new QLabel(m_comparisonBox);
    m_banner->setObjectName(QStringLiteral("bonusBanner"));
    m_banner->setTextFormat(Qt::RichText);
    styleBanner(m_banner, BannerKind::Info);
    comparison->addWidget(m_banner);

    m_explanation = new QVBoxLayout;
    m_explanation->setContentsMargins(0, 0, 0, 0);
    m_explanation->setSpacing(6);
    comparison->addLayout(m_explanation);
    content->addWidget(m_comparisonBox);
    content->addStretch(1);
    layout->addWidget(m_content, 1);
    // Without an employee the message stands at the top; this takes the rest.
    layout->addStretch(0);
    m_frame->setBody(body);

    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & kEmployeeViewChanges)
            refresh();
    });
    refresh();
}

BonusOptimizerPanel::~BonusOptimizerPanel() = default;

QString BonusOptimizerPanel::bannerText() const {
    QTextDocument doc;
    doc.setHtml(m_banner->text());
    return doc.toPlainText().replace(QChar(0x00a0), u' ');
}

QStringList BonusOptimizerPanel::explanationLines() const {
    return m_lines;
}

void BonusOptimizerPanel::refresh() {
    EmployeeView view = m_store.selectedView();
    if (m_shown == view)
        return;
    m_shown = std::move(view);
    const EmployeeView& shown = *m_shown;

    if (!shown) {
        m_frame->setTitle(QStringLiteral("年终奖优化器"));
        m_frame->setSubtitle(QString());
        m_message->show();
        m_content->hide();
        m_comparison.reset();
        return;
    }
    m_frame->setTitle(QStringLiteral("年终奖优化 · ") + toQString(shown.employee->name));
    m_frame->setSubtitle(QStringLiteral("单独计税 vs 并入综合所得"));
    m_message->hide();
    m_content->show();
    m_bonus->setValue(shown.bonus);

    m_comparison = m_store.getBonusCompare(shown.id);
    m_comparisonBox->setVisible(m_comparison.has_value());
    if (m_comparison) {
        showComparison(*m_comparison);
        showPlan(shown);
    }
}

void BonusOptimizerPanel::showPlan(const EmployeeView& shown) {
    // Texts are set only when they differ: a wrapped label relays out the card on every
    // setText, and most keystrokes in the bonus field leave these as they were.
    const BestBonusSplit split = findBestBonusSplit(*shown.schedule, shown.bonus);
    // A split that saves nothing is one of the two cards above.
    m_split->setVisible(split.savings > 0);
    const QString total = fenText(split.totalTax);
    if (m_split->amountText() != total)
        m_split->setAmount(total);
    const QString parts = QStringLiteral("单独计税 %1 元 + 并入综合所得 %2 元")
                              .arg(fenText(split.separate), fenText(split.merged));
    const QString saving =
        QStringLiteral("全年总税 · 较更优单一方案省 %1 元").arg(fenText(split.savings));
    if (m_split->firstLine() != parts || m_split->secondLine() != saving)
        m_split->setLines(parts, saving);

    const Fen bonusFen = bonusFenOf(shown.bonus);
    const std::optional<BonusTrapAdvice> trap = findBonusTrap(*shown.schedule, shown.bonus);
    if (trap)
        setTextIfChanged(m_trap, trapWarningText(bonusFen, *trap));
    m_trap->setVisible(trap.has_value());
}

void BonusOptimizerPanel::showComparison(const BonusComparison& c) {
    const bool separate = c.recommended == BonusMethod::Separate;
    m_separate->setAmount(amountText(c.separateTax));
    m_separate->setLines(
        QStringLiteral("奖金税额 · 税率 ") + toQString(formatRatePercent(c.separateRate)),
        QStringLiteral("工资+奖金总税 ") +
            amountText(fromFen(toFen(c.annualTaxWithoutBonus) + toFen(c.separateTax))));
    m_separate->setRecommended(separate);
    m_merge->setAmount(amountText(c.mergeIncrementalTax));
    m_merge->setLines(QStringLiteral("奖金边际税额"),
                      QStringLiteral("全年总税 ") + amountText(c.annualTaxWithBonus));
    m_merge->setRecommended(!separate);

    // U+2212 between the two ways; the amounts are set in the digits' font.
    const QString mono = QStringLiteral("font-family: '%1'; font-weight: 600;")
                             .arg(monospaceFontFamilies().join(QStringLiteral("', '")));
    m_banner->setText(QStringLiteral("税额差（单独 \u2212 并入）&nbsp;<span style=\"%1\">%2</span>"
                                     "元 · 推荐方案约省 <span style=\"%1\">%3</span> 元")
                          .arg(mono, amountText(c.taxDelta), amountText(c.savings)));
    std::vector<std::string> lines = explainBonusComparison(c);
    if (std::string note = separateBonusTaxPolicyNote(m_store.taxYear()); !note.empty())
        lines.push_back(std::move(note));
    setExplanation(lines);
}

void BonusOptimizerPanel::setExplanation(const std::vector<std::string>& lines) {
    QStringList next;
    for (const std::string& line : lines)
        next << toQString(line);
    if (next == m_lines)
        return;
    m_lines = next;
    // Choosing another employee changes the figures in the lines, rarely their number: the
    // rows stay and only their texts change.
    while (m_explanationTexts.size() > static_cast<std::size_t>(m_lines.size())) {
        QLayoutItem* item = m_explanation->takeAt(m_explanation->count() - 1);
        delete item->widget();
        delete item;
        m_explanationTexts.pop_back();
    }
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (at < m_explanationTexts.size()) {
            m_explanationTexts[at]->setText(m_lines[i]);
            continue;
        }
        auto* label = new WrapLabel;
        label->setText(m_lines[i]);
        m_explanation->addWidget(bulletLine(label));
        m_explanationTexts.push_back(label);
    }
}

} // namespace qv
