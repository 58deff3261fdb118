// Telling the encoding of a text file and decoding it, on any bytes. Decoding in pieces of a
// length the input picks gives what decoding at once gives; a file taken as UTF-8 is read
// as the same bytes given to the CSV reader directly; whatever is decoded is valid UTF-8.

#include "fuzz_check.h"
#include "fuzz_file.h"

#include "domain/text_util.h"
#include "exchange/salary_csv.h"
#include "exchange/salary_file.h"
#include "exchange/text_encoding.h"

#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace qv;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 13;
    for (const TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Gb18030, TextEncoding::Utf16}) {
        std::string whole;
        TextDecoder once(encoding);
        const bool wholeOk = once.decode(text, true, whole);
        std::string pieces;
        TextDecoder inParts(encoding);
        bool partsOk = true;
        for (std::size_t at = 0; partsOk && at <= size; at += piece)
            partsOk =
                inParts.decode(text.substr(std::min(at, size), piece), at + piece >= size, pieces);
        QV_FUZZ_CHECK(wholeOk == partsOk);
        if (wholeOk) {
            QV_FUZZ_CHECK(whole == pieces);
            QV_FUZZ_CHECK(isValidUtf8(whole));
        }
    }

    const SalaryFileRead read = readSalaryFile(writeFuzzFile(text));
    if (read.format != SalaryFileFormat::Text)
        return 0;
    if (!read.failure && read.encoding == TextEncoding::Utf8) {
        QV_FUZZ_CHECK(isValidUtf8(text));
        QV_FUZZ_CHECK(std::memchr(text.data(), '\0', text.size()) == nullptr);
        const ParsedSalaryCsv direct = parseSalaryCsv(text);
        QV_FUZZ_CHECK(direct.rows == read.parsed.rows);
        QV_FUZZ_CHECK(direct.messages == read.parsed.messages);
    }
    const SalaryFilePreview preview = previewSalaryFile(fuzzFilePath(), 8);
    QV_FUZZ_CHECK(preview.rows.size() <= 8);
    return 0;
}
