// The stored layout readers on any text: they never throw, and a layout read and written
// again reads back as the same layout.

#include "fuzz_check.h"

#include "domain/board_layout.h"

#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace qv;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const BoardLayout stored = readStoredLayout(text);
    QV_FUZZ_CHECK(!stored.nodes.empty());

    const std::string written = writeLayoutText(stored);
    const BoardLayout reread = readStoredLayout(written);
    QV_FUZZ_CHECK(reread == stored || writeLayoutText(reread) == written);

    if (const std::optional<BoardLayout> chosen = readDefaultLayoutText(text)) {
        QV_FUZZ_CHECK(!chosen->nodes.empty());
        const std::string chosenText = writeLayoutText(*chosen);
        QV_FUZZ_CHECK(writeLayoutText(readStoredLayout(chosenText)) == chosenText);
    }
    return 0;
}
