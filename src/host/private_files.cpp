#include "host/private_files.h"

#include "host/instance_lock.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv {

#ifdef Q_OS_UNIX

namespace {

// Takes away what group and others may do and leaves the owner's own bits alone: a file the
// user made read-only on purpose stays read-only.
bool withdrawOthersAccess(const QString& path, bool missingIsFine) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return missingIsFine && errno == ENOENT;
    const mode_t others = S_IRWXG | S_IRWXO;
    if ((info.st_mode & others) == 0)
        return true;
    return ::chmod(name.constData(), info.st_mode & 07777 & ~others) == 0;
}

} // namespace

bool restrictDirToOwner(const QString& dir) {
    return withdrawOthersAccess(dir, false);
}

bool restrictFileToOwner(const QString& file) {
    return withdrawOthersAccess(file, true);
}

bool createOwnerOnlyFile(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

#else

bool restrictDirToOwner(const QString&) {
    return true;
}

bool restrictFileToOwner(const QString&) {
    return true;
}

bool createOwnerOnlyFile(const QString&) {
    return true;
}

#endif

void restrictDataFilesToOwner(const QString& configDir, const QString& dbFileName) {
    const QDir dir(configDir);
    restrictDirToOwner(configDir);
    const QString database = dir.filePath(dbFileName);
    for (const QString& file :
         {database, database + QLatin1String("-wal"), database + QLatin1String("-shm"),
          database + QString::fromUtf8(kBeforeRestoreSuffix.data(),
                                       static_cast<qsizetype>(kBeforeRestoreSuffix.size())),
          dir.filePath(QLatin1String(kInstanceLockFileName))})
        restrictFileToOwner(file);
}

} // namespace qv
