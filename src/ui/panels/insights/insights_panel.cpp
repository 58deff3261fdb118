#include "ui/panels/insights/insights_panel.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

#include "domain/deduction_standards.h"
#include "domain/month_explanation.h"
#include "domain/settlement.h"
#include "ui/panels/result_format.h"
#include "ui/panels/status_banner_owner.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/wrap_label.h"

namespace qv {

InsightsPanel::InsightsPanel(AppStore& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_bannerOwner(new StatusBannerOwner(store, this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new Panel(this);
    m_frame->setObjectName(QStringLiteral("insightsFrame"));
    m_frame->setFill(true);
    outer->addWidget(m_frame);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_message = new QLabel(QStringLiteral("选择员工后显示各月税额变化解读。"), body);
    m_message->setObjectName(QStringLiteral("insightsMessage"));
    m_message->setWordWrap(true);
    setTextRole(m_message, TextRole::Secondary);
    layout->addWidget(m_message);

    m_content = new QWidget(body);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    m_banner = new QLabel(m_content);
    m_banner->setObjectName(QStringLiteral("insightsBanner"));
    styleBanner(m_banner, BannerKind::Accent);
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->hide();
    content->addWidget(m_banner);

    // The settlement and its basis change with every employee: wrapped labels that remember
    // their heights and take the column's width.
    auto* settlement = new WrapLabel(m_content);
    settlement->setFollowsColumnWidth(true);
    m_settlement = settlement;
    m_settlement->setObjectName(QStringLiteral("insightsSettlement"));
    m_settlement->setTextFormat(Qt::PlainText);
    styleBanner(m_settlement, BannerKind::Info);
    m_settlement->setToolTip(QStringLiteral(
        "已预扣按工资单个税（未录入的月份按本程序计算）加年终奖按推荐方式预扣的税额；"
        "应纳税额按全年 6 万元基本减除费用、已录入的各项扣除与减免、年终奖择优计税"
        "估算，假设本单位支付的工资薪金是员工全年唯一的综合所得"));
    content->addWidget(m_settlement);
    auto* basis = new WrapLabel(m_content);
    basis->setFollowsColumnWidth(true);
    m_settlementBasis = basis;
    m_settlementBasis->setObjectName(QStringLiteral("insightsSettlementBasis"));
    m_settlementBasis->setTextFormat(Qt::PlainText);
    m_settlementBasis->setWordWrap(true);
    setTextRole(m_settlementBasis, TextRole::Hint);
    content->addWidget(m_settlementBasis);
    m_settlementNote = new QLabel(m_content);
    m_settlementNote->setObjectName(QStringLiteral("insightsSettlementNote"));
    m_settlementNote->setWordWrap(true);
    setTextRole(m_settlementNote, TextRole::Hint);
    m_settlementNote->hide();
    content->addWidget(m_settlementNote);

    m_standardsWarning = new QLabel(m_content);
    m_standardsWarning->setObjectName(QStringLiteral("insightsStandardsWarning"));
    m_standardsWarning->setTextFormat(Qt::PlainText);
    m_standardsWarning->setWordWrap(true);
    styleBanner(m_standardsWarning, BannerKind::Accent);
    m_standardsWarning->hide();
    content->addWidget(m_standardsWarning);

    for (int i = 0; i < kMonths; ++i) {
        auto* card = new QFrame(m_content);
        card->setObjectName(QStringLiteral("qvInsightCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        auto* badge = new QLabel(monthLabel(i + 1), card);
        styleBadge(badge, BadgeKind::Soft);
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(40);
        row->addWidget(badge, 0, Qt::AlignTop);
        auto* text = new WrapLabel(card);
        text->setWordWrap(true);
        text->setFollowsColumnWidth(true);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextRole(text, TextRole::Secondary);
        row->addWidget(text, 1);
        m_badges[static_cast<std::size_t>(i)] = badge;
        m_texts[static_cast<std::size_t>(i)] = text;
        content->addWidget(card);
    }
    content->addStretch(1);
    layout->addWidget(m_content, 1);
    // Without an employee the message stands at the top; this takes the rest.
    layout->addStretch(0);
    m_frame->setBody(body);

    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & (kEmployeeViewChanges | StoreChange::Banner | StoreChange::Pending))
            refresh();
    });
    refresh();
}

InsightsPanel::~InsightsPanel() = default;

QStringList InsightsPanel::monthTexts() const {
    QStringList texts;
    for (const QLabel* label : m_texts)
        texts << label->text();
    return texts;
}

QLabel* InsightsPanel::monthBadge(int month) const {
    if (month < 1 || month > kMonths)
        return nullptr;
    return m_badges[static_cast<std::size_t>(month - 1)];
}

void InsightsPanel::refresh() {
    EmployeeView view = m_store.selectedView();
    std::optional<std::string> bannerText =
        m_bannerOwner->bannerFor(view ? std::optional<std::string>(view.id) : std::nullopt);
    if (m_shown == view && bannerText == m_bannerText)
        return;
    const bool scheduleChanged = !m_shown || view.schedule != m_shown->schedule;
    const bool bonusChanged = !m_shown || view.bonus != m_shown->bonus;
    // The payslip tax moves the settlement but not the schedule.
    const bool monthsChanged = !m_shown || view.months != m_shown->months;
    m_shown = std::move(view);
    m_bannerText = std::move(bannerText);
    const EmployeeView& shown = *m_shown;

    if (!shown) {
        m_frame->setTitle(QStringLiteral("智能解读"));
        m_frame->setSubtitle(QString());
        m_message->show();
        m_content->hide();
        return;
    }
    m_frame->setTitle(QStringLiteral("智能解读 · ") + toQString(shown.employee->name));
    m_frame->setSubtitle(QStringLiteral("为什么这个月税变了？"));
    m_message->hide();
    m_content->show();

    m_banner->setVisible(m_bannerText.has_value() && !m_bannerText->empty());
    m_banner->setText(m_bannerText ? toQString(*m_bannerText) : QString());

    if (scheduleChanged) {
        const std::vector<std::string> texts = explainSchedule(*shown.schedule);
        for (std::size_t i = 0; i < m_texts.size(); ++i)
            m_texts[i]->setText(i < texts.size() ? toQString(texts[i]) : QString());
    }
    if (scheduleChanged || bonusChanged || monthsChanged)
        showSettlement(shown);
    if (scheduleChanged || monthsChanged)
        showStandards(shown);
}

void InsightsPanel::showStandards(const EmployeeView& shown) {
    static const YearRecords kEmpty = emptyYear();
    const YearRecords& months = shown.months ? *shown.months : kEmpty;
    QStringList lines;
    for (const DeductionWarning& w :
         deductionWarnings(shown.taxYear, months, countedMonthsOf(*shown.schedule)))
        lines << toQString(w.text);
    m_standardsWarning->setVisible(!lines.isEmpty());
    const QString text =
        lines.isEmpty() ? QString()
                        : QStringLiteral("超出扣除标准（仅提示，金额照常计算，可能少预扣）：\n") +
                              lines.join(QLatin1Char('\n'));
    if (m_standardsWarning->text() != text)
        m_standardsWarning->setText(text);
}

void InsightsPanel::showSettlement(const EmployeeView& shown) {
    const AnnualSettlementEstimate estimate =
        estimateAnnualSettlement(*shown.schedule,
                                 shown.months ? std::span<const MonthlyRecord>(*shown.months)
                                              : std::span<const MonthlyRecord>(),
                                 shown.bonus);
    const QString text = toQString(settlementBalanceText(estimate));
    if (m_settlement->text() != text)
        m_settlement->setText(text);
    const QString basis = toQString(settlementBasisText(estimate));
    if (m_settlementBasis->text() != basis)
        m_settlementBasis->setText(basis);
    const QString note = toQString(settlementExemptionText(estimate));
    if (m_settlementNote->text() != note)
        m_settlementNote->setText(note);
    m_settlementNote->setVisible(!note.isEmpty());
}

} // namespace qv
