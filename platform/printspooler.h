#pragma once

#include <string>
#include <vector>

namespace platform
{

// One printed page of a picture: the source rectangle of the picture (its
// pixels) and the destination rectangle on the page (printer pixels), both
// from the top-left corner.
struct PrintTile
{
    int srcX, srcWidth, srcHeight;
    int dstWidth, dstHeight;
};

// The pages of a picture width x height printed at rx, ry printer pixels
// per picture pixel on pages pageWidth printer pixels wide: side by side,
// each page showing pageWidth / rx picture columns, the last page the rest.
// No page for an empty picture or page.
std::vector<PrintTile> TilePicture(int width, int height, int pageWidth, double rx, double ry);

// The print system: the installed printers, or a PDF file where none is
// configured.
class CPrintSpooler
{
  public:
    enum class Result
    {
        Printed,     // on a printer, or written to the PDF file
        Cancelled,   // the user closed the print dialog
        NoPicture,   // the picture file could not be read
        NoPrinter,   // no printer could be set up
        StartFailed, // the document could not be started
    };
    virtual ~CPrintSpooler() = default;
    // The default printer's name; "" while none is configured.
    virtual std::string DefaultPrinter() const = 0;
    // Prints the picture file, tiled as TilePicture gives it. With a printer
    // configured the print dialog chooses it; otherwise the pages go to the
    // PDF file pdfPath. where: the printer's name or the PDF file.
    virtual Result PrintImageFile(const std::string& path, const std::string& pdfPath,
                                  std::string& where) = 0;
    // The printer dialog: a printer and its properties are chosen. Chosen
    // gives the printer's name.
    enum class Choice
    {
        Chosen,
        Cancelled,
        NoPrinter, // no printer is installed
    };
    virtual Choice ChoosePrinter(std::string& name) = 0;
};

// The installed print system; null while none is installed.
CPrintSpooler* PrintSpooler();
void SetPrintSpooler(CPrintSpooler* spooler);

} // namespace platform
