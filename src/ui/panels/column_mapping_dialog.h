#pragma once

#include <QString>

#include <array>
#include <vector>

#include "exchange/salary_column_mapping.h"
#include "ui/widgets/modal_dialog.h"

class QComboBox;
class QPushButton;

namespace qv {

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

Q_SIGNALS:
    // "导入" pressed; the dialog closes itself.
    void confirmed(const qv::SalaryColumnMapping& mapping);

private:
    void refresh();

    PreviewRows m_rows;
    std::size_t m_headerLine = 1;
    std::array<QComboBox*, kSalaryCsvColumnCount> m_fields{};
    QPushButton* m_import = nullptr;
};

} // namespace qv
