/*
 * Unpacks a zipped workbook with minizip and turns each worksheet into rows of QVariants. readXlsx
 * loads the shared strings first, then the sheet names, then one numbered worksheet part per name,
 * so a text cell can be resolved by index while it is parsed. Parts are read whole into memory
 * before any XML is parsed. A missing shared string part is accepted, while a missing workbook or
 * worksheet part makes the whole read fail. Once the archive is open, each way out has to close it
 * by hand.
 */
#include "xlsx_test_reader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <unzip.h>

namespace qv::test {

namespace {

std::optional<QByteArray> readEntry(unzFile zip, const char* name) {
    if (unzLocateFile(zip, name, 0) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return std::nullopt;
    QByteArray out;
    char buffer[65536];
    int n = 0;
    // A positive result is a byte count, 0 is the end of the entry and a negative value is an
    // error. Both of the latter end the loop, so n is looked at again after the entry is closed.
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    unzCloseCurrentFile(zip);
    if (n < 0)
        return std::nullopt;
    return out;
}

// "AB12" → column 27 (0-based), row 11 (0-based).
std::pair<int, int> cellPosition(QStringView ref) {
    int column = 0;
    int i = 0;
    // Letters are base-26 digits running from A = 1 to Z = 26. For "AB", A gives 1 and B gives 1 *
    // 26 + 2 = 28, which the return turns into 27. An empty reference gives {-1, -1}.
    while (i < ref.size() && ref[i].isLetter())
        column = column * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
    return {ref.mid(i).toInt() - 1, column - 1};
}

// Joins the text of each t element up to the closing tag, so a string split into several formatted
// runs comes back whole. The reader must stand inside the `until` element and is left on its end
// tag.
QString innerText(QXmlStreamReader& xml, QStringView until) {
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"t")
            text += xml.readElementText();
        if (xml.isEndElement() && xml.name() == until)
            break;
    }
    return text;
}

} // namespace

QVariant XlsxSheet::cell(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    // Rows differ in length, so the column is checked against this row alone. A position outside
    // the grid looks the same as an empty cell.
    const auto& r = rows[static_cast<std::size_t>(row)];
    return column >= 0 && column < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(column)]
                                                              : QVariant();
}

std::optional<std::map<QString, XlsxSheet>> readXlsx(const QString& path) {
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return std::nullopt;
    std::map<QString, XlsxSheet> sheets;
    QStringList shared;
    if (const auto strings = readEntry(zip, "xl/sharedStrings.xml")) {
        QXmlStreamReader xml(*strings);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si")
                shared << innerText(xml, u"si");
        }
    }
    const auto book = readEntry(zip, "xl/workbook.xml");
    if (!book) {
        unzClose(zip);
        return std::nullopt;
    }
    // Sheets in workbook order are sheet1.xml, sheet2.xml, … as the writer names them.
    QStringList names;
    QXmlStreamReader bookXml(*book);
    while (!bookXml.atEnd()) {
        bookXml.readNext();
        if (bookXml.isStartElement() && bookXml.name() == u"sheet")
            names << bookXml.attributes().value(QLatin1StringView("name")).toString();
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Part numbers start at 1, so i = 0 reads sheet1.xml.
        const QByteArray entry = "xl/worksheets/sheet" + QByteArray::number(i + 1) + ".xml";
        const auto data = readEntry(zip, entry.constData());
        if (!data) {
            unzClose(zip);
            return std::nullopt;
        }
        XlsxSheet sheet;
        QXmlStreamReader xml(*data);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"pane" &&
                xml.attributes().value(QLatin1StringView("state")) == u"frozen") {
                sheet.frozenColumns = xml.attributes().value(QLatin1StringView("xSplit")).toInt();
                sheet.frozenRows = xml.attributes().value(QLatin1StringView("ySplit")).toInt();
            } else if (xml.name() == u"c") {
                const auto [row, column] =
                    cellPosition(xml.attributes().value(QLatin1StringView("r")));
                const QString type = xml.attributes().value(QLatin1StringView("t")).toString();
                QVariant value;
                if (type == u"inlineStr") {
                    value = innerText(xml, u"c");
                } else {
                    // Stays empty when the cell has no v element, as with a cell that carries
                    // formatting alone. The value is then left invalid instead of becoming 0.
                    QString v;
                    while (!xml.atEnd()) {
                        xml.readNext();
                        if (xml.isStartElement() && xml.name() == u"v")
                            v = xml.readElementText();
                        if (xml.isEndElement() && xml.name() == u"c")
                            break;
                    }
                    // For type "s" the text is an index into the shared strings.
                    // QStringList::value returns an empty string when the index is out of range.
                    if (type == u"s")
                        value = shared.value(v.toInt());
                    else if (type == u"str")
                        value = v;
                    else if (!v.isEmpty())
                        value = v.toDouble();
                }
                // Must come before the casts to size_t, where -1 would become a huge size.
                if (row < 0 || column < 0)
                    continue;
                // Files leave out empty rows and cells, so the grid grows to the position just
                // read and the gaps hold invalid variants.
                if (sheet.rows.size() <= static_cast<std::size_t>(row))
                    sheet.rows.resize(static_cast<std::size_t>(row) + 1);
                auto& cells = sheet.rows[static_cast<std::size_t>(row)];
                if (cells.size() <= static_cast<std::size_t>(column))
                    cells.resize(static_cast<std::size_t>(column) + 1);
                cells[static_cast<std::size_t>(column)] = value;
            }
        }
        sheets.emplace(names[i], std::move(sheet));
    }
    unzClose(zip);
    return sheets;
}

} // namespace qv::test
