#include "host/private_files.h"

#include "host/config_dir.h"
#include "host/instance_lock.h"
#include "platform/platform.h"

#include <QDir>

namespace qv {

bool restrictDirToOwner(const QString& dir) {
    return platform::restrictToOwner(toFsPath(dir), false);
}

bool restrictFileToOwner(const QString& file) {
    return platform::restrictToOwner(toFsPath(file), true);
}

bool createOwnerOnlyFile(const QString& file) {
    return platform::createOwnerOnlyFile(toFsPath(file));
}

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
