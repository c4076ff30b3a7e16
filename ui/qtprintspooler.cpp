/*
 * Prints a picture file on a printer picked in a dialog, or into a PDF file when printers are
 * switched off or none is available. PrintImageFile loads the picture, settles the target, has
 * TilePicture split the picture to the page width and draws one tile per page. The target's name
 * goes into where before painting starts, so it is filled even if the start fails.
 */
#include "ui/qtprintspooler.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

std::string CQtPrintSpooler::DefaultPrinter() const
{
    return QPrinterInfo::defaultPrinterName().toStdString();
}

platform::CPrintSpooler::Choice CQtPrintSpooler::ChoosePrinter(std::string& name)
{
    if (!m_usePrinters || QPrinterInfo::availablePrinters().isEmpty())
        return Choice::NoPrinter;
    // This printer object is local, so only the chosen name outlives the dialog.
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle("Print Properties");
    // Setting up chooses the printer and its properties; nothing is printed.
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return Choice::Cancelled;
    name = printer.printerName().toStdString();
    return name.empty() ? Choice::NoPrinter : Choice::Chosen;
}

platform::CPrintSpooler::Result
CQtPrintSpooler::PrintImageFile(const std::string& path, const std::string& pdfPath, std::string& where)
{
    const QImage picture(QString::fromStdString(path));
    // An unreadable picture ends the job before a dialog appears.
    if (picture.isNull())
        return Result::NoPicture;
    QPrinter printer(QPrinter::HighResolution);
    if (!m_usePrinters || QPrinterInfo::availablePrinters().isEmpty())
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdfPath));
        where = pdfPath;
    }
    else
    {
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle("Print");
        // Every page of the picture is printed, whatever range is chosen.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        if (dialog.exec() != QDialog::Accepted)
            return Result::Cancelled;
        if (!printer.isValid())
            return Result::NoPrinter;
        where = printer.printerName().toStdString();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The ratio of printer to screen resolution scales the picture: 1200 dpi against 96 gives 12.5
    // printer dots per picture pixel. Without a screen 96 is assumed.
    const double screenX = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double screenY = screen ? screen->logicalDotsPerInchY() : 96.0;
    const int pageWidth = printer.pageLayout().paintRectPixels(printer.resolution()).width();
    const auto tiles =
        platform::TilePicture(picture.width(), picture.height(), pageWidth, printer.logicalDpiX() / screenX,
                              printer.logicalDpiY() / screenY);
    QPainter painter;
    // The tiles are tested first so that an empty list never begins a print job.
    if (tiles.empty() || !painter.begin(&printer))
        return Result::StartFailed;
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const platform::PrintTile& t = tiles[i];
        // begin() already provides the first page, so a new one is requested only from the second
        // tile on.
        if (i > 0 && !printer.newPage())
        {
            painter.end();
            return Result::StartFailed;
        }
        // Tiles differ in their horizontal start and each begins at the picture's top, so the
        // pages are side-by-side strips.
        painter.drawImage(QRect(0, 0, t.dstWidth, t.dstHeight), picture,
                          QRect(t.srcX, 0, t.srcWidth, t.srcHeight));
    }
    // Ending the job can fail too, and success is reported only after it.
    return painter.end() ? Result::Printed : Result::StartFailed;
}
