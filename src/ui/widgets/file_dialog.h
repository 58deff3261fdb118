#pragma once

#include <optional>

#include <QString>

#include <QCoroTask>

class QFileDialog;

namespace qv {

// Opens a prepared file dialog without a nested event loop and completes with the chosen
// file, or none when it is cancelled or destroyed meanwhile. Takes ownership of `dialog`.
QCoro::Task<std::optional<QString>> runFileDialog(QFileDialog* dialog);

} // namespace qv
