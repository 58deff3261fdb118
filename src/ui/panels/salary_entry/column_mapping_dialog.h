#pragma once

#include <QString>

#include <array>
#include <vector>

#include <optional>

#include "exchange/salary_column_mapping.h"
#include "ui/widgets/modal_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace qv {

struct SalaryImportPreview;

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

    SalaryColumnMapping mapping() const;
    const PreviewRows& rows() const { return m_rows; }

    // Where the proposed month was found ("标题行", "工作表名", "文件名"); empty: nowhere.
    void setMonthSource(const QString& source);
    void setHireAtFirstIncome(bool on);
    // The rows as the chosen mapping imports them and the counts that result; none while
    // the mapping cannot import (then `why`, when given, says so).
    void showPreview(const std::optional<SalaryImportPreview>& preview, const QString& why = {});

Q_SIGNALS:
    // Any selector changed (the preview is to follow).
    void mappingChanged(const qv::SalaryColumnMapping& mapping);
    // "导入" pressed; the dialog closes itself.
    void confirmed(const qv::SalaryColumnMapping& mapping, bool hireAtFirstIncome);

private:
    void refresh();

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
};

} // namespace qv
