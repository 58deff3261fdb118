#include "ui/shell/year_selector.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/shell/shell_logic.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace qv {

YearSelector::YearSelector(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("yearSelector"));
    setToolTip(QStringLiteral("切换已有年度，或新建下一年度（继承期末数据）"));
    setAccessibleName(QStringLiteral("纳税年度"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 4, 3);
    layout->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setPixmap(makeIcon(IconName::Calendar, themeColor(ThemeColor::TextMuted)).pixmap(14, 14));
    layout->addWidget(icon);
    auto* label = new QLabel(QStringLiteral("年度"), this);
    setTextRole(label, TextRole::Label);
    layout->addWidget(label);
    m_chips = new QHBoxLayout();
    m_chips->setSpacing(3);
    layout->addLayout(m_chips);
    rebuild();
}

void YearSelector::setData(const Data& data) {
    // The header passes its whole state on every change of the undo history, i.e. while the
    // user types: rebuilding the chips then would relayout and repaint the header each time.
    if (m_built && data == m_data)
        return;
    m_data = data;
    rebuild();
}

void YearSelector::rebuild() {
    m_built = true;
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_yearChips.clear();
    m_history = nullptr;
    m_create = nullptr;

    const YearChips chips = splitYearChips(m_data.years, m_data.current);
    for (int year : chips.inlineYears) {
        auto* chip = new QPushButton(QString::number(year), this);
        chip->setAccessibleName(QStringLiteral("%1 年").arg(year));
        styleButton(chip, ButtonKind::Chip, ButtonSize::Small);
        const bool current = m_data.current && *m_data.current == year;
        chip->setCheckable(true);
        chip->setChecked(current);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, chip, year] {
            chip->setChecked(m_data.current && *m_data.current == year); // a chip never toggles
            Q_EMIT yearChosen(year);
        });
        m_chips->addWidget(chip);
        m_yearChips.append(chip);
    }
    if (!chips.historyYears.empty()) {
        m_history = new QPushButton(QStringLiteral("…"), this);
        m_history->setToolTip(QStringLiteral("选择历史年份"));
        m_history->setAccessibleName(QStringLiteral("选择历史年份"));
        styleButton(m_history, ButtonKind::Chip, ButtonSize::Small);
        connect(m_history, &QPushButton::clicked, this, &YearSelector::historyRequested);
        m_chips->addWidget(m_history);
    }
    if (m_data.next) {
        m_create = new QPushButton(QStringLiteral("+%1").arg(*m_data.next), this);
        m_create->setObjectName(QStringLiteral("createNextYear"));
        m_create->setToolTip(QStringLiteral("新建 %1 年（继承 %2 期末）")
                                 .arg(*m_data.next)
                                 .arg(m_data.latest.value_or(*m_data.next - 1)));
        m_create->setAccessibleName(QStringLiteral("新建 %1 年").arg(*m_data.next));
        styleButton(m_create, ButtonKind::Chip, ButtonSize::Small);
        connect(m_create, &QPushButton::clicked, this, &YearSelector::createNextRequested);
        m_chips->addWidget(m_create);
    }
    setEnabled(!m_data.disabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (m_data.disabled) {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(0.55);
    } else if (effect) {
        setGraphicsEffect(nullptr);
    }
}

} // namespace qv
