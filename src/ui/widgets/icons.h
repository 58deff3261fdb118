#pragma once

#include <QColor>
#include <QIcon>

namespace qv {

// Line icons drawn in code on a 24-unit grid, so that no image files have to travel with
// the program and every icon takes the colour of the text next to it.
enum class IconName {
    Close,
    ChevronDown,
    ChevronUp,
    Plus,
    Trash,
    Download,
    Upload,
    Save,
    Building,
    Calendar,
    Database,
    LogOut,
    UserPlus,
    Calculator,
    Info,
    CheckCircle,
    AlertCircle,
    Copy,        // two overlapping sheets
    Spreadsheet, // a ruled sheet
    Undo,        // an arrow turning back to the left
    Redo,        // the same, to the right
};

QIcon makeIcon(IconName name, const QColor& colour);

} // namespace qv
