#pragma once

#include <functional>
#include <optional>

#include <QByteArrayView>
#include <QString>

#include "domain/cancellation.h"

namespace qv {

// Who may read a file the program writes where the user chose to save it.
enum class FilePrivacy {
    // It holds salaries (an export, a workbook, a PDF, a backup): its owner alone may read
    // it, also when it replaces a file others could read.
    OwnerOnly,
    // It holds nothing of anyone's (the empty template): the folder's usual permissions.
    Ordinary,
};

// Every file the program saves for the user is written through one of these two, so that
// no half file is ever left at the chosen path: the content goes to a file beside it,
// which replaces the chosen one only once complete. Owner-only on POSIX means mode 0600
// from before the first byte; on Windows the access list of the folder decides (see
// platform::restrictToOwner). Where the system refuses a mode (a FAT memory stick), the
// file is still written: the clerk's export matters more than a mode the stick cannot
// keep. Safe from any thread.

/// Writes `bytes` as the whole of `path`. Returns the system's reason when it fails, none
/// when it succeeded. Cancelled before the file takes the chosen name, it throws Cancelled
/// and leaves nothing behind.
std::optional<QString> writeWholeFile(const QString& path, QByteArrayView bytes,
                                      FilePrivacy privacy, const CancelToken& cancel = {});

/// The same for writers that open the file by its name themselves (libxlsxwriter, a
/// QPdfWriter): `write` gets the name of the file beside `path` to write and returns its
/// failure, none when done. Whatever it throws (Cancelled among it) passes on once that
/// file is removed.
std::optional<QString>
writeFileAside(const QString& path, FilePrivacy privacy,
               const std::function<std::optional<QString>(const QString& asidePath)>& write,
               const CancelToken& cancel = {});

} // namespace qv
