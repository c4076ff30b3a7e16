#pragma once

#include "platform/printspooler.h"

// The print system of the desktop: Qt's print support with the printers the
// desktop has configured; a PDF file where there is none.
class CQtPrintSpooler : public platform::CPrintSpooler
{
  public:
    // usePrinters false: always the PDF file, whatever printers there are.
    explicit CQtPrintSpooler(bool usePrinters = true) : m_usePrinters(usePrinters) {}
    std::string DefaultPrinter() const override;
    Result PrintImageFile(const std::string& path, const std::string& pdfPath, std::string& where) override;
    Choice ChoosePrinter(std::string& name) override;

  private:
    bool m_usePrinters;
};
