/*
 * Checks the two ways of writing a file, from bytes in memory and through a writer that is handed
 * another name to fill, by looking at what is on disk afterwards. The tests work in a fresh
 * temporary folder, plant an old file with known text and mode where a case asks for it, run the
 * write, and then read back the content, the folder listing and, on Unix, the permission bits.
 * Failure comes back as a filled optional string while cancellation is thrown as Cancelled, so the
 * two are checked separately.
 */
#include "host/whole_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace qv {
namespace {

// The marker lets one comparison cover both content and absence. An empty file gives an empty
// array, which stays distinct from a file that cannot be opened.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed ASSERT_TRUE returns from this helper alone: the test is marked failed, but the caller
// carries on. The mode is set explicitly because the one a new file gets depends on the umask.
void writeOld(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

// Hidden entries are listed too, so a leftover temporary file whose name starts with a dot would
// still be counted.
QStringList entriesOf(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

#ifdef Q_OS_UNIX
std::string modeOf(const QString& path) {
    struct stat info {};
    // The mask drops the file type bits and base 8 gives the usual notation: a regular file with
    // st_mode 0100600 becomes "600".
    return ::stat(QFile::encodeName(path).constData(), &info) == 0
               ? QString::number(info.st_mode & 0777, 8).toStdString()
               : "missing";
}
#endif

// Writes through fopen by name, as libxlsxwriter and a PDF writer do (on Windows by the wide
// name, as the program's writers open names of any characters there).
std::optional<QString> writeByName(const QString& path, const char* text) {
#ifdef Q_OS_WIN
    std::FILE* file = _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"wb");
#else
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
#endif
    if (!file)
        return QStringLiteral("fopen failed");
    std::fputs(text, file);
    std::fclose(file);
    return std::nullopt;
}

// Both ways of writing, over no file and over an old one that everyone could read: the
// content arrives whole and the file is its owner's alone unless it holds nothing private.
TEST(WholeFile, WritesTheWholeContentWithTheModeOfItsPrivacy) {
    struct Case {
        const char* name;
        bool aside;
        bool overOld;
        FilePrivacy privacy;
        std::string mode;
    };
    // The ordinary case runs over an old file, where the expected 644 is the mode that writeOld
    // set.
    const Case cases[] = {
        {"whole, new, owner-only", false, false, FilePrivacy::OwnerOnly, "600"},
        {"whole, over old, owner-only", false, true, FilePrivacy::OwnerOnly, "600"},
        {"whole, over old, ordinary", false, true, FilePrivacy::Ordinary, "644"},
        {"aside, new, owner-only", true, false, FilePrivacy::OwnerOnly, "600"},
        {"aside, over old, owner-only", true, true, FilePrivacy::OwnerOnly, "600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("工资 2026.csv"));
        if (c.overOld)
            writeOld(path);
        const auto failure =
            c.aside ? writeFileAside(path, c.privacy,
                                     [](const QString& aside) { return writeByName(aside, "新"); })
                    : writeWholeFile(path, QByteArray("新"), c.privacy);
        // The message is evaluated when the expectation fails, that is, when failure holds a
        // value, so the dereference never meets an empty optional.
        EXPECT_FALSE(failure) << failure->toStdString();
        EXPECT_EQ(contentOf(path), QByteArray("新"));
        // A single entry shows that no helper file was left beside the target.
        EXPECT_EQ(entriesOf(dir), QStringList{QStringLiteral("工资 2026.csv")});
#ifdef Q_OS_UNIX
        EXPECT_EQ(modeOf(path), c.mode);
#endif
    }
}

#ifdef Q_OS_UNIX
// A writer that replaces the file it was given by one of its own still leaves an
// owner-only file, and none of its bytes was readable by others before it began.
TEST(WholeFile, AsideFileIsOwnerOnlyBeforeAndAfterTheWriter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("预扣结果.xlsx"));
    std::string modeSeen;
    const auto failure = writeFileAside(path, FilePrivacy::OwnerOnly, [&](const QString& aside) {
        modeSeen = modeOf(aside);
        // Removing and recreating the file discards the mode seen above. The final 600 therefore
        // cannot be inherited from the file first handed out; it has to be applied after the
        // writer returns.
        QFile::remove(aside);
        writeOld(aside); // 0644, made anew
        return std::optional<QString>();
    });
    EXPECT_FALSE(failure);
    EXPECT_EQ(modeSeen, "600");
    EXPECT_EQ(modeOf(path), "600");
}
#endif

// Cancelled or failed, neither way leaves a file at the path or beside it, and an old file
// there stays as it was.
TEST(WholeFile, CancelledOrFailedWritesLeaveTheOldFileAndNothingElse) {
    struct Case {
        const char* name;
        bool aside;
        bool cancelled;
        bool writerFails;
        bool writerThrows;
    };
    const Case cases[] = {
        {"whole, cancelled", false, true, false, false},
        {"aside, cancelled after writing", true, true, false, false},
        {"aside, writer fails", true, false, true, false},
        {"aside, writer stops cancelled", true, false, false, true},
    };
    for (const Case& c : cases) {
        for (const bool overOld : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (overOld ? ", over old" : ", new"));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(QStringLiteral("全员明细.pdf"));
            if (overOld)
                writeOld(path);
            // The token is already cancelled when either call receives it.
            CancelSource source;
            if (c.cancelled)
                source.cancel();
            bool threwCancelled = false;
            std::optional<QString> failure;
            try {
                failure = c.aside ? writeFileAside(
                                        path, FilePrivacy::OwnerOnly,
                                        [&](const QString& aside) -> std::optional<QString> {
                                            // Some bytes are written before the writer throws or
                                            // reports failure, so there is a partial file to clean
                                            // up.
                                            writeByName(aside, "half");
                                            if (c.writerThrows)
                                                throw Cancelled();
                                            if (c.writerFails)
                                                return QStringLiteral("disk full");
                                            return std::nullopt;
                                        },
                                        source.token())
                                  : writeWholeFile(path, QByteArray("half"), FilePrivacy::OwnerOnly,
                                                   source.token());
            } catch (const Cancelled&) {
                threwCancelled = true;
            }
            EXPECT_EQ(threwCancelled, c.cancelled || c.writerThrows);
            // When Cancelled is thrown the assignment never completes, so failure stays empty and
            // a cancelled write is not mistaken for a failed one.
            EXPECT_EQ(failure.has_value(), c.writerFails);
            EXPECT_EQ(contentOf(path), overOld ? QByteArray("old") : QByteArray("<missing>"));
            EXPECT_EQ(entriesOf(dir).size(), overOld ? 1 : 0)
                << entriesOf(dir).join(u' ').toStdString();
        }
    }
}

TEST(WholeFile, AFolderThatDoesNotExistIsAFailureWithAReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("没有/工资.csv"));
    const auto whole = writeWholeFile(path, QByteArray("x"), FilePrivacy::OwnerOnly);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->isEmpty());
    bool ran = false;
    const auto aside = writeFileAside(path, FilePrivacy::OwnerOnly, [&](const QString&) {
        // The missing folder has to be noticed before the writer is called, so no content is
        // produced for a file that could not be placed.
        ran = true;
        return std::optional<QString>();
    });
    ASSERT_TRUE(aside);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace qv
