#pragma once

#include <QString>

#include <string>

namespace qv {

// The core keeps its text in UTF-8 std::string; this is the one way it becomes Qt text.
inline QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace qv
