#include "exchange/gb18030.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unicode/ucnv.h>

// The Windows decoder's tables, held against ICU's converters on every code: GB18030 for
// what is a character and which, "windows-936-2000" for what Windows' code page 936 gives.

namespace qv::gb18030 {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &error));
    if (c)
        ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    return U_SUCCESS(error) ? std::move(c) : Converter();
}

// The UTF-16 ICU makes of the whole of `bytes`, or "refused".
std::u16string icuRead(UConverter* c, std::string_view bytes) {
    ucnv_reset(c);
    UChar buffer[8];
    UChar* target = buffer;
    const char* source = bytes.data();
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(c, &target, buffer + 8, &source, bytes.data() + bytes.size(), nullptr, true,
                   &error);
    if (U_FAILURE(error))
        return u"refused";
    return std::u16string(buffer, target);
}

std::u16string utf16Of(char32_t c) {
    if (c < 0x10000)
        return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

std::string bytesOf(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

class Gb18030Tables : public ::testing::Test {
protected:
    void SetUp() override {
        m_gb = open("GB18030");
        m_936 = open("windows-936-2000");
        ASSERT_TRUE(m_gb && m_936) << "ICU without its converter data";
    }
    Converter m_gb;
    Converter m_936;
};

TEST_F(Gb18030Tables, OneAndTwoByteCodesAreWhatIcuReads) {
    for (int b0 = 0; b0 < 256; ++b0) {
        const std::string one = bytesOf({b0});
        const int length = sequenceLength(one);
        const bool icuTakes = icuRead(m_gb.get(), one) != u"refused";
        ASSERT_EQ(length == 1, icuTakes) << std::hex << b0;
        ASSERT_TRUE(length == 1 || length == 0 || length == kIncomplete) << std::hex << b0;
        if (length != kIncomplete)
            continue;
        for (int b1 = 0; b1 < 256; ++b1) {
            const std::string two = bytesOf({b0, b1});
            const int l2 = sequenceLength(two);
            const std::u16string icu = icuRead(m_gb.get(), two);
            if (l2 == kIncomplete)
                continue; // the start of a four-byte code
            ASSERT_EQ(l2 == 2, icu != u"refused") << std::hex << b0 << ' ' << b1;
            if (l2 != 2)
                continue;
            const std::optional<char16_t> own = twoByteDifferenceFrom936(
                static_cast<unsigned char>(b0), static_cast<unsigned char>(b1));
            const std::u16string windows =
                own ? std::u16string(1, *own) : icuRead(m_936.get(), two);
            ASSERT_EQ(windows, icu) << std::hex << b0 << ' ' << b1;
            if (own) {
                ASSERT_NE(icuRead(m_936.get(), two), icu) << "listed but no difference";
            }
        }
    }
}

TEST_F(Gb18030Tables, FourByteCodesAreWhatIcuReads) {
    int assigned = 0;
    for (int b0 = 0x81; b0 <= 0xFE; ++b0)
        for (int b1 = 0x30; b1 <= 0x39; ++b1)
            for (int b2 = 0x81; b2 <= 0xFE; ++b2)
                for (int b3 = 0x30; b3 <= 0x39; ++b3) {
                    const std::string four = bytesOf({b0, b1, b2, b3});
                    const std::u16string icu = icuRead(m_gb.get(), four);
                    const int length = sequenceLength(four);
                    ASSERT_EQ(length == 4, icu != u"refused")
                        << std::hex << b0 << ' ' << b1 << ' ' << b2 << ' ' << b3;
                    if (length != 4)
                        continue;
                    ++assigned;
                    ASSERT_EQ(utf16Of(fourByteCodePoint(four)), icu)
                        << std::hex << b0 << ' ' << b1 << ' ' << b2 << ' ' << b3;
                }
    EXPECT_EQ(assigned, 39420 + 0x100000);
    // Third and fourth bytes outside their ranges, and the unfinished codes.
    for (int b2 = 0; b2 < 256; ++b2)
        for (int b3 = 0; b3 < 256; ++b3) {
            const std::string four = bytesOf({0x81, 0x30, b2, b3});
            ASSERT_EQ(sequenceLength(four) == 4, icuRead(m_gb.get(), four) != u"refused")
                << std::hex << b2 << ' ' << b3;
        }
    EXPECT_EQ(sequenceLength(bytesOf({0x81, 0x30})), kIncomplete);
    EXPECT_EQ(sequenceLength(bytesOf({0x81, 0x30, 0x81})), kIncomplete);
    EXPECT_EQ(sequenceLength(bytesOf({0x81, 0x30, 0x20})), 0);
    EXPECT_EQ(sequenceLength(""), kIncomplete);
}

} // namespace
} // namespace qv::gb18030
