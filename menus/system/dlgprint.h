#pragma once

#include <string>

#include "ui/keytablepage.h"

// The Print page: prints the screen picture (on a configured printer, else
// into a PDF file), saves it as a JPEG file with an optional preview,
// switches the colour inversion of both pictures, and chooses or adds
// printers.
class CDlgSystem_Print : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_Print(QWidget* parent = nullptr);

    void OnPrintKey();
    // Prints the picture file at path; its PDF, when no printer is
    // configured, goes beside it.
    void PrintBitmapFile(const std::string& path);
    void OnSaveImageToFile();
    // The printer dialog; the printer chosen becomes the default printer.
    void OnPrinterSetup();
    // The print system's page for adding a printer, in the desktop's browser.
    void OnAddNewPrinter();
    bool IsPreview() const { return m_preview; }
    const std::string& LastSaveFolder() const { return m_lastFolder; }

  private:
    bool m_preview = false;
    std::string m_lastFolder;
};
