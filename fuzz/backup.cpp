// The backup reader on any bytes: only BackupFormatError or the documented runtime error
// comes out; where the exact road reads a file, the general road reads the same backup; and
// what was read, written again, reads back on the exact road unchanged.

#include "fuzz_check.h"

#include "domain/text_util.h"
#include "persistence/backup.h"

#include <QByteArray>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

using namespace qv;

// Compared through the written form: stored layouts may hold NaN sizes, which no
// member-wise comparison calls equal.
QByteArray written(const BackupFile& backup) {
    return encodeBackup(backup);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<BackupFile> read;
    try {
        read = parseBackup(bytes);
    } catch (const BackupFormatError&) {
    } catch (const std::runtime_error&) {
    }

    // The two roads see what parseBackup hands them: no byte-order mark, valid UTF-8.
    std::string_view text(bytes.constData(), size);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (size < 8 || !isValidUtf8(text))
        return 0;
    const std::optional<BackupFile> exact = backup_detail::parseExactExport(text);
    if (!exact)
        return 0;
    QV_FUZZ_CHECK(read.has_value());
    QV_FUZZ_CHECK(written(*read) == written(*exact));

    std::optional<BackupFile> general;
    try {
        general = backup_detail::parseGeneral(text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "general road refused: %s\n", e.what());
    }
    QV_FUZZ_CHECK(general.has_value());
    QV_FUZZ_CHECK(written(*general) == written(*exact));

    const QByteArray again = written(*exact);
    const std::optional<BackupFile> reread = backup_detail::parseExactExport(
        std::string_view(again.constData(), static_cast<std::size_t>(again.size())));
    QV_FUZZ_CHECK(reread.has_value());
    QV_FUZZ_CHECK(written(*reread) == again);
    return 0;
}
