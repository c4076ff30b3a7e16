/*
 * Prints the screen picture or saves it as a JPEG file, and manages the printer choice. Printing
 * first has the host write a bitmap, then passes its path to the print spooler together with a PDF
 * path beside it, and the result code decides which message appears. Saving asks for a path,
 * writes the picture and opens the viewer if the preview is on. The preview switch and the last
 * folder belong to the page, the inversion switch to the host.
 */
#include "menus/system/dlgprint.h"

#include <ctime>
#include <filesystem>

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/common/programlauncher.h"
#include "menus/system/dlgsystem.h"
#include "platform/messagebox.h"
#include "platform/printspooler.h"
#include "ui/screenimage.h"

namespace
{

constexpr const char* kNoPrinter =
    "Can   not   find   printer.   Please   check   installed/default   printers.";
constexpr const char* kStartFailed = "Printing   error   occured.   Unable   to   find   printer.";
constexpr const char* kNotSelected = "Failed to select custom printer";
// The print system's own page for adding a printer, opened by the desktop.
constexpr const char* kAddPrinterPage = "http://localhost:631/admin/?OP=add-printer";
constexpr const char* kNoAddPrinterPage =
    "The page for adding a printer could not be opened: no desktop opener.";

// Only an OK button: the caller has already given up on the file and needs no answer.
void ReportNotWritten(const std::string& path)
{
    platform::MessageBox("The file " + path + " could not be written.", LoadResString(StringId::Warning),
                         platform::kMbOk);
}

// Swaps the extension and keeps folder and name: "/tmp/screen.bmp" gives "/tmp/screen.pdf". An
// existing PDF of that name is therefore the one the spooler is pointed at.
std::string PdfPathFor(const std::string& picture)
{
    return std::filesystem::path(picture).replace_extension(".pdf").string();
}

// Year to second in local time, 14 digits for a four-digit year, so the names sort in order of
// time. Two pictures within the same second get the same proposal.
std::string TimeStampName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return std::string(text) + ".JPG";
}
} // namespace

CDlgSystem_Print::CDlgSystem_Print(QWidget* parent) : CKeyTablePage(parent)
{
    // The two switch rows are actions with a value text, so each handler flips its flag and then
    // refreshes the keys; without the refresh the old On or Off text would stay.
    SetKeyTable({
        BackRow(StringId::Print, ControlId::Print, {Back::To<CDlgSystem>}),
        KeyRow::Action(ControlId::SystemPrintPrint, StringId::Print, KeyStyle::Command,
                       [this] { OnPrintKey(); }),
        KeyRow::Action(ControlId::SaveImageToFile, StringId::SaveImageToFile, KeyStyle::Command,
                       [this] { OnSaveImageToFile(); }),
        KeyRow::Action(ControlId::SavePreView, StringId::SavePreView, KeyStyle::Value,
                       [this]
                       {
                           m_preview = !m_preview;
                           RefreshKeys();
                       })
            .Value([this] { return OnOffText(m_preview); }),
        KeyRow::Action(ControlId::PrinterSetup, StringId::PrinterSetup, KeyStyle::Command,
                       [this] { OnPrinterSetup(); }),
        KeyRow::Action(ControlId::InvertImage, StringId::InvertImage, KeyStyle::Value,
                       [this]
                       {
                           MenuHost().InvertImage() = !MenuHost().InvertImage();
                           RefreshKeys();
                       })
            .Value([] { return OnOffText(MenuHost().InvertImage()); }),
        KeyRow::Action(ControlId::AddNewPrinter, StringId::AddNewPrinter, KeyStyle::Command,
                       [this] { OnAddNewPrinter(); }),
    });
}

// An empty path from the host means the bitmap was not written. The message then names the place
// where the file would have been.
void CDlgSystem_Print::OnPrintKey()
{
    const std::string picture = MenuHost().SaveScreenBitmap();
    if (picture.empty())
        ReportNotWritten(MenuHost().ProgramFolder() + kScreenBitmapFile);
    else
        PrintBitmapFile(picture);
}

void CDlgSystem_Print::PrintBitmapFile(const std::string& path)
{
    // There may be no spooler at all; to the user this is the same as having no printer.
    platform::CPrintSpooler* spooler = platform::PrintSpooler();
    if (!spooler)
    {
        platform::MessageBox(kNoPrinter, LoadResString(StringId::Notice));
        return;
    }
    const std::string pdf = PdfPathFor(path);
    std::string where;
    // The spooler fills in where the output went. If that equals the PDF path, no printer took the
    // job and the user is told the file's place; a real print ends without a message.
    switch (spooler->PrintImageFile(path, pdf, where))
    {
    case platform::CPrintSpooler::Result::Printed:
        // Without a printer the pages are a file: say where it is.
        if (where == pdf)
            platform::MessageBox("Printed to " + pdf, LoadResString(StringId::Notice));
        break;
    case platform::CPrintSpooler::Result::NoPrinter:
        platform::MessageBox(kNoPrinter, LoadResString(StringId::Notice));
        break;
    case platform::CPrintSpooler::Result::StartFailed:
        platform::MessageBox(kStartFailed, LoadResString(StringId::Notice));
        break;
    // Both end silently: the user needs no notice of an own cancel, and without a picture nothing
    // was printed.
    case platform::CPrintSpooler::Result::Cancelled:
    case platform::CPrintSpooler::Result::NoPicture:
        break;
    }
}

void CDlgSystem_Print::OnSaveImageToFile()
{
    CMenuHost& host = MenuHost();
    std::error_code error;
    // The last folder may have vanished since, for example on a removed stick. The error_code form
    // returns false in that case where the other form could throw.
    const bool lastExists = !m_lastFolder.empty() && std::filesystem::is_directory(m_lastFolder, error);
    const std::string folder = lastExists ? m_lastFolder : host.JpgFolder();
    const std::string path = host.AskSavePath(folder, TimeStampName(), "JPG", "JPG Files (*.JPG)|*.JPG||");
    // An empty path means that no file was chosen; the last folder stays as it was.
    if (path.empty())
        return;
    // The dialog closes as if the picture were saved: a read-only folder or
    // a full disk is said, or the user would look for the file in vain.
    const bool saved = host.SaveScreenImage(path);
    // Remembered even if the write failed, so the next dialog opens where the user last chose to
    // save.
    m_lastFolder = std::filesystem::path(path).parent_path().string();
    // The viewer opens only after a successful save, since there would be no picture to show
    // otherwise.
    if (!saved)
        ReportNotWritten(path);
    else if (m_preview)
        host.OpenImageViewer(path);
}

void CDlgSystem_Print::OnPrinterSetup()
{
    platform::CPrintSpooler* spooler = platform::PrintSpooler();
    std::string name;
    // A missing spooler is folded into the NoPrinter result, so one message below covers both
    // cases.
    const auto choice = spooler ? spooler->ChoosePrinter(name) : platform::CPrintSpooler::Choice::NoPrinter;
    if (choice == platform::CPrintSpooler::Choice::NoPrinter)
    {
        platform::MessageBox(kNoPrinter, LoadResString(StringId::Notice));
        return;
    }
    // What remains here is a dialog closed without a choice: name is not used and the default
    // printer stays.
    if (choice != platform::CPrintSpooler::Choice::Chosen)
        return;
    // The chosen printer becomes the user's default printer of the print
    // system, which the next Print preselects; a refusal of the print
    // system is reported as a start that failed.
    if (!RunProgramToEnd("lpoptions", {"-d", name}))
        platform::MessageBox(kNotSelected, LoadResString(StringId::Notice));
}

void CDlgSystem_Print::OnAddNewPrinter()
{
    // A message appears only if the opener could not be launched. Whether the page itself loads is
    // not known here.
    if (!LaunchProgram("xdg-open", {kAddPrinterPage}))
        platform::MessageBox(kNoAddPrinterPage, LoadResString(StringId::Notice));
}
