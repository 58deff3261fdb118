#include "exchange/text_encoding.h"

#include "domain/text_util.h"
#include "exchange/gb18030.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Without ICU the system converts: GB18030 through code page 936 plus what GB18030 adds
// (exchange/gb18030.h), UTF-16 through the UTF-8 code page. Every byte is checked here first,
// so a file is refused exactly where ICU's converter would stop.

namespace qv {

namespace {

constexpr UINT kGbkCodePage = 936;

void appendCodePoint(char32_t c, std::wstring& out) {
    if (c < 0x10000) {
        out.push_back(static_cast<wchar_t>(c));
        return;
    }
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
}

bool appendGbk(std::string_view bytes, std::wstring& out) {
    if (bytes.empty())
        return true;
    const int size = static_cast<int>(bytes.size());
    const int wide =
        ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (wide <= 0)
        return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(wide));
    return ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                 out.data() + at, wide) == wide;
}

// Well-formed UTF-16 (the decoders never pass a lone surrogate) as UTF-8.
bool appendUtf8(std::wstring_view wide, std::string& out) {
    if (wide.empty())
        return true;
    const int size = static_cast<int>(wide.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size,
                                            nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(bytes));
    return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, out.data() + at,
                                 bytes, nullptr, nullptr) == bytes;
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

struct TextDecoder::State {
    TextEncoding encoding = TextEncoding::Utf8;
    std::string pending; // the start of a character the next piece finishes
    bool orderKnown = false;
    bool bigEndian = true; // UTF-16 without a byte order mark is big-endian, as for ICU
    bool failed = false;

    // Each returns false at the first byte the encoding forbids; `bytes` start with pending.
    bool gb18030(std::string_view bytes, bool last, std::string& out);
    bool utf16(std::string_view bytes, bool last, std::string& out);
    bool utf8(std::string_view bytes, bool last, std::string& out);
};

TextDecoder::TextDecoder(TextEncoding encoding) : m(std::make_unique<State>()) {
    m->encoding = encoding;
}

TextDecoder::~TextDecoder() = default;

bool TextDecoder::decode(std::string_view bytes, bool last, std::string& out) {
    if (m->failed)
        return false;
    std::string joined;
    if (!m->pending.empty()) {
        joined = std::move(m->pending);
        joined.append(bytes);
        bytes = joined;
    }
    m->pending.clear();
    bool ok = false;
    switch (m->encoding) {
    case TextEncoding::Gb18030:
        ok = m->gb18030(bytes, last, out);
        break;
    case TextEncoding::Utf16:
        ok = m->utf16(bytes, last, out);
        break;
    case TextEncoding::Utf8:
        ok = m->utf8(bytes, last, out);
        break;
    }
    m->failed = !ok;
    return ok;
}

bool TextDecoder::State::gb18030(std::string_view bytes, bool last, std::string& out) {
    std::wstring wide;
    wide.reserve(bytes.size());
    // Runs of one- and two-byte characters that code page 936 reads as GB18030 does go to the
    // system in one call; the others are placed between them.
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::string_view rest = bytes.substr(i);
        const int length = gb18030::sequenceLength(rest);
        if (length == 0)
            return false;
        if (length == gb18030::kIncomplete) {
            if (last)
                return false;
            pending.assign(rest);
            break;
        }
        std::optional<char32_t> own;
        if (length == 4)
            own = gb18030::fourByteCodePoint(rest);
        else if (length == 2)
            own = gb18030::twoByteDifferenceFrom936(static_cast<unsigned char>(rest[0]),
                                                    static_cast<unsigned char>(rest[1]));
        if (own) {
            if (!appendGbk(bytes.substr(runStart, i - runStart), wide))
                return false;
            appendCodePoint(*own, wide);
            runStart = i + static_cast<std::size_t>(length);
        }
        i += static_cast<std::size_t>(length);
    }
    const std::size_t runEnd = pending.empty() ? bytes.size() : bytes.size() - pending.size();
    return appendGbk(bytes.substr(runStart, runEnd - runStart), wide) && appendUtf8(wide, out);
}

bool TextDecoder::State::utf16(std::string_view bytes, bool last, std::string& out) {
    if (!orderKnown) {
        if (bytes.size() < 2 && !last) {
            pending.assign(bytes);
            return true;
        }
        orderKnown = true;
        if (bytes.starts_with("\xFE\xFF")) {
            bytes.remove_prefix(2);
        } else if (bytes.starts_with("\xFF\xFE")) {
            bigEndian = false;
            bytes.remove_prefix(2);
        }
    }
    std::wstring wide;
    wide.reserve(bytes.size() / 2);
    std::size_t i = 0;
    const auto unitAt = [&](std::size_t at) {
        const auto b0 = static_cast<unsigned char>(bytes[at]);
        const auto b1 = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
    };
    while (i + 2 <= bytes.size()) {
        const char16_t unit = unitAt(i);
        if (isLowSurrogate(unit))
            return false;
        if (isHighSurrogate(unit)) {
            if (i + 4 > bytes.size())
                break; // its partner may come with the next piece
            const char16_t next = unitAt(i + 2);
            if (!isLowSurrogate(next))
                return false;
            wide.push_back(static_cast<wchar_t>(unit));
            wide.push_back(static_cast<wchar_t>(next));
            i += 4;
            continue;
        }
        wide.push_back(static_cast<wchar_t>(unit));
        i += 2;
    }
    if (i < bytes.size()) {
        if (last)
            return false;
        pending.assign(bytes.substr(i));
    }
    return appendUtf8(wide, out);
}

bool TextDecoder::State::utf8(std::string_view bytes, bool last, std::string& out) {
    // Whatever begins in the last three bytes and is not finished waits for the next piece.
    std::size_t complete = bytes.size();
    if (!last) {
        for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
            const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
            if ((c & 0xC0) == 0x80)
                continue; // a continuation byte: look further back
            const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (need > back)
                complete = bytes.size() - back;
            break;
        }
    }
    const std::string_view done = bytes.substr(0, complete);
    if (!isValidUtf8(done))
        return false;
    out.append(done);
    pending.assign(bytes.substr(complete));
    return true;
}

} // namespace qv
