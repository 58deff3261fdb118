#pragma once

#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace qv {

class Printout;

// The system's print preview over an A4 printer in the given orientation: the document is
// painted into the preview (and again onto the printer when the clerk prints from it) by
// the printout `make` builds for the printer it is given; a null printout paints nothing.
// Opened without blocking (no nested event loop) and deleted when closed; its object name
// is "printPreviewDialog".
QPrintPreviewDialog*
openPrintPreview(QWidget* parent, QPageLayout::Orientation orientation, const QString& docName,
                 std::function<std::unique_ptr<Printout>(QPrinter& printer)> make);

} // namespace qv
