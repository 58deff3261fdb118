#include "ui/panels/column_mapping_dialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/wheel_guard.h"

namespace qv {

namespace {

constexpr int kPreviewRows = 5;
// Month entries of the month box carry 1000 + month; file columns their index; -1 "不导入".
constexpr int kWholeFileMonth = 1000;

QString viewToQString(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString columnName(std::size_t i) {
    QString letters;
    std::size_t n = i + 1;
    while (n > 0) {
        letters.prepend(QChar(u'A' + static_cast<char16_t>((n - 1) % 26)));
        n = (n - 1) / 26;
    }
    return letters;
}

} // namespace

ColumnMappingDialog::ColumnMappingDialog(QWidget* host, const QString& fileName, PreviewRows rows,
                                         const SalaryColumnMapping& proposal)
    : ModalDialog(host), m_rows(std::move(rows)), m_headerLine(proposal.headerLine) {
    setObjectName(QStringLiteral("qvColumnMappingDialog"));
    setDialogWidth(DialogWidth::Large);
    setHeightLimit(0.92, 760);
    setIcon(IconName::Spreadsheet);
    setTitle(QStringLiteral("对应工资表的列"));
    setSubtitle(
        QStringLiteral("「%1」不是本程序的导入格式。请为每一项选择文件中的列，或选「不导入」；"
                       "本单位下次导入同样的工资表时沿用这里的选择。")
            .arg(fileName));
    setClosable(true);

    const std::size_t headerRow = m_headerLine > 0 ? m_headerLine - 1 : 0;
    const std::vector<std::string> none;
    const std::vector<std::string>& header = headerRow < m_rows.size() ? m_rows[headerRow] : none;

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The rows under the header, as the clerk knows them from the spreadsheet.
    auto* preview = new QTableWidget(body);
    preview->setObjectName(QStringLiteral("qvMappingPreview"));
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->setColumnCount(static_cast<int>(header.size()));
    QStringList labels;
    for (std::size_t i = 0; i < header.size(); ++i)
        labels << columnName(i) + u' ' + toQString(header[i]);
    preview->setHorizontalHeaderLabels(labels);
    int shown = 0;
    for (std::size_t r = headerRow + 1; r < m_rows.size() && shown < kPreviewRows; ++r, ++shown) {
        preview->insertRow(shown);
        for (std::size_t c = 0; c < m_rows[r].size() && c < header.size(); ++c)
            preview->setItem(shown, static_cast<int>(c),
                             new QTableWidgetItem(toQString(m_rows[r][c])));
    }
    preview->verticalHeader()->setVisible(false);
    preview->setFixedHeight(150);
    auto* headerNote =
        new QLabel(QStringLiteral("表头：文件第 %1 行（空行不计）；下表为其后的前 %2 行")
                       .arg(m_headerLine)
                       .arg(shown),
                   body);
    setTextRole(headerNote, TextRole::Label);
    layout->addWidget(headerNote);
    layout->addWidget(preview);

    auto* form = new QWidget;
    auto* formLayout = new QFormLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
        auto* box = new QComboBox(form);
        // A notch over a closed selector once turned the tax column into pension.
        ignoreWheelWhenClosed(box);
        box->setObjectName(QStringLiteral("qvMapField_") + viewToQString(salaryCsvColumnKey(c)));
        box->addItem(QStringLiteral("不导入"), -1);
        if (c == kMonthColumn) {
            for (int m = 1; m <= kMonthsPerYear; ++m)
                box->addItem(QStringLiteral("整份文件为 %1 月").arg(m), kWholeFileMonth + m);
        }
        for (std::size_t i = 0; i < header.size(); ++i)
            box->addItem(columnName(i) + QStringLiteral(" 列：") + toQString(header[i]),
                         static_cast<int>(i));
        int wanted = proposal.source[c];
        if (c == kMonthColumn && proposal.fixedMonth)
            wanted = kWholeFileMonth + *proposal.fixedMonth;
        const int at = box->findData(wanted);
        box->setCurrentIndex(at >= 0 ? at : 0);
        connect(box, &QComboBox::currentIndexChanged, this, &ColumnMappingDialog::refresh);
        QString label = viewToQString(salaryCsvHeaders()[c]);
        if (c == kNameColumn || c == kMonthColumn)
            label += QStringLiteral("（必选）");
        formLayout->addRow(label, box);
        m_fields[c] = box;
    }
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("qvMappingFields"));
    scroll->setWidget(form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);
    setBody(body);

    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("qvMapCancel"));
    styleButton(cancel, ButtonKind::Secondary);
    m_import = new QPushButton(QStringLiteral("导入"));
    m_import->setObjectName(QStringLiteral("qvMapImport"));
    styleButton(m_import, ButtonKind::Primary);
    addFooterButton(cancel);
    addFooterButton(m_import);
    setInitialFocus(m_import);

    connect(cancel, &QPushButton::clicked, this, &ModalDialog::close);
    connect(m_import, &QPushButton::clicked, this, [this] {
        const SalaryColumnMapping chosen = mapping();
        close();
        Q_EMIT confirmed(chosen);
    });
    connect(this, &ModalDialog::closed, this, &QObject::deleteLater);
    refresh();
}

SalaryColumnMapping ColumnMappingDialog::mapping() const {
    SalaryColumnMapping out;
    out.headerLine = m_headerLine;
    for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
        const int v = m_fields[c]->currentData().toInt();
        if (c == kMonthColumn && v > kWholeFileMonth)
            out.fixedMonth = v - kWholeFileMonth;
        else
            out.source[c] = v;
    }
    return out;
}

void ColumnMappingDialog::refresh() {
    const SalaryColumnMapping m = mapping();
    m_import->setEnabled(m.source[kNameColumn] >= 0 &&
                         (m.fixedMonth || m.source[kMonthColumn] >= 0));
}

} // namespace qv
