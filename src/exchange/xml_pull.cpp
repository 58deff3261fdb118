#include "exchange/xml_pull.h"
#include "domain/text_util.h"

#include <charconv>

namespace qv {

namespace {

std::string_view localName(std::string_view qualified) {
    const std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void appendCodePoint(std::string& out, unsigned long cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    appendUtf8(out, static_cast<char32_t>(cp));
}

} // namespace

void appendXmlDecoded(std::string& out, std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            return;
        }
        out.append(raw.substr(i, amp - i));
        const std::size_t semi = raw.find(';', amp);
        if (semi == std::string_view::npos || semi - amp > 12) {
            out.push_back('&');
            i = amp + 1;
            continue;
        }
        const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        if (ref == "lt")
            out.push_back('<');
        else if (ref == "gt")
            out.push_back('>');
        else if (ref == "amp")
            out.push_back('&');
        else if (ref == "quot")
            out.push_back('"');
        else if (ref == "apos")
            out.push_back('\'');
        else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            unsigned long cp = 0;
            const auto [p, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            appendCodePoint(out, ec == std::errc() && p == digits.data() + digits.size() ? cp : 0);
        } else {
            out.append(raw.substr(amp, semi - amp + 1));
        }
        i = semi + 1;
    }
}

XmlPull::Kind XmlPull::next() {
    if (m_failed)
        return Kind::Done;
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_selfClosing = false;
        return Kind::End;
    }
    const auto fail = [this] {
        m_failed = true;
        return Kind::Error;
    };
    while (m_pos < m_doc.size()) {
        if (m_doc[m_pos] != '<') {
            const std::size_t lt = m_doc.find('<', m_pos);
            const std::size_t end = lt == std::string_view::npos ? m_doc.size() : lt;
            m_text = m_doc.substr(m_pos, end - m_pos);
            m_textIsCdata = false;
            m_pos = end;
            return Kind::Text;
        }
        const std::string_view rest = m_doc.substr(m_pos);
        if (rest.starts_with("<?")) {
            const std::size_t end = m_doc.find("?>", m_pos);
            if (end == std::string_view::npos)
                return fail();
            m_pos = end + 2;
            continue;
        }
        if (rest.starts_with("<!--")) {
            const std::size_t end = m_doc.find("-->", m_pos);
            if (end == std::string_view::npos)
                return fail();
            m_pos = end + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = m_doc.find("]]>", m_pos);
            if (end == std::string_view::npos)
                return fail();
            m_text = m_doc.substr(m_pos + 9, end - m_pos - 9);
            m_textIsCdata = true;
            m_pos = end + 3;
            return Kind::Text;
        }
        if (rest.starts_with("<!")) {
            const std::size_t end = m_doc.find('>', m_pos);
            if (end == std::string_view::npos)
                return fail();
            m_pos = end + 1;
            continue;
        }
        if (rest.starts_with("</")) {
            const std::size_t end = m_doc.find('>', m_pos);
            if (end == std::string_view::npos)
                return fail();
            std::string_view qname = m_doc.substr(m_pos + 2, end - m_pos - 2);
            while (!qname.empty() && isSpace(qname.back()))
                qname.remove_suffix(1);
            m_name = localName(qname);
            m_selfClosing = false;
            m_pos = end + 1;
            return Kind::End;
        }
        // A start tag: the name, then attributes up to the '>' outside quotes.
        std::size_t i = m_pos + 1;
        while (i < m_doc.size() && !isSpace(m_doc[i]) && m_doc[i] != '>' && m_doc[i] != '/')
            ++i;
        const std::string_view qname = m_doc.substr(m_pos + 1, i - m_pos - 1);
        if (qname.empty())
            return fail();
        const std::size_t attrsStart = i;
        char quote = 0;
        while (i < m_doc.size()) {
            const char c = m_doc[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            ++i;
        }
        if (i >= m_doc.size())
            return fail();
        m_selfClosing = i > attrsStart && m_doc[i - 1] == '/';
        m_attrs = m_doc.substr(attrsStart, i - attrsStart - (m_selfClosing ? 1 : 0));
        m_name = localName(qname);
        m_pendingEnd = m_selfClosing;
        m_pos = i + 1;
        return Kind::Start;
    }
    return Kind::Done;
}

std::optional<std::string> XmlPull::attr(std::string_view wanted) const {
    std::size_t i = 0;
    const std::string_view a = m_attrs;
    while (i < a.size()) {
        while (i < a.size() && isSpace(a[i]))
            ++i;
        const std::size_t nameStart = i;
        while (i < a.size() && a[i] != '=' && !isSpace(a[i]))
            ++i;
        const std::string_view name = a.substr(nameStart, i - nameStart);
        while (i < a.size() && isSpace(a[i]))
            ++i;
        if (i >= a.size() || a[i] != '=')
            return std::nullopt;
        ++i;
        while (i < a.size() && isSpace(a[i]))
            ++i;
        if (i >= a.size() || (a[i] != '"' && a[i] != '\''))
            return std::nullopt;
        const char quote = a[i++];
        const std::size_t valueStart = i;
        while (i < a.size() && a[i] != quote)
            ++i;
        const std::string_view value = a.substr(valueStart, i - valueStart);
        ++i;
        if (localName(name) == wanted) {
            std::string out;
            appendXmlDecoded(out, value);
            return out;
        }
    }
    return std::nullopt;
}

void XmlPull::appendText(std::string& out) const {
    if (m_textIsCdata)
        out.append(m_text);
    else
        appendXmlDecoded(out, m_text);
}

} // namespace qv
