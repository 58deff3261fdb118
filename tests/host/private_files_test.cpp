#include "host/host_error.h"
#include "host/instance_lock.h"
#include "host/private_files.h"
#include "host/sql_bridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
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

// A link in the data folder is never followed to change a mode or to write: not the
// database, its log, its shared memory or before-restore copy, nor the lock. The targets
// stand outside the folder, readable by everyone, as a system file would be.
TEST(PrivateFiles, LinksInTheDataFolderAreNeverFollowed) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(dir));
    auto target = [&](const QString& name) {
        const QString path = tmp.filePath(QStringLiteral("outside-") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("root:x:0:0\n");
        file.close();
        EXPECT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
        return path;
    };
    auto untouched = [&](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("root:x:0:0\n")) << path.toStdString();
        EXPECT_EQ(modesOf(QFileInfo(path).path(), {QFileInfo(path).fileName()}).begin()->second,
                  "644")
            << path.toStdString();
    };

    // The lock: opened without following the link, so start-up stops with a reason.
    const QString lockTarget = target(QStringLiteral("lock"));
    ASSERT_TRUE(QFile::link(lockTarget, QDir(dir).filePath(QStringLiteral("quorvane.lock"))));
    InstanceLockState lock;
    try {
        acquireInstanceLock(lock, [dir] { return dir; });
        ADD_FAILURE() << "a linked lock file was taken";
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find("符号链接"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(lock.isHeld());
    untouched(lockTarget);

    // The database and each of its companions: refused with a message naming the link,
    // no target's mode changed.
    for (const QString& name :
         {QStringLiteral("quorvane.db"), QStringLiteral("quorvane.db-wal"),
          QStringLiteral("quorvane.db-shm"), QStringLiteral("quorvane.db.before-restore")}) {
        SCOPED_TRACE(name.toStdString());
        const QString linked = QDir(dir).filePath(name);
        const QString outside = target(name);
        ASSERT_TRUE(QFile::link(outside, linked));
        SqlBridge bridge(dir);
        try {
            bridge.load(kUrl);
            ADD_FAILURE() << "a linked file was opened";
        } catch (const HostError& error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.contains(QStringLiteral("符号链接"))) << error.what();
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(linked))) << error.what();
        }
        EXPECT_FALSE(bridge.isLoaded(kUrl));
        untouched(outside);
        ASSERT_TRUE(QFile::remove(linked));
        QFile::remove(QDir(dir).filePath(QStringLiteral("quorvane.db")));
    }
}

// A file in the folder that belongs to someone else keeps its mode: changing it is not
// this program's business (and as root it could).
TEST(PrivateFiles, AFileOfAnotherUserKeepsItsMode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString copy = QDir(dir).filePath(QStringLiteral("quorvane.db.before-restore"));
    writeLoose(copy);
    ASSERT_EQ(::chown(QFile::encodeName(copy).constData(), 65534, 65534), 0);
    SqlBridge bridge(dir);
    bridge.load(kUrl);
    EXPECT_EQ(modesOf(dir, {QFileInfo(copy).fileName()}).begin()->second, "644");
}

#else

TEST(PrivateFiles, TheDataFolderAndItsFilesAreOwnerOnly) {
    GTEST_SKIP() << "file modes are POSIX; the per-user profile keeps other users out";
}

#endif

} // namespace
} // namespace qv
