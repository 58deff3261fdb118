#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A small pull reader for the XML parts of a workbook (sheet, shared strings, styles,
// workbook and its relationships): elements, attributes, text, the five named entities and
// numeric character references, CDATA. No DTDs, no namespaces beyond dropping the prefix.
// Hand-written because the core links no Qt (so no QXmlStreamReader) and these parts are
// machine-written and simple; the sheet is read in one pass over the part's bytes.
class XmlPull {
public:
    enum class Kind { Start, End, Text, Done, Error };

    explicit XmlPull(std::string_view document) : m_doc(document) {}

    // The next event. A self-closing element gives Start and then End. After Error only
    // Done follows.
    Kind next();

    // Local name of the element of the last Start or End.
    std::string_view name() const { return m_name; }
    bool selfClosing() const { return m_selfClosing; }
    // Value of an attribute of the last Start by local name, entities decoded.
    std::optional<std::string> attr(std::string_view localName) const;
    // Appends the decoded text of the last Text event.
    void appendText(std::string& out) const;
    std::size_t position() const { return m_pos; }

private:
    std::string_view m_doc;
    std::size_t m_pos = 0;
    std::string_view m_name;
    std::string_view m_attrs;
    std::string_view m_text;
    bool m_textIsCdata = false;
    bool m_selfClosing = false;
    bool m_pendingEnd = false;
    bool m_failed = false;
};

// Appends raw XML text with its entity and character references decoded.
void appendXmlDecoded(std::string& out, std::string_view raw);

} // namespace qv
