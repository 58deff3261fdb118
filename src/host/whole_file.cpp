#include "host/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include "host/private_files.h"

namespace qv {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A name beside `path` that no other write uses: hidden, so that a file manager open on
// the folder does not show it flicker, and unique, so that two writes never share it.
QString asideName(const QString& path) {
    const QFileInfo target(path);
    return target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.part")
            .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(8)));
}

} // namespace

std::optional<QString> writeWholeFile(const QString& path, QByteArrayView bytes,
                                      FilePrivacy privacy, const CancelToken& cancel) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Before the first byte: QSaveFile gives its file the mode of the one it replaces.
    if (privacy == FilePrivacy::OwnerOnly)
        file.setPermissions(kOwnerOnly);
    const bool written = file.write(bytes.data(), bytes.size()) == bytes.size();
    if (cancel.isCancelled()) {
        file.cancelWriting();
        throw Cancelled();
    }
    if (!written || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (privacy == FilePrivacy::OwnerOnly)
        restrictFileToOwner(path);
    return std::nullopt;
}

std::optional<QString>
writeFileAside(const QString& path, FilePrivacy privacy,
               const std::function<std::optional<QString>(const QString& asidePath)>& write,
               const CancelToken& cancel) {
    const QString aside = asideName(path);
    // Created owner-only and empty first: a writer that opens it by name truncates it and
    // keeps its mode, so not even its first bytes are readable by others.
    if (privacy == FilePrivacy::OwnerOnly && !createOwnerOnlyFile(aside))
        return QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(aside));
    std::optional<QString> failure;
    try {
        failure = write(aside);
        if (!failure)
            cancel.throwIfCancelled();
    } catch (...) {
        QFile::remove(aside);
        throw;
    }
    if (failure) {
        QFile::remove(aside);
        return failure;
    }
    // A writer that removed the file and made its own gets the mode it should have had.
    if (privacy == FilePrivacy::OwnerOnly)
        restrictFileToOwner(aside);
    // Moved over the target only once complete; rename does not replace a file on Windows.
    QFile::remove(path);
    if (!QFile::rename(aside, path)) {
        QFile::remove(aside);
        return QStringLiteral("cannot move the file to %1").arg(QDir::toNativeSeparators(path));
    }
    return std::nullopt;
}

} // namespace qv
