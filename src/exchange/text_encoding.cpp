#include "exchange/text_encoding.h"

// The decoder is ICU's (text_encoding_icu.cpp) or the system's code pages
// (text_encoding_windows.cpp).

namespace qv {

std::string_view textEncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Gb18030:
        return "GB18030/GBK";
    case TextEncoding::Utf16:
        return "UTF-16";
    }
    return "UTF-8";
}

} // namespace qv
