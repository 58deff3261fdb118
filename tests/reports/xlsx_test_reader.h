#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <optional>
#include <vector>

namespace qv::test {

// What a test needs back from a workbook: per sheet (by name) the cells as numbers
// (double) or text (QString), an invalid QVariant for an empty cell, and the frozen panes.
struct XlsxSheet {
    std::vector<std::vector<QVariant>> rows;
    int frozenRows = 0;
    int frozenColumns = 0;
    QVariant cell(int row, int column) const;
};

// None when the file is not a readable workbook. Reads shared and inline strings and
// numbers; nothing else of the format.
std::optional<std::map<QString, XlsxSheet>> readXlsx(const QString& path);

} // namespace qv::test
