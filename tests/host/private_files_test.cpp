#include "host/instance_lock.h"
#include "host/private_files.h"
#include "host/sql_bridge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace qv {
namespace {

#ifdef Q_OS_UNIX

const std::string kUrl(kReleaseDatabaseUrl);

// Permission bits of every path, "missing" for one that does not exist.
std::map<std::string, std::string> modesOf(const QString& dir, const QStringList& names) {
    std::map<std::string, std::string> out;
    for (const QString& name : names) {
        const QString path = name.isEmpty() ? dir : QDir(dir).filePath(name);
        struct stat info {};
        out[name.isEmpty() ? "<dir>" : name.toStdString()] =
            ::stat(QFile::encodeName(path).constData(), &info) == 0
                ? QString::number(info.st_mode & 0777, 8).toStdString()
                : "missing";
    }
    return out;
}

void writeLoose(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

// The folder and everything in it that holds salaries is the owner's alone, whether the
// program creates it now or finds what an earlier version left readable by everyone.
TEST(PrivateFiles, TheDataFolderAndItsFilesAreOwnerOnly) {
    const QStringList names{QString(),
                            QStringLiteral("quorvane.db"),
                            QStringLiteral("quorvane.db-wal"),
                            QStringLiteral("quorvane.db-shm"),
                            QStringLiteral("quorvane.db.before-restore"),
                            QStringLiteral("quorvane.lock")};
    const std::map<std::string, std::string> ownerOnly{
        {"<dir>", "700"},
        {"quorvane.db", "600"},
        {"quorvane.db-wal", "600"},
        {"quorvane.db-shm", "600"},
        {"quorvane.db.before-restore", "600"},
        {"quorvane.lock", "600"},
    };
    // The usual mask, which lets everyone read what a program creates with default modes.
    struct UsualMask {
        mode_t saved = ::umask(022);
        ~UsualMask() { ::umask(saved); }
    } mask;
    QTemporaryDir tmp;

    // A first start: nothing exists yet.
    const QString fresh = tmp.filePath(QStringLiteral("fresh/app"));
    {
        InstanceLockState lock;
        acquireInstanceLock(lock, [fresh] { return fresh; });
        SqlBridge bridge(fresh);
        bridge.load(kUrl);
        bridge.execute(kUrl, "PRAGMA journal_mode = WAL");
        bridge.execute(kUrl, "INSERT INTO organizations VALUES ('org_a', '甲', 'x')");
        bridge.copyDatabase(kUrl, bridge.databasePath(kUrl) + QStringLiteral(".before-restore"));
        EXPECT_EQ(modesOf(fresh, names), ownerOnly);
    }

    // Left behind by an earlier version: the folder 0755, every file 0644.
    const QString old = tmp.filePath(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(old));
    for (const QString& name : names.mid(1))
        writeLoose(QDir(old).filePath(name));
    QFile::remove(QDir(old).filePath(names[1])); // a real database instead of an empty file
    {
        SqlBridge earlier(old);
        earlier.load(kUrl);
    }
    for (const QString& name : names.mid(1))
        ASSERT_TRUE(QFile::setPermissions(QDir(old).filePath(name),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther));
    ASSERT_EQ(modesOf(old, names)["<dir>"], "755");

    InstanceLockState lock;
    acquireInstanceLock(lock, [old] { return old; });
    SqlBridge bridge(old);
    bridge.load(kUrl);
    EXPECT_EQ(modesOf(old, names), ownerOnly);

    // Others lose their access; the owner keeps a read-only copy read-only.
    const QString copy = QDir(old).filePath(names[4]);
    ASSERT_TRUE(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    SqlBridge again(old);
    again.load(kUrl);
    EXPECT_EQ(modesOf(old, {names[4]})[names[4].toStdString()], "400");
}

#else

TEST(PrivateFiles, TheDataFolderAndItsFilesAreOwnerOnly) {
    GTEST_SKIP() << "file modes are POSIX; the per-user profile keeps other users out";
}

#endif

} // namespace
} // namespace qv
