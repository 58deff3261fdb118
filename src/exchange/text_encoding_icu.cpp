/*
 * Decodes through ICU in two steps: the source converter turns each piece into UTF-16 in a pivot
 * array, and a second converter turns that into UTF-8. Both converters and the pivot positions
 * stay in State between calls, so a character cut at the end of one piece is finished by the next.
 * After a failure every later call returns false at once.
 */
#include "exchange/text_encoding.h"

#include <array>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace qv {

struct TextDecoder::State {
    UConverter* from = nullptr;
    UConverter* to = nullptr;
    std::array<UChar, 4096> pivot{};
    // The units between these two pointers are read but not yet written out; ICU moves both, so
    // they must survive from call to call.
    UChar* pivotSource = nullptr;
    UChar* pivotTarget = nullptr;
    bool reset = true;
    bool failed = false;

    ~State() {
        if (from)
            ucnv_close(from);
        if (to)
            ucnv_close(to);
    }
};

TextDecoder::TextDecoder(TextEncoding encoding) : m(std::make_unique<State>()) {
    UErrorCode error = U_ZERO_ERROR;
    // ICU's "UTF-16" reads the byte order mark, takes the order from it and drops it.
    const char* name = encoding == TextEncoding::Gb18030 ? "GB18030"
                       : encoding == TextEncoding::Utf16 ? "UTF-16"
                                                         : "UTF-8";
    m->from = ucnv_open(name, &error);
    m->to = ucnv_open("UTF-8", &error);
    // Stop instead of substituting: a byte the encoding forbids means the guess was wrong.
    if (m->from)
        ucnv_setToUCallBack(m->from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    // ICU functions do nothing once error holds a failure, so one test covers all the calls above.
    m->failed = U_FAILURE(error) || !m->from || !m->to;
    m->pivotSource = m->pivotTarget = m->pivot.data();
}

TextDecoder::~TextDecoder() = default;

bool TextDecoder::decode(std::string_view bytes, bool last, std::string& out) {
    if (m->failed)
        return false;
    const char* source = bytes.data();
    const char* const sourceEnd = source + bytes.size();
    std::array<char, 1 << 14> buffer;
    for (;;) {
        char* target = buffer.data();
        UErrorCode error = U_ZERO_ERROR;
        ucnv_convertEx(m->to, m->from, &target, buffer.data() + buffer.size(), &source, sourceEnd,
                       m->pivot.data(), &m->pivotSource, &m->pivotTarget,
                       m->pivot.data() + m->pivot.size(), m->reset, last, &error);
        m->reset = false;
        out.append(buffer.data(), target);
        // A full buffer is no fault: source has moved on, and the next round continues with the
        // buffer emptied.
        if (error == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(error)) {
            m->failed = true;
            return false;
        }
        return true;
    }
}

} // namespace qv
