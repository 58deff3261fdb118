#include "reports/pdf_text_repair.h"

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QString>

#include <optional>

namespace qv {

namespace {

constexpr char32_t kRadicalsFirst = 0x2E80; // CJK Radicals Supplement
constexpr char32_t kRadicalsLast = 0x2FDF;  // end of the Kangxi Radicals

bool isRadical(char32_t c) {
    return c >= kRadicalsFirst && c <= kRadicalsLast;
}

// Radical → the ideograph drawn with the same glyph in this font (or its canonical
// decomposition, which names the same ideograph for the Kangxi radicals).
QHash<char32_t, char16_t> buildRadicalMap(const QFont& font) {
    QHash<char32_t, char16_t> map;
    const QRawFont raw = QRawFont::fromFont(font);
    QHash<quint32, char16_t> ideographOfGlyph;
    if (raw.isValid()) {
        QString ideographs;
        for (char32_t c = 0x3400; c <= 0x4DBF; ++c)
            ideographs.append(QChar(static_cast<char16_t>(c)));
        for (char32_t c = 0x4E00; c <= 0x9FFF; ++c)
            ideographs.append(QChar(static_cast<char16_t>(c)));
        const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
        for (qsizetype i = 0; i < glyphs.size() && i < ideographs.size(); ++i) {
            if (glyphs[i] != 0 && !ideographOfGlyph.contains(glyphs[i]))
                ideographOfGlyph.insert(glyphs[i], ideographs[i].unicode());
        }
    }
    for (char32_t c = kRadicalsFirst; c <= kRadicalsLast; ++c) {
        const QString decomposed = QChar(static_cast<char16_t>(c)).decomposition();
        if (decomposed.size() == 1 && !isRadical(decomposed[0].unicode())) {
            map.insert(c, decomposed[0].unicode());
            continue;
        }
        if (!raw.isValid())
            continue;
        const QList<quint32> glyph =
            raw.glyphIndexesForString(QString(QChar(static_cast<char16_t>(c))));
        if (!glyph.isEmpty() && glyph[0] != 0) {
            const auto it = ideographOfGlyph.constFind(glyph[0]);
            if (it != ideographOfGlyph.constEnd())
                map.insert(c, *it);
        }
    }
    return map;
}

const QHash<char32_t, char16_t>& radicalMap(const QFont& font) {
    static QMutex mutex;
    static QHash<QString, QHash<char32_t, char16_t>> maps;
    const QMutexLocker lock(&mutex);
    const QString key = font.family();
    auto it = maps.find(key);
    if (it == maps.end())
        it = maps.insert(key, buildRadicalMap(font));
    return *it;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "<XXXX>" at pos: its value, or none.
std::optional<char32_t> hex4At(const QByteArray& data, qsizetype pos, qsizetype end) {
    if (pos + 6 > end || data[pos] != '<' || data[pos + 5] != '>')
        return std::nullopt;
    char32_t v = 0;
    for (int i = 1; i <= 4; ++i) {
        const int h = hexValue(data[pos + i]);
        if (h < 0)
            return std::nullopt;
        v = v * 16 + static_cast<char32_t>(h);
    }
    return v;
}

void writeHex4(QByteArray& data, qsizetype pos, char16_t value) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 4; i >= 1; --i) {
        data[pos + i] = digits[value & 0xF];
        value = static_cast<char16_t>(value >> 4);
    }
}

// The codes of one map: bfrange lines "<lo> <hi> <dst>" or "<lo> <hi> [<d1> <d2> …]", bfchar
// lines "<src> <dst>". Only destinations are touched; a range that counts up from a
// radical is left alone (a run of ten consecutive radicals does not occur in real text).
void repairMap(QByteArray& data, qsizetype begin, qsizetype end,
               const QHash<char32_t, char16_t>& map) {
    enum class Section { None, Range, Char };
    Section section = Section::None;
    qsizetype lineStart = begin;
    while (lineStart < end) {
        qsizetype lineEnd = data.indexOf('\n', lineStart);
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        const QByteArrayView line(data.constData() + lineStart, lineEnd - lineStart);
        if (line.endsWith("beginbfrange"))
            section = Section::Range;
        else if (line.endsWith("beginbfchar"))
            section = Section::Char;
        else if (line.startsWith("endbf"))
            section = Section::None;
        else if (section != Section::None) {
            // The positions of the hex tokens of the line, in order.
            std::vector<qsizetype> tokens;
            bool array = false;
            for (qsizetype p = lineStart; p < lineEnd; ++p) {
                if (data[p] == '[')
                    array = true;
                if (data[p] == '<' && hex4At(data, p, lineEnd))
                    tokens.push_back(p);
            }
            const std::size_t firstDestination = section == Section::Range ? 2 : 1;
            const bool singleRange =
                section == Section::Range && !array && tokens.size() == 3 &&
                hex4At(data, tokens[0], lineEnd) == hex4At(data, tokens[1], lineEnd);
            if (section == Section::Char || array || singleRange) {
                for (std::size_t t = firstDestination; t < tokens.size(); ++t) {
                    const auto code = hex4At(data, tokens[t], lineEnd);
                    const auto it = code ? map.constFind(*code) : map.constEnd();
                    if (it != map.constEnd())
                        writeHex4(data, tokens[t], *it);
                }
            }
        }
        lineStart = lineEnd + 1;
    }
}

} // namespace

void repairPdfToUnicode(QByteArray& pdf, const QFont& font) {
    const QHash<char32_t, char16_t>& map = radicalMap(font);
    if (map.isEmpty())
        return;
    static const QByteArray kKey("/ToUnicode ");
    for (qsizetype at = pdf.indexOf(kKey); at >= 0; at = pdf.indexOf(kKey, at + 1)) {
        // "/ToUnicode N 0 R": find "N 0 obj" and its stream.
        qsizetype p = at + kKey.size();
        qsizetype digitsEnd = p;
        while (digitsEnd < pdf.size() && pdf[digitsEnd] >= '0' && pdf[digitsEnd] <= '9')
            ++digitsEnd;
        if (digitsEnd == p)
            continue;
        const QByteArray object = "\n" + pdf.mid(p, digitsEnd - p) + " 0 obj";
        const qsizetype objectAt = pdf.indexOf(object);
        if (objectAt < 0)
            continue;
        const qsizetype streamAt = pdf.indexOf("stream", objectAt);
        const qsizetype streamEnd = streamAt < 0 ? -1 : pdf.indexOf("endstream", streamAt);
        const qsizetype objectEnd = pdf.indexOf("endobj", objectAt);
        if (streamAt < 0 || streamEnd < 0 || objectEnd < streamEnd)
            continue;
        // A compressed map is left as it is; Qt writes them plain.
        const QByteArrayView dictionary(pdf.constData() + objectAt, streamAt - objectAt);
        if (dictionary.contains(QByteArrayView("/Filter")))
            continue;
        repairMap(pdf, streamAt, streamEnd, map);
    }
}

} // namespace qv
