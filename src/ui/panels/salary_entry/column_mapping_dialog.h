#pragma once

#include <QString>

#include <QList>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include "exchange/salary_column_mapping.h"
#include "ui/widgets/modal_dialog.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;
class QPushButton;
class QTableWidget;

namespace qv {

struct SalaryImportPreview;

// One column of another table the program imports (a payments file): its key (for the
// selector's object name "qvMapField_<key>"), its label, whether the import needs it, and the
// file's column proposed for it (-1: none).
struct MappingField {
    QString key;
    QString label;
    bool required = false;
    int proposed = -1;
};

// Maps the columns of a payroll sheet that is not in the program's own layout: for each
// field the program knows, a column of the file or "不导入"; the month from a column or
// one month for the whole file. The first rows under the file's header are shown beside
// it. "导入" stays off until 姓名 and a month are chosen. Exists only while open.
class ColumnMappingDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColumnMappingDialog)
public:
    // rows: the preview of the file; proposal: the mapping to start from (remembered for
    // the unit, or guessed from the headers).
    ColumnMappingDialog(QWidget* host, const QString& fileName, PreviewRows rows,
                        const SalaryColumnMapping& proposal);
    // The same choice for another table: one selector per field, "导入" on once every
    // required one is chosen. The salary sheet's month and hire choices are not shown.
    ColumnMappingDialog(QWidget* host, const QString& title, const QString& subtitle,
                        PreviewRows rows, std::size_t headerLine, std::vector<MappingField> fields);

    SalaryColumnMapping mapping() const;
    const PreviewRows& rows() const { return m_rows; }

    // Where the proposed month was found ("标题行", "工作表名", "文件名"); empty: nowhere.
    void setMonthSource(const QString& source);
    void setHireAtFirstIncome(bool on);
    // The rows as the chosen mapping imports them and the counts that result; none while
    // the mapping cannot import (then `why`, when given, says so).
    void showPreview(const std::optional<SalaryImportPreview>& preview, const QString& why = {});

    // Of a dialog made with fields: the file's column chosen for each (-1: 不导入), in their
    // order; and the rows as the choice imports them, with a line of counts ("导入" stays off
    // while `importable` is false).
    QList<int> fieldSources() const;
    void showRows(const QStringList& labels, const std::vector<QStringList>& rows,
                  const QString& counts, bool importable);

Q_SIGNALS:
    // Any selector changed (the preview is to follow).
    void mappingChanged(const qv::SalaryColumnMapping& mapping);
    // "导入" pressed; the dialog closes itself.
    void confirmed(const qv::SalaryColumnMapping& mapping, bool hireAtFirstIncome);
    // The same two of a dialog made with fields.
    void fieldsChanged(const QList<int>& sources);
    void fieldsConfirmed(const QList<int>& sources);

private:
    void refresh();
    // The parts both kinds of dialog have: the file's rows under its header, the rows as
    // they will be imported, the selectors in a scrolling form, the footer.
    std::size_t addSheetPreview(QVBoxLayout* layout, const std::vector<std::string>& header);
    void addImportPreview(QVBoxLayout* layout);
    QComboBox* columnBox(QWidget* form, const std::vector<std::string>& header, int wanted);
    void addFooter();
    const std::vector<std::string>& headerRow() const;

    PreviewRows m_rows;
    std::size_t m_headerLine = 1;
    std::array<QComboBox*, kSalaryCsvColumnCount> m_fields{};
    std::array<QComboBox*, kIdentityColumnCount> m_identityFields{};
    QPushButton* m_import = nullptr;
    QLabel* m_monthSource = nullptr;
    QTableWidget* m_importPreview = nullptr;
    QLabel* m_counts = nullptr;
    QCheckBox* m_hire = nullptr;
    std::optional<int> m_proposedMonth;
    std::vector<MappingField> m_generic; // empty: the salary sheet's dialog
    std::vector<QComboBox*> m_genericBoxes;
};

} // namespace qv
