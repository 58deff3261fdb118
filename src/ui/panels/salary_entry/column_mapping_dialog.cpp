#include "ui/panels/salary_entry/column_mapping_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include "ui/shell/salary_import_flow.h"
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

const std::vector<std::string>& ColumnMappingDialog::headerRow() const {
    static const std::vector<std::string> none;
    const std::size_t headerRow = m_headerLine > 0 ? m_headerLine - 1 : 0;
    return headerRow < m_rows.size() ? m_rows[headerRow] : none;
}

std::size_t ColumnMappingDialog::addSheetPreview(QVBoxLayout* layout,
                                                 const std::vector<std::string>& header) {
    QWidget* body = layout->parentWidget();
    const std::size_t headerRow = m_headerLine > 0 ? m_headerLine - 1 : 0;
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
    preview->setFixedHeight(124);
    auto* headerNote =
        new QLabel(QStringLiteral("表头：文件第 %1 行（空行不计）；下表为其后的前 %2 行")
                       .arg(m_headerLine)
                       .arg(shown),
                   body);
    setTextRole(headerNote, TextRole::Label);
    layout->addWidget(headerNote);
    layout->addWidget(preview);
    return static_cast<std::size_t>(shown);
}

void ColumnMappingDialog::addImportPreview(QVBoxLayout* layout) {
    QWidget* body = layout->parentWidget();
    // What the import will store, row by row, as the choices below stand.
    auto* importNote = new QLabel(QStringLiteral("按当前选择将导入（前几行）："), body);
    setTextRole(importNote, TextRole::Label);
    layout->addWidget(importNote);
    m_importPreview = new QTableWidget(body);
    m_importPreview->setObjectName(QStringLiteral("qvMappingImportPreview"));
    m_importPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_importPreview->verticalHeader()->setVisible(false);
    m_importPreview->setFixedHeight(100);
    layout->addWidget(m_importPreview);
    m_counts = new QLabel(body);
    m_counts->setObjectName(QStringLiteral("qvMappingCounts"));
    m_counts->setWordWrap(true);
    m_counts->setTextFormat(Qt::PlainText);
    setTextRole(m_counts, TextRole::Secondary);
    layout->addWidget(m_counts);
}

QComboBox* ColumnMappingDialog::columnBox(QWidget* form, const std::vector<std::string>& header,
                                          int wanted) {
    auto* box = new QComboBox(form);
    // A notch over a closed selector once turned the tax column into pension.
    ignoreWheelWhenClosed(box);
    box->addItem(QStringLiteral("不导入"), -1);
    for (std::size_t i = 0; i < header.size(); ++i)
        box->addItem(columnName(i) + QStringLiteral(" 列：") + toQString(header[i]),
                     static_cast<int>(i));
    const int at = box->findData(wanted);
    box->setCurrentIndex(at >= 0 ? at : 0);
    return box;
}

void ColumnMappingDialog::addFooter() {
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
        if (!m_generic.empty()) {
            // Told before the dialog closes, so that whoever listens to closed knows the
            // choice was made.
            const QList<int> chosen = fieldSources();
            Q_EMIT fieldsConfirmed(chosen);
            close();
            return;
        }
        const SalaryColumnMapping chosen = mapping();
        const bool hire = m_hire->isChecked();
        close();
        Q_EMIT confirmed(chosen, hire);
    });
    connect(this, &ModalDialog::closed, this, &QObject::deleteLater);
}

ColumnMappingDialog::ColumnMappingDialog(QWidget* host, const QString& fileName, PreviewRows rows,
                                         const SalaryColumnMapping& proposal)
    : ModalDialog(host), m_rows(std::move(rows)), m_headerLine(proposal.headerLine),
      m_proposedMonth(proposal.fixedMonth) {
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

    const std::vector<std::string>& header = headerRow();

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    addSheetPreview(layout, header);

    m_monthSource = new QLabel(body);
    m_monthSource->setObjectName(QStringLiteral("qvMappingMonthSource"));
    m_monthSource->setWordWrap(true);
    setTextRole(m_monthSource, TextRole::Hint);
    m_monthSource->hide();
    layout->addWidget(m_monthSource);

    addImportPreview(layout);

    auto* form = new QWidget;
    auto* formLayout = new QFormLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
        int wanted = proposal.source[c];
        if (c == kMonthColumn && proposal.fixedMonth)
            wanted = kWholeFileMonth + *proposal.fixedMonth;
        QComboBox* box = columnBox(form, header, wanted);
        box->setObjectName(QStringLiteral("qvMapField_") + viewToQString(salaryCsvColumnKey(c)));
        if (c == kMonthColumn) {
            for (int m = 1; m <= kMonthsPerYear; ++m)
                box->insertItem(m, QStringLiteral("整份文件为 %1 月").arg(m), kWholeFileMonth + m);
            const int at = box->findData(wanted);
            box->setCurrentIndex(at >= 0 ? at : 0);
        }
        connect(box, &QComboBox::currentIndexChanged, this, &ColumnMappingDialog::refresh);
        QString label = viewToQString(salaryCsvHeaders()[c]);
        if (c == kNameColumn || c == kMonthColumn)
            label += QStringLiteral("（必选）");
        formLayout->addRow(label, box);
        m_fields[c] = box;
    }
    // Who each row is: with 证件号码 or 工号 chosen, rows are matched by them before the name.
    for (std::size_t k = 0; k < kIdentityColumnCount; ++k) {
        static constexpr const char* kKeys[kIdentityColumnCount] = {
            "employeeNumber", "documentType", "documentNumber", "nationality",
            "gender",         "birthDate",    "mobile",         "employmentType"};
        QComboBox* box = columnBox(form, header, proposal.identitySource[k]);
        box->setObjectName(QStringLiteral("qvMapIdentity_") + QLatin1String(kKeys[k]));
        connect(box, &QComboBox::currentIndexChanged, this, &ColumnMappingDialog::refresh);
        formLayout->addRow(viewToQString(salaryCsvIdentityColumns()[k].header), box);
        m_identityFields[k] = box;
    }
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("qvMappingFields"));
    scroll->setWidget(form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);
    m_hire = new QCheckBox(
        QStringLiteral("新建员工按首个有收入的月份作为入职月份（否则按 1 月 1 日；本单位沿用）"),
        body);
    m_hire->setObjectName(QStringLiteral("qvMapHireAtFirstIncome"));
    layout->addWidget(m_hire);
    setBody(body);
    addFooter();
    refresh();
}

ColumnMappingDialog::ColumnMappingDialog(QWidget* host, const QString& title,
                                         const QString& subtitle, PreviewRows rows,
                                         std::size_t headerLine, std::vector<MappingField> fields)
    : ModalDialog(host), m_rows(std::move(rows)), m_headerLine(headerLine),
      m_generic(std::move(fields)) {
    setObjectName(QStringLiteral("qvColumnMappingDialog"));
    setDialogWidth(DialogWidth::Large);
    setHeightLimit(0.92, 760);
    setIcon(IconName::Spreadsheet);
    setTitle(title);
    setSubtitle(subtitle);
    setClosable(true);

    const std::vector<std::string>& header = headerRow();
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    addSheetPreview(layout, header);
    addImportPreview(layout);

    auto* form = new QWidget;
    auto* formLayout = new QFormLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    for (const MappingField& field : m_generic) {
        QComboBox* box = columnBox(form, header, field.proposed);
        box->setObjectName(QStringLiteral("qvMapField_") + field.key);
        connect(box, &QComboBox::currentIndexChanged, this, &ColumnMappingDialog::refresh);
        formLayout->addRow(field.required ? field.label + QStringLiteral("（必选）") : field.label,
                           box);
        m_genericBoxes.push_back(box);
    }
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("qvMappingFields"));
    scroll->setWidget(form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);
    setBody(body);
    addFooter();
    refresh();
}

QList<int> ColumnMappingDialog::fieldSources() const {
    QList<int> out;
    for (const QComboBox* box : m_genericBoxes)
        out << box->currentData().toInt();
    return out;
}

void ColumnMappingDialog::showRows(const QStringList& labels, const std::vector<QStringList>& rows,
                                   const QString& counts, bool importable) {
    m_importPreview->clear();
    m_importPreview->setRowCount(0);
    m_importPreview->setColumnCount(static_cast<int>(labels.size()));
    m_importPreview->setHorizontalHeaderLabels(labels);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int at = static_cast<int>(r);
        m_importPreview->insertRow(at);
        for (qsizetype c = 0; c < rows[r].size() && c < labels.size(); ++c)
            m_importPreview->setItem(at, static_cast<int>(c), new QTableWidgetItem(rows[r][c]));
    }
    m_counts->setText(counts);
    if (!importable)
        m_import->setEnabled(false);
}

SalaryColumnMapping ColumnMappingDialog::mapping() const {
    SalaryColumnMapping out;
    out.headerLine = m_headerLine;
    if (!m_generic.empty())
        return out; // a dialog of fields has no salary selectors
    for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
        const int v = m_fields[c]->currentData().toInt();
        if (c == kMonthColumn && v > kWholeFileMonth)
            out.fixedMonth = v - kWholeFileMonth;
        else
            out.source[c] = v;
    }
    for (std::size_t k = 0; k < kIdentityColumnCount; ++k)
        out.identitySource[k] = m_identityFields[k]->currentData().toInt();
    return out;
}

void ColumnMappingDialog::refresh() {
    if (!m_generic.empty()) {
        const QList<int> sources = fieldSources();
        bool ready = true;
        for (std::size_t i = 0; i < m_generic.size(); ++i)
            ready = ready && (!m_generic[i].required || sources[static_cast<qsizetype>(i)] >= 0);
        m_import->setEnabled(ready);
        Q_EMIT fieldsChanged(sources);
        return;
    }
    const SalaryColumnMapping m = mapping();
    m_import->setEnabled(m.source[kNameColumn] >= 0 &&
                         (m.fixedMonth || m.source[kMonthColumn] >= 0));
    // The source is said only while the month is the one it gave.
    m_monthSource->setVisible(!m_monthSource->text().isEmpty() && m.fixedMonth &&
                              m.fixedMonth == m_proposedMonth);
    Q_EMIT mappingChanged(m);
}

void ColumnMappingDialog::setMonthSource(const QString& source) {
    if (!m_monthSource)
        return;
    if (source.isEmpty() || !m_proposedMonth) {
        m_monthSource->clear();
    } else {
        m_monthSource->setText(QStringLiteral("月份：按%1识别为 %2 月，可在下方「月份」中更改")
                                   .arg(source)
                                   .arg(*m_proposedMonth));
    }
    const SalaryColumnMapping m = mapping();
    m_monthSource->setVisible(!m_monthSource->text().isEmpty() && m.fixedMonth == m_proposedMonth);
}

void ColumnMappingDialog::setHireAtFirstIncome(bool on) {
    if (!m_hire)
        return;
    m_hire->setChecked(on);
}

void ColumnMappingDialog::showPreview(const std::optional<SalaryImportPreview>& preview,
                                      const QString& why) {
    m_importPreview->clear();
    m_importPreview->setRowCount(0);
    if (!preview) {
        m_importPreview->setColumnCount(0);
        m_counts->setText(why.isEmpty() ? QStringLiteral("请先选择「姓名」与「月份」") : why);
        return;
    }
    QStringList labels{QStringLiteral("姓名"), QStringLiteral("月份")};
    for (const std::size_t c : preview->columns)
        labels << viewToQString(salaryCsvHeaders()[c]);
    m_importPreview->setColumnCount(static_cast<int>(labels.size()));
    m_importPreview->setHorizontalHeaderLabels(labels);
    for (std::size_t r = 0; r < preview->rows.size(); ++r) {
        const ParsedSalaryRow& row = preview->rows[r];
        const int at = static_cast<int>(r);
        m_importPreview->insertRow(at);
        QString name = toQString(row.name);
        if (r < preview->rowIsNew.size() && preview->rowIsNew[r])
            name += QStringLiteral("（新建）");
        m_importPreview->setItem(at, 0, new QTableWidgetItem(name));
        m_importPreview->setItem(at, 1,
                                 new QTableWidgetItem(QStringLiteral("%1 月").arg(row.month)));
        for (std::size_t i = 0; i < preview->columns.size(); ++i) {
            const std::string_view key = salaryCsvColumnKey(preview->columns[i]);
            const std::optional<double> v = key == "bonus" ? row.bonus
                                            : key == "payrollTaxWithheld"
                                                ? row.data.payrollTaxWithheld()
                                                : row.data.amount(key);
            auto* item =
                new QTableWidgetItem(v ? QString::number(*v, 'f', 2) : QStringLiteral("—"));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_importPreview->setItem(at, static_cast<int>(i) + 2, item);
        }
    }
    QString counts = QStringLiteral("将导入 %1 行：更新 %2 人，新建 %3 人")
                         .arg(preview->rowCount)
                         .arg(preview->employeesUpdated)
                         .arg(preview->employeesNew);
    if (preview->rowsSkipped > 0 || !preview->skipReasons.empty()) {
        counts += QStringLiteral("；跳过 %1 行").arg(preview->rowsSkipped);
        constexpr std::size_t kListed = 4;
        for (std::size_t i = 0; i < preview->skipReasons.size() && i < kListed; ++i)
            counts += u'\n' + toQString(preview->skipReasons[i]);
        if (preview->skipReasons.size() > kListed)
            counts += QStringLiteral("\n……共 %1 条提示").arg(preview->skipReasons.size());
    }
    m_counts->setText(counts);
    // A preview that found nothing to take holds "导入" back until the choice changes.
    if (preview->rowCount == 0)
        m_import->setEnabled(false);
}

} // namespace qv
