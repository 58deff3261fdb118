/*
 * Holds the part of the database client that needs no particular connection: judging failures by
 * their text, numbering placeholders, running transactions and making ids. withTransaction hands
 * its unit to runTransaction, which takes the client's queue, notes the owning thread and lets
 * retryOnBusy repeat BEGIN IMMEDIATE, the unit and COMMIT while isBusyError recognises the
 * failure. The abort signal cuts through this from another thread: once raised, a waiting attempt
 * gives up and queued transactions are refused. The statements themselves go through the virtual
 * execute and select of a derived client.
 */
#include "persistence/sql_client.h"

#include <QRandomGenerator>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <regex>

namespace qv {

namespace {

// The word lists below are in lower case, so a text is folded before it is searched. The lambda
// takes unsigned char because tolower is undefined for negative values, which UTF-8 bytes become
// where char is signed.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool containsAny(const std::string& haystack, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [&haystack](std::string_view needle) {
        return haystack.find(needle) != std::string::npos;
    });
}

// "space" as a word of its own: the table name "workspaces" must not turn a constraint
// failure on that table into a disk-full message.
bool containsWord(const std::string& haystack, std::string_view word) {
    auto isWordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    // A rejected hit only moves the search on. In "workspaces: no space" the hit at 4 fails
    // because 'k' stands before it; the one at 15 has a blank before it and the end of the text
    // after it, so it counts.
    for (std::size_t at = haystack.find(word); at != std::string::npos;
         at = haystack.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !isWordChar(haystack[at - 1])) &&
            (end >= haystack.size() || !isWordChar(haystack[end])))
            return true;
    }
    return false;
}

std::string hexOfRandomUuid() {
    // Id128: 32 lower-case hex digits without braces or hyphens.
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------

std::string failureText(const std::exception_ptr& failure) {
    // Rethrowing a null exception_ptr is undefined, so "no failure" has to be answered before the
    // try.
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return {};
    }
}

bool isBusyError(std::string_view text) {
    const std::string lower = lowerAscii(text);
    if (containsAny(lower, {"database is locked", "database is busy", "sqlite_busy",
                            "sqlite_locked", "cannot start a transaction within a transaction"}))
        return true;
    // Result codes 5 (busy) and 6 (locked) as whole numbers; 55, 15 or "os error 5" are not.
    static const std::regex codePattern(R"(\bcode:\s*[56]\b|\berror\s*code\s*[56]\b)",
                                        std::regex::ECMAScript | std::regex::optimize);
    return std::regex_search(lower, codePattern);
}

bool isBusyError(const std::exception_ptr& failure) {
    return isBusyError(failureText(failure));
}

bool isDiskFullError(std::string_view text) {
    const std::string lower = lowerAscii(text);
    if (containsAny(lower, {"database or disk is full", "no space left on device"}))
        return true;
    // The number is matched whole, not by its low byte: 4874 & 0xFF is 10, SQLite's general I/O
    // error, which does not by itself mean a full disk.
    static const std::regex codePattern(R"(\bcode:\s*(13|4874)\b)",
                                        std::regex::ECMAScript | std::regex::optimize);
    return std::regex_search(lower, codePattern);
}

bool isDiskFullError(const std::exception_ptr& failure) {
    return isDiskFullError(failureText(failure));
}

std::string describeSaveError(std::string_view text) {
    if (text.empty() || text == "undefined")
        return "保存失败，请稍后重试";
    // The order of the tests decides the message: a text that fits several gets the first, so busy
    // wins over missing rights, and missing rights over a full disk.
    if (isBusyError(text))
        return "保存繁忙（数据库正被占用），已自动重试仍失败，请稍后再试或点击「立即保存」";
    const std::string lower = lowerAscii(text);
    const std::string detail(text);
    if (containsAny(lower,
                    {"access", "permission", "denied", "readonly", "read-only", "os error 5"}))
        return "保存失败：无写权限或文件只读（" + detail + "）";
    if (containsAny(lower, {"disk", "no space"}) || containsWord(lower, "space"))
        return "保存失败：磁盘空间不足（" + detail + "）";
    return "保存失败：" + detail;
}

std::string describeSaveError(const std::exception_ptr& failure) {
    return describeSaveError(failureText(failure));
}

StorageFailure describeStorageFailure(std::string_view text) {
    // Both fields start as the failure's own text. Only the reason is replaced below, so an
    // unrecognised failure still shows its original words.
    StorageFailure out{std::string(text), std::string(text)};
    std::optional<int> code;
    static const std::regex codePattern(R"(\(code:\s*(\d{1,10})\))",
                                        std::regex::ECMAScript | std::regex::optimize);
    std::match_results<std::string_view::const_iterator> match;
    // The low byte of an extended code is its primary one: 526 & 0xFF is 14, SQLITE_CANTOPEN. Ten
    // digits can exceed an int, hence stoll before the mask.
    if (std::regex_search(text.begin(), text.end(), match, codePattern))
        code = static_cast<int>(std::stoll(match[1].str()) & 0xFF);

    // Asked of the text rather than the masked code, since 4874 would have become 10 here, which
    // no branch below knows.
    if (isDiskFullError(text))
        out.reason = "磁盘已满：数据库所在的磁盘没有剩余空间，数据未作任何更改。"
                     "请腾出磁盘空间后点「重试」";
    else if (code == SQLITE_CANTOPEN)
        out.reason = "无法打开数据库文件";
    else if (code == SQLITE_READONLY || code == SQLITE_PERM)
        out.reason = "数据库文件或所在目录只读";
    else if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        out.reason = "数据库被其他程序占用";
    else if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        out.reason = "文件不是有效的数据库或已损坏";
    else if (!code) {
        // The host's own failures (creating the configuration folder) carry the system's
        // words instead of a code.
        const std::string lower = lowerAscii(text);
        if (containsAny(lower, {"permission denied", "read-only file system", "access is denied"}))
            out.reason = "数据库文件或所在目录只读";
        else if (text.empty())
            out.reason = "打开数据库失败";
    }
    return out;
}

StorageFailure describeStorageFailure(const std::exception_ptr& failure) {
    return describeStorageFailure(failureText(failure));
}

// ---------------------------------------------------------------------------------------

std::string rewritePlaceholders(std::string_view statement) {
    std::string out;
    out.reserve(statement.size() + 16);
    bool quoted = false;
    int counter = 0;
    std::size_t i = 0;
    // Example: "a = ? AND b = 'it''s ?' AND c = ?" becomes "a = $1 AND b = 'it''s ?' AND c = $2".
    // At the top of each round, i is the first character not yet copied and quoted tells whether
    // it lies inside a text.
    while (i < statement.size()) {
        // Plain runs are copied whole; only quotes and marks need a decision.
        const std::size_t next = statement.find_first_of(quoted ? "'" : "'?", i);
        // Nothing left to decide. This also ends a statement whose quote is never closed: the rest
        // is copied unchanged.
        if (next == std::string_view::npos) {
            out.append(statement.substr(i));
            break;
        }
        out.append(statement.substr(i, next - i));
        i = next;
        const char c = statement[i];
        if (quoted) {
            out += c;
            // Both quotes of a pair are consumed together; otherwise the second would be taken for
            // the closing one and a later mark inside the text would be numbered.
            if (i + 1 < statement.size() && statement[i + 1] == '\'') {
                out += '\''; // doubled quote: still inside the text
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '\'') {
            quoted = true;
            out += c;
        } else {
            out += '$';
            out += std::to_string(++counter);
        }
        ++i;
    }
    return out;
}

SqlParams normalizeParams(const std::optional<SqlParams>& params) {
    if (!params || params->empty())
        return {};
    return *params;
}

// ---------------------------------------------------------------------------------------

RetryTiming RetryTiming::system() {
    return RetryTiming{
        [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); },
        [] { return static_cast<int>(QRandomGenerator::global()->bounded(20)); },
    };
}

SqlClient::SqlClient() = default;
SqlClient::~SqlClient() = default;

void SqlClient::selectEach(const std::string& statement, const SqlParams& params,
                           const std::function<void(const SqlRow&)>& onRow) {
    // The whole result is in memory before the first row is handed over. An exception from onRow
    // ends the loop and reaches the caller.
    for (const SqlRow& row : select(statement, params))
        onRow(row);
}

void SqlClient::copyDatabaseTo(const std::string&) {
    throw std::logic_error("this database has no file to copy");
}

void SqlClient::setRetryTiming(RetryTiming timing) {
    const RetryTiming fallback = RetryTiming::system();
    // Noted before the gaps are filled, because afterwards timing.sleep is set in either case.
    const bool sleepGiven = static_cast<bool>(timing.sleep);
    if (!timing.sleep)
        timing.sleep = fallback.sleep;
    if (!timing.jitterMs)
        timing.jitterMs = fallback.jitterMs;
    // The timing is read under the same lock, so a change waits for the running transaction,
    // retries included. Calling this from inside a transaction of the same client would block on
    // its own lock.
    std::lock_guard lock(m_transactionQueue);
    m_timing = std::move(timing);
    m_sleepInjected = sleepGiven;
}

void SqlClient::AbortSignal::raise() {
    {
        std::lock_guard lock(m_mutex);
        m_raised = true;
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    m_raisedChanged.notify_all();
}

bool SqlClient::AbortSignal::raised() const {
    std::lock_guard lock(m_mutex);
    return m_raised;
}

void SqlClient::AbortSignal::waitFor(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    // The predicate makes a signal raised before the wait return immediately and keeps a spurious
    // wake-up from cutting the wait short.
    m_raisedChanged.wait_for(lock, wait, [this] { return m_raised; });
}

void SqlClient::abortAndClose() {
    // Raised first: when the running statement then fails because of the abort, the retry loop
    // already sees the signal and does not start another attempt.
    m_abort.raise();
    abortConnection();
}

bool SqlClient::isAborted() const {
    return m_abort.raised();
}

void SqlClient::probeWrite() {
    // Unlike runTransaction, this does not check for a nested call, so it must not be used inside
    // a transaction of the same client.
    std::lock_guard queue(m_transactionQueue);
    if (m_abort.raised())
        throw std::runtime_error(std::string(kClosedText));
    execute("BEGIN IMMEDIATE");
    try {
        // A real change, so that SQLite has to reach the file (and, without write-ahead log,
        // create its journal beside it): a read-only file or folder shows here, not at the
        // user's first edit.
        execute("CREATE TABLE _quorvane_write_probe (x INTEGER)");
    } catch (...) {
        try {
            execute("ROLLBACK");
        } catch (...) {
            // The probe's own failure is the answer.
        }
        throw;
    }
    // Schema changes are transactional in SQLite, so this removes the probe table again. An error
    // here reaches the caller as a failed probe.
    execute("ROLLBACK");
}

void SqlClient::runTransaction(const std::function<void()>& unit) {
    {
        // Checked before the queue is locked, since a nested call would already hang there. The
        // owner has its own mutex because the queue stays locked for the whole transaction.
        std::lock_guard owner(m_ownerMutex);
        if (m_transactionThread == std::this_thread::get_id())
            throw std::logic_error(
                "withTransaction was called from inside a transaction of the same client");
    }
    std::lock_guard queue(m_transactionQueue);
    // Transactions that were queued when the program began to quit are not started at all.
    if (m_abort.raised())
        throw std::runtime_error(std::string(kClosedText));
    {
        std::lock_guard owner(m_ownerMutex);
        m_transactionThread = std::this_thread::get_id();
    }
    // Declared after the queue lock and so destroyed before it, on success and on failure alike.
    // The mark is cleared while the queue is still held; otherwise it could wipe out that of the
    // next transaction.
    struct OwnerReset {
        SqlClient& client;
        ~OwnerReset() {
            std::lock_guard owner(client.m_ownerMutex);
            client.m_transactionThread = std::thread::id();
        }
    } reset{*this};

    // With these values the waits are 50, 100, 200, 400, 800 and 1600 ms plus jitter, a little
    // over three seconds in all, not counting the time SQLite itself takes.
    RetryOptions options{kTransactionRetries, kTransactionBaseMs, m_timing,
                         [this] { return m_abort.raised(); }};
    // Waiting on the signal lets abortAndClose end a pause early. An injected sleep runs its full
    // course, and the signal is looked at after it.
    if (!m_sleepInjected)
        options.timing.sleep = [this](std::chrono::milliseconds wait) { m_abort.waitFor(wait); };
    retryOnBusy(
        [this, &unit] {
            // A failing BEGIN opened nothing, so there is nothing to roll back.
            execute("BEGIN IMMEDIATE");
            try {
                unit();
                // Inside the try, so a COMMIT that fails busy is rolled back as well and the unit
                // runs again from its first statement.
                execute("COMMIT");
            } catch (...) {
                try {
                    execute("ROLLBACK");
                } catch (...) {
                    // The attempt's own failure is what the caller must see.
                }
                // Rethrows the attempt's failure, not the rollback's, whose handler has already
                // ended. retryOnBusy judges this text to decide on another attempt.
                throw;
            }
        },
        options);
}

// ---------------------------------------------------------------------------------------

std::string databaseFileName() {
#ifdef QUORVANE_DEV_DATABASE
    return "quorvane-dev.db";
#else
    return "quorvane.db";
#endif
}

std::string databaseUrl() {
    return "sqlite:" + databaseFileName();
}

std::string makeRowId(std::string_view prefix) {
    // In a random UUID the first twelve hex digits come before the version digit, so all 48 bits
    // are random. Uniqueness rests on that alone; nothing here looks for an existing id.
    return std::string(prefix) + "_" + hexOfRandomUuid().substr(0, 12);
}

std::string makeStoreId(std::string_view prefix) {
    return std::string(prefix) + "_" + hexOfRandomUuid().substr(0, 10);
}

} // namespace qv
