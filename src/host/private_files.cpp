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

bool changeMode(const QString& path, mode_t mode, bool missingIsFine) {
    if (::chmod(QFile::encodeName(path).constData(), mode) == 0)
        return true;
    return missingIsFine && errno == ENOENT;
}

} // namespace

bool restrictDirToOwner(const QString& dir) {
    return changeMode(dir, S_IRWXU, false);
}

bool restrictFileToOwner(const QString& file) {
    return changeMode(file, S_IRUSR | S_IWUSR, true);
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
