#include "ui/panels/print_preview.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

#include "host/private_files.h"
#include "reports/report_pdf.h"

namespace qv {

QPrintPreviewDialog*
openPrintPreview(QWidget* parent, QPageLayout::Orientation orientation, const QString& docName,
                 std::function<std::unique_ptr<Printout>(QPrinter& printer)> make) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(orientation);
    // The documents place their own margins from the paper's corner.
    printer->setFullPage(true);
    printer->setDocName(docName);
    auto* dialog = new QPrintPreviewDialog(printer.get(), parent);
    dialog->setObjectName(QStringLiteral("printPreviewDialog"));
    dialog->setWindowTitle(QStringLiteral("打印预览 · %1").arg(docName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog keeps the printer alive: it paints into it until it is gone.
    QObject::connect(dialog, &QObject::destroyed, dialog, [printer] {});
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [make = std::move(make)](QPrinter* target) {
                         // Printed to a file from the preview, the document is the owner's
                         // alone, as an exported PDF is: made owner-only before any page.
                         const QString file = target->outputFormat() == QPrinter::PdfFormat
                                                  ? target->outputFileName()
                                                  : QString();
                         if (!file.isEmpty() && createOwnerOnlyFile(file))
                             restrictFileToOwner(file);
                         std::unique_ptr<Printout> printout = make(*target);
                         if (!printout)
                             return;
                         for (int i = 0; i < printout->pieces(); ++i)
                             printout->paint(i);
                         printout.reset(); // ends the document
                         if (!file.isEmpty())
                             repairPrintedPdf(file);
                     });
    if (parent && parent->window())
        dialog->resize(parent->window()->size() * 0.9);
    dialog->open();
    return dialog;
}

} // namespace qv
