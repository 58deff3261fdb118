#pragma once

#include <QByteArray>

class QFont;

namespace qv {

// Qt's PDF writer maps each embedded glyph back to the first code point that the font
// draws with it. In the CJK fonts the Kangxi and supplementary radicals share their glyphs
// with the ordinary ideographs and come first, so 人, 入, 工, 金 and many names would be
// copied, searched and extracted as the look-alike radicals (U+2F08 instead of U+4EBA).
// This rewrites those entries of every ToUnicode map to the ideograph the font draws with
// the same glyph. Each entry keeps its length, so no offset in the file moves.
void repairPdfToUnicode(QByteArray& pdf, const QFont& font);

} // namespace qv
