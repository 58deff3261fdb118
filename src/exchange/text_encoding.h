#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv {

// The encodings a salary text file arrives in: UTF-8 (what the program writes), GB18030 —
// a superset of GBK, what Excel and WPS write as "CSV" on Chinese Windows — and UTF-16 with
// a byte order mark (Excel's "Unicode text").
enum class TextEncoding { Utf8, Gb18030, Utf16 };

// The name shown to the user, e.g. "GB18030/GBK".
std::string_view textEncodingName(TextEncoding encoding);

// Converts a stream of bytes in one encoding to UTF-8, piece by piece: a piece may end in
// the middle of a character. Any byte sequence the encoding does not allow stops it.
class TextDecoder {
public:
    explicit TextDecoder(TextEncoding encoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Appends the UTF-8 of bytes to out; last: no more bytes follow (an unfinished character
    // is then a fault). False at the first fault; the decoder is then of no further use.
    bool decode(std::string_view bytes, bool last, std::string& out);

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace qv
