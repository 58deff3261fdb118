#pragma once

#include <stdexcept>
#include <string>

namespace qv {

/// A failure of a host operation (configuration directory, instance lock, SQL bridge).
/// `what()` is the fixed message text callers show or inspect; nothing else is needed to
/// word the failure.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A failure reported by SQLite itself. `what()` is always
/// "error returned from database: (code: {code}) {message}" because the save path
/// recognises busy and read-only failures by that text; `code()` is the same number for
/// code that prefers not to parse it.
class DatabaseError : public HostError {
public:
    DatabaseError(int code, const std::string& message);

    /// SQLite's extended result code (its low byte is the primary code, e.g. 5 = busy).
    int code() const noexcept { return m_code; }
    /// SQLite's own message, without the prefix.
    const std::string& engineMessage() const noexcept { return m_engineMessage; }

private:
    int m_code;
    std::string m_engineMessage;
};

} // namespace qv
