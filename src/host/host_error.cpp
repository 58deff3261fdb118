#include "host/host_error.h"

namespace qv {

DatabaseError::DatabaseError(int code, const std::string& message)
    : HostError("error returned from database: (code: " + std::to_string(code) + ") " + message),
      m_code(code), m_engineMessage(message) {}

} // namespace qv
