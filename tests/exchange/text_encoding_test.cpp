#include "exchange/text_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

// The same cases for ICU's converters (Linux) and the system's code pages (Windows): a file
// one program reads, the other reads to the same text, and what one refuses the other does.

namespace qv {
namespace {

std::optional<std::string> decodeWhole(TextEncoding encoding, std::string_view bytes) {
    TextDecoder decoder(encoding);
    std::string out;
    if (!decoder.decode(bytes, true, out))
        return std::nullopt;
    return out;
}

// The text cut into two pieces at `cut`, as the reader's pieces may fall anywhere.
std::optional<std::string> decodeSplit(TextEncoding encoding, std::string_view bytes,
                                       std::size_t cut) {
    TextDecoder decoder(encoding);
    std::string out;
    if (!decoder.decode(bytes.substr(0, cut), false, out) ||
        !decoder.decode(bytes.substr(cut), true, out))
        return std::nullopt;
    return out;
}

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(TextDecoder, ReadsOrRefusesLikeIcuWhereverThePiecesAreCut) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::string bytes;
        std::optional<std::string> utf8; // nothing: refused
    };
    const Case cases[] = {
        {"GBK names and figures", TextEncoding::Gb18030,
         "\xD5\xC5\xC8\xFD,8000.50\r\n\xC0\xEE\xCB\xC4", "张三,8000.50\r\n李四"},
        {"euro: 936 has it in one byte, GB18030 in two", TextEncoding::Gb18030, "\xA2\xE3", "€"},
        {"m with acute of the 2005 edition", TextEncoding::Gb18030, "\xA8\xBC", "ḿ"},
        {"radical where 936 has a private character", TextEncoding::Gb18030, "\xFE\x50", "⺁"},
        {"private-use area of 936 and GB18030 alike", TextEncoding::Gb18030, "\xAA\xA1",
         "\xEE\x80\x80"},
        {"first four-byte code", TextEncoding::Gb18030, "\x81\x30\x81\x30", utf8Of(0x80)},
        {"four-byte code after a run", TextEncoding::Gb18030, "\x81\x35\xF4\x37", utf8Of(0xE7C7)},
        {"last code of the basic plane", TextEncoding::Gb18030, "\x84\x31\xA4\x39", utf8Of(0xFFFF)},
        {"first supplementary code", TextEncoding::Gb18030, "\x90\x30\x81\x30", utf8Of(0x10000)},
        {"a name outside the basic plane", TextEncoding::Gb18030, "\x95\x32\x90\x31",
         utf8Of(0x20087)},
        {"last supplementary code", TextEncoding::Gb18030, "\xE3\x32\x9A\x35", utf8Of(0x10FFFF)},
        {"0x80 alone", TextEncoding::Gb18030, "a\x80"s, std::nullopt},
        {"0xFF alone", TextEncoding::Gb18030, "a\xFF"s, std::nullopt},
        {"lead byte before 0x7F", TextEncoding::Gb18030, "\x81\x7F", std::nullopt},
        {"lead byte before a comma", TextEncoding::Gb18030, "\xD5,", std::nullopt},
        {"lead byte at the end", TextEncoding::Gb18030, "ab\xD5", std::nullopt},
        {"unfinished four-byte code", TextEncoding::Gb18030, "\x81\x30\x81", std::nullopt},
        {"four-byte code with a bad third byte", TextEncoding::Gb18030, "\x81\x30\x30\x30",
         std::nullopt},
        {"four-byte code past the basic plane's", TextEncoding::Gb18030, "\x84\x31\xA5\x30",
         std::nullopt},
        {"four-byte code past U+10FFFF", TextEncoding::Gb18030, "\xE3\x32\x9A\x36", std::nullopt},
        {"NUL passes", TextEncoding::Gb18030, "a\0b"s, "a\0b"s},

        {"UTF-16 little-endian, mark dropped", TextEncoding::Utf16,
         "\xFF\xFE\x20\x5F\x09\x00\x31\x00"s, "张\t1"},
        {"UTF-16 big-endian", TextEncoding::Utf16, "\xFE\xFF\x5F\x20\x00\x31"s, "张1"},
        {"surrogate pair", TextEncoding::Utf16, "\xFF\xFE\x40\xD8\x87\xDC"s, utf8Of(0x20087)},
        {"second mark is text", TextEncoding::Utf16, "\xFF\xFE\xFF\xFE\x41\x00"s,
         "\xEF\xBB\xBF"
         "A"},
        {"only the mark", TextEncoding::Utf16, "\xFF\xFE"s, ""},
        {"lone low surrogate", TextEncoding::Utf16, "\xFF\xFE\x00\xDC\x41\x00"s, std::nullopt},
        {"high surrogate before a letter", TextEncoding::Utf16, "\xFF\xFE\x40\xD8\x41\x00"s,
         std::nullopt},
        {"high surrogate at the end", TextEncoding::Utf16, "\xFF\xFE\x41\x00\x40\xD8"s,
         std::nullopt},
        {"odd byte at the end", TextEncoding::Utf16, "\xFF\xFE\x41\x00\x42"s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeWhole(c.encoding, c.bytes), c.utf8);
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
            EXPECT_EQ(decodeSplit(c.encoding, c.bytes, cut), c.utf8) << "cut at " << cut;
    }
}

TEST(TextDecoder, NothingIsReadAfterTheFirstRefusal) {
    TextDecoder decoder(TextEncoding::Gb18030);
    std::string out;
    EXPECT_FALSE(decoder.decode("\x80", false, out));
    EXPECT_FALSE(decoder.decode("abc", true, out));
    EXPECT_EQ(out, "");
}

// Every two-byte code and every four-byte code of the basic plane is one character, and
// together they are every character of the plane from U+0080 on (but the surrogates), each
// once: a missing or doubled entry of any table behind the decoder shows here.
TEST(TextDecoder, GbCodesOfTheBasicPlaneAreEachOfItsCharactersOnce) {
    std::string bytes;
    std::size_t codes = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            bytes += static_cast<char>(lead);
            bytes += static_cast<char>(trail);
            bytes += '\n';
            ++codes;
        }
    }
    for (int b1 = 0x81; b1 <= 0x84; ++b1)
        for (int b2 = 0x30; b2 <= 0x39; ++b2)
            for (int b3 = 0x81; b3 <= 0xFE; ++b3)
                for (int b4 = 0x30; b4 <= 0x39; ++b4) {
                    const int linear =
                        (((b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30);
                    if (linear >= 39420)
                        continue;
                    bytes += {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
                              static_cast<char>(b4), '\n'};
                    ++codes;
                }
    const std::optional<std::string> text = decodeWhole(TextEncoding::Gb18030, bytes);
    ASSERT_TRUE(text);
    std::set<std::string> seen;
    std::size_t start = 0;
    for (std::size_t end = text->find('\n'); end != std::string::npos;
         start = end + 1, end = text->find('\n', start)) {
        const std::string one = text->substr(start, end - start);
        EXPECT_TRUE(seen.insert(one).second) << "decoded twice: " << one;
    }
    EXPECT_EQ(seen.size(), codes);
    EXPECT_EQ(codes, std::size_t(0x10000 - 0x80 - 0x800));
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (!seen.count(utf8Of(c)))
            ADD_FAILURE() << "no code for U+" << std::hex << static_cast<unsigned>(c);
    }
}

} // namespace
} // namespace qv
