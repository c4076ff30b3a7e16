/*
 * Base for pages that edit a table docked under the graphs, with its rows, its files and the axis
 * its stimuli are on. A derived page binds the table with SetColumns, which makes it the list's
 * owner, and m_tableActive tells whether the table is being edited. Clearing takes a detour over
 * the confirmation panel, which ends in the page's ClearTable. Files go through ChooseFile, then a
 * save or load member function of the channel, with a message on failure.
 */
#include "menus/analysis/tableeditpage.h"

#include <QHideEvent>
#include <QShowEvent>
#include <cstdlib>
#include <filesystem>

#include "core/crcfile.h"
#include "core/datapath.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "core/utils.h"
#include "menus/common/menuhost.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "ui/dmessagebox.h"
#include "ui/softkeynav.h"
#include "ui/soliddlg.h"
#include "ui/valuekinds.h"

CTableEditPage::CTableEditPage(TableView view, int deleteRow, int clearRow, FileType files, QWidget* parent)
    : CKeyTablePage(parent), m_view(view), m_deleteRow(deleteRow), m_clearRow(clearRow), m_files(files)
{
}

CTableEditPage::~CTableEditPage()
{
    // Drops the binding only if it is still this page's: the list must not keep a destroyed owner,
    // and a page that has bound the table since must not lose it.
    if (CTableStrip* view = View(); view && view->List().GetOwner() == this)
        view->List().SetOwner(nullptr);
}

CTableStrip* CTableEditPage::View() const
{
    return SoftKeyHost().TableViewWidget(m_view);
}

void CTableEditPage::ShowView()
{
    if (!SoftKeyHost().IsTableViewVisible(m_view))
        SoftKeyHost().ShowTableView(m_view, true);
}

void CTableEditPage::SetColumns(const std::pair<const char*, int>* columns, int count)
{
    CTableStrip* view = View();
    if (!view)
        return;
    CEditListCtrl& list = view->List();
    // The owner is set and the old content dropped before the columns go in, so a repeated call
    // starts afresh.
    list.SetOwner(this);
    list.ResetContent();
    for (int c = 0; c < count; ++c)
        list.AddColumn(c, columns[c].first, kColumnCenter, columns[c].second);
}

void CTableEditPage::EnableEditButtons(bool enable)
{
    Key(m_deleteRow).setEnabled(enable);
    Key(m_clearRow).setEnabled(enable);
    // A key just disabled may hold the selection, so it moves to item 0. On a hidden page the
    // selection is left alone.
    if (!enable && isVisible())
    {
        SetCurSel(0);
        SetFocusItem(0);
    }
}

int CTableEditPage::DeleteCurrentRow()
{
    CTableStrip* view = View();
    return view ? view->List().DeleteCurrentRow() : 0;
}

void CTableEditPage::SetTableEditFlag(int on)
{
    m_tableActive = on ? 1 : 0;
    if (CTableStrip* view = View())
        view->SetActive(m_tableActive);
}

int CTableEditPage::GetCellValueKind(const std::string& column, int captionKind) const
{
    // With false the sweep alone decides, even while the time transform is on. The columns below
    // are matched by their title text, so a retitled column must be changed here as well.
    if (ActiveTableAxis(false).unit != TableAxisUnit::Dbm)
        return captionKind;
    if (column == "Stimulus Start")
        return int(ValueKind::PowerStart);
    if (column == "Stimulus Stop")
        return int(ValueKind::PowerStop);
    return captionKind;
}

void CTableEditPage::LeaveTable()
{
    SetTableEditFlag(0);
    CSoftKeyNav::Instance().SelectCurrent();
}

void CTableEditPage::showEvent(QShowEvent* event)
{
    CKeyTablePage::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // only a show made by the program brings the table back.
    if (!event->spontaneous())
        ShowView();
}

void CTableEditPage::hideEvent(QHideEvent* event)
{
    // Editing ends with the page, or the table would stay marked active with its page gone.
    SetTableEditFlag(0);
    CKeyTablePage::hideEvent(event);
}

void CTableEditPage::AskToClear(StringId captionId)
{
    auto* ok = qobject_cast<CDlgOK*>(SoftKeyHost().Panel(PanelId::Confirm));
    if (!ok)
        return;
    // Caption and return page are set on each request, before the panel is shown: the return page
    // is the one whose rule runs ClearTable on OK.
    ok->TitleKey().SetCaption(LoadResString(captionId));
    ok->SetReturnPanel(this);
    ok->RefreshKeys();
    SoftKeyHost().ShowMenuPanel(ok);
}

std::string CTableEditPage::ChooseFile(bool open)
{
    const std::string folder = LimitFolder();
    if (!folder.empty() && !CUtils::PathIsFolder(folder))
        CUtils::CreateFolderPath(folder);
    FileChoice choice;
    choice.open = open;
    choice.defaultExt = m_files.extension;
    choice.fileName = std::string("*.") + m_files.extension;
    choice.filter = m_files.filter;
    choice.folder = folder;
    return SaveRecallHost().ChooseFile(choice).value_or(std::string());
}

void CTableEditPage::SaveToChosenFile(bool (*save)(const std::string& path))
{
    const std::string path = ChooseFile(false);
    // An empty path means the dialog was cancelled: nothing is written and no warning comes.
    if (!path.empty() && !save(path))
        platform::MessageBox("The file " + path + " could not be written.", LoadResString(StringId::Warning),
                             platform::kMbOk);
}

void CTableEditPage::ReportRestore(int result)
{
    if (result == 0)
        CdMessageBox(LoadResString(StringId::FileNotExist), "", platform::kMbOk, this).Show();
    else if (result < 0)
        CdMessageBox("File bad!", "", platform::kMbOk, this).Show();
}

int CTableEditPage::ReadNewRow(std::string& type, std::span<double* const> values) const
{
    CTableStrip* view = View();
    if (!view || view->List().rowCount() == 0)
        return -1;
    const CEditListCtrl& list = view->List();
    const int r = list.rowCount() - 1;
    type = list.GetItemText(r, 1);
    // values[0] comes from column 2, values[1] from column 3 and so on. Units are taken off first,
    // so that ParseSIValue gets the number with at most its prefix.
    for (size_t c = 0; c < values.size(); ++c)
        *values[c] = ParseSIValue(StripUnits(list.GetItemText(r, int(c) + 2)));
    return r;
}

TableStimulusAxis ActiveTableAxis(bool timeAxis)
{
    const CChannel* c = MenuChannel(-1);
    const CTrace* t = MenuTrace(-1, -1);
    if (!c)
        return {Instrument().minFrequency, Instrument().maxFrequency, TableAxisUnit::Hertz};
    // Tested before the sweep, since a transformed trace's channel still has a sweep range, which
    // would otherwise be returned.
    if (timeAxis && t && t->IsTimeDomainOn())
        return {t->GetTimeDomainStart(), t->GetTimeDomainStop(), TableAxisUnit::Seconds};
    TableStimulusAxis axis;
    c->GetSweepRange(axis.start, axis.stop);
    axis.unit = c->SweepTypeSetting() == SweepType::PowerSweep ? TableAxisUnit::Dbm : TableAxisUnit::Hertz;
    return axis;
}

int CTableEditPage::SegmentIndex(const std::string& row)
{
    char* end = nullptr;
    const long n = std::strtol(row.c_str(), &end, 10);
    // "3" gives 2. Text without a leading number, 0, negative numbers and numbers above 100000
    // give -1; one too large for long comes back from strtol as its limit and fails the same test.
    // Text after the digits is ignored: "2x" gives 1.
    return end == row.c_str() || n < 1 || n > 100000 ? -1 : int(n - 1);
}

std::string CTableEditPage::SIText(double v, const std::string& unit)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    return text + unit;
}

bool CTableEditPage::SaveTableFile(const std::string& path, SaveTableFn save)
{
    CChannel* c = MenuChannel(-1);
    if (!c || !MenuTrace(-1, -1))
        return false;
    CCrcFile file(true, path);
    if (!file.Open())
        return false;
    (c->*save)(file, c->GetActiveTrace());
    // The save function returns nothing, so the result of Close is what tells the caller whether
    // the file was written.
    return file.Close();
}

int CTableEditPage::LoadTableFile(const std::string& path, LoadTableFn load)
{
    CChannel* c = MenuChannel(-1);
    if (!c || !MenuTrace(-1, -1))
        return -1;
    std::error_code error;
    // Tested before opening, so that ReportRestore can tell a missing file (0) from one that
    // cannot be read (-1). A folder of that name counts as missing too.
    if (!std::filesystem::is_regular_file(path, error))
        return 0;
    CCrcFile file(false, path);
    if (!file.Open() || !(c->*load)(file, c->GetActiveTrace()))
        return -1;
    file.Close();
    return 1;
}
