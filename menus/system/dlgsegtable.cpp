/*
 * Edits the active channel's segment table from the soft keys and from the table strip under the
 * graphs. Adding, deleting or editing a row changes the channel's SegmentTable inside a
 * NamedMutexScope; after that scope ends, ApplyIfSegmentSweep passes the table to the sweep and
 * RefreshKeys rebuilds the strip from the channel. The strip calls back through the CEditListOwner
 * methods with a column caption and a row number as text, so the captions are the keys that tie
 * Columns, CellText, GetCellValue, GetCellRange and SetSegmentField together. FillTable makes the
 * page the owner of the strip's list, and the destructor takes that back.
 */
#include "menus/system/dlgsegtable.h"

#include <QHideEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/crcfile.h"
#include "core/datapath.h"
#include "core/numbertext.h"
#include "core/settings.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "core/utils.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/stimulus.h"
#include "platform/messagebox.h"
#include "ui/dmessagebox.h"
#include "ui/simplefiledialog.h"
#include "ui/softkeyhost.h"
#include "ui/softkeynav.h"
#include "ui/soliddlg.h"

namespace
{
// Key positions for SetCurSel and SetFocusItem, counted from the first key after the title; they
// have to follow the order of the key table in the constructor.
enum Row
{
    kAdd = 0,
    kDelete = 1,
    kEdit = 2,
};

constexpr const char* kFilter = "Segment Files (*.seg)|*.seg||";

CTableStrip* SegmentView()
{
    return SoftKeyHost().TableViewWidget(TableView::Segment);
}

// The 1-based row text of the table as a row index, -1 for no row of it.
int RowIndex(const SegmentTable& table, const std::string& row)
{
    // The whole text has to be a number: with 3 rows "3" gives 2, while "0", "4", "2x" and an
    // empty text give -1.
    char* end = nullptr;
    const long n = std::strtol(row.c_str(), &end, 10);
    if (end == row.c_str() || *end != '\0' || n < 1 || n > long(table.segments.size()))
        return -1;
    return int(n - 1);
}

// The row's points as a whole number: NaN, infinite, zero and negative values count as 0, and a
// fraction is cut off. The cap of 1e9 is applied before the conversion, so the result also fits
// the int of PointsText.
long RowPoints(const SweepSegment& s)
{
    return std::isfinite(s.dPoints) && s.dPoints > 0 ? long(std::min(s.dPoints, 1e9)) : 0;
}

// The points all rows may hold together: the point arrays' size, or the
// fewer points of the channel capacity the instrument starts with.
long PointLimit()
{
    // The lower bound of 2 keeps the limit usable when g_MaxPoints is smaller; a g_MaxPoints of
    // 50000 gives 20001, one of 5000 gives 5000.
    return std::clamp(long(g_MaxPoints), 2L, long(CDlgSweepSetup_SegTable::kPointLimit));
}

// Rows that are switched off count too, so switching one on later can't push the table over
// PointLimit.
long PointsOfAllRows(const SegmentTable& table)
{
    long total = 0;
    for (const SweepSegment& s : table.segments)
        total += RowPoints(s);
    return total;
}

std::string PowerText(double dbm)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", dbm);
    std::string text = buf;
    TrimNumberText(text);
    return text + "dBm";
}

int PointsText(const SweepSegment& s)
{
    return int(RowPoints(s));
}

// The columns by the list flags: caption and width.
std::vector<std::pair<std::string, int>> Columns(const SegmentTable& t)
{
    std::vector<std::pair<std::string, int>> columns = {{" ", 35}, {"State", 105}};
    // nOption[0] picks the captions of the two stimulus columns; both forms show the same two
    // fields, dStart and dStop.
    if (t.nOption[0] == 0)
    {
        columns.push_back({"Stimulus Start", 125});
        columns.push_back({"Stimulus Stop", 125});
    }
    else
    {
        columns.push_back({"Stimulus Center", 125});
        columns.push_back({"Stimulus Span", 125});
    }
    columns.push_back({"Points", 90});
    // Option i + 1 belongs to optional[i]: nOption[1] shows IFBW, nOption[2] Power and nOption[3]
    // Delay. The position of a column therefore depends on the flags, which is why cells are
    // looked up by caption and not by number.
    const char* optional[] = {"IFBW", "Power", "Delay"};
    for (int i = 0; i < 3; ++i)
        if (t.nOption[size_t(i + 1)])
            columns.push_back({optional[i], 100});
    return columns;
}

// The text of one cell, chosen by the caption that Columns gave it. A caption changed in one of
// the two places without the other leaves its cells empty.
std::string CellText(const SweepSegment& s, const std::string& column)
{
    if (column == "State")
        return s.nState ? "ON" : "OFF";
    if (column == "Stimulus Start" || column == "Stimulus Center")
        return FormatFreqValue(s.dStart);
    if (column == "Stimulus Stop" || column == "Stimulus Span")
        return FormatFreqValue(s.dStop);
    if (column == "Points")
        return std::to_string(PointsText(s));
    if (column == "IFBW")
        return FormatFreqValue(s.dIfbw);
    if (column == "Power")
        return PowerText(s.dPower);
    if (column == "Delay")
        return FormatSeconds(s.dDelay);
    return {};
}
} // namespace

CDlgSweepSetup_SegTable::CDlgSweepSetup_SegTable(QWidget* parent) : CKeyTablePage(parent)
{
    // The lambdas look up the active channel when they are called and keep no pointer to it, so
    // the keys follow a change of the active channel. Without a channel the row count is 0 and the
    // flags read as off.
    auto rows = [] { return MenuChannel(-1) ? int(MenuChannel(-1)->GetSegmentTable().segments.size()) : 0; };
    auto flag = [](int option)
    {
        return [option]
        {
            const CChannel* c = MenuChannel(-1);
            return c && c->GetSegmentTable().nOption[size_t(option)] != 0;
        };
    };
    // The list keys pass ToggleListColumn the option number plus one: ListPower toggles 3 and
    // shows flag(2). The limits on Add and Delete are tested again in OnAdd and OnDelete, which
    // the table can also call through CEditListOwner.
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::SegmentTable, [this] { OnTitleKey(); }),
        KeyRow::Action(ControlId::Add, StringId::Add, KeyStyle::Command, [this] { OnAdd(); })
            .Enabled([rows] { return rows() < kMaxRows; }),
        KeyRow::Action(ControlId::Delete, StringId::Delete, KeyStyle::Command, [this] { OnDelete(); })
            .Enabled([rows] { return rows() > 1; }),
        KeyRow::Action(ControlId::SweepSetupSegTableEdit, StringId::Edit, KeyStyle::Command,
                       [this] { SetEditMode(1); }),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Radio(ControlId::ListIFBW, StringId::ListIFBW, [this] { ToggleListColumn(2); })
            .Check(flag(1)),
        KeyRow::Radio(ControlId::ListPower, StringId::ListPower, [this] { ToggleListColumn(3); })
            .Check(flag(2)),
        KeyRow::Radio(ControlId::ListDelay, StringId::ListDelay, [this] { ToggleListColumn(4); })
            .Check(flag(3)),
        KeyRow::Separator(ControlId::Separator6),
        KeyRow::Action(ControlId::SaveSegTable, StringId::SaveSegTable, KeyStyle::Command,
                       [this] { OnSave(); }),
        KeyRow::Action(ControlId::RecallSegTable, StringId::RecallSegTable, KeyStyle::Command,
                       [this] { OnRecall(); }),
        // The frequency mode and the display order are not offered here.
        KeyRow::Hidden(ControlId::Unshown1),
        KeyRow::Hidden(ControlId::Unshown9),
        KeyRow::Hidden(ControlId::Unshown2),
    });
}

CDlgSweepSetup_SegTable::~CDlgSweepSetup_SegTable()
{
    // The list holds a plain pointer to its owner, which would dangle after this page is gone. It
    // is cleared only while it still points here, so another owner is left in place.
    if (CTableStrip* view = SegmentView(); view && view->List().GetOwner() == this)
        view->List().SetOwner(nullptr);
}

// The table is rebuilt before the keys are refreshed, so every method here that changes the
// channel's table ends up showing it by calling this.
void CDlgSweepSetup_SegTable::RefreshKeys()
{
    FillTable();
    CKeyTablePage::RefreshKeys();
}

// Rebuilds the strip's list completely, columns included, because a toggled option changes how
// many columns there are. Does nothing without a strip or an active channel.
void CDlgSweepSetup_SegTable::FillTable()
{
    CTableStrip* view = SegmentView();
    const CChannel* c = MenuChannel(-1);
    if (!view || !c)
        return;
    CEditListCtrl& list = view->List();
    list.SetOwner(this);
    // Read before ResetContent, so that the selection can be put back after the rows are built
    // again.
    const int current = list.GetCurrentRow();
    list.ResetContent();
    const SegmentTable& t = c->GetSegmentTable();
    const auto columns = Columns(t);
    for (size_t i = 0; i < columns.size(); ++i)
        list.AddColumn(int(i), columns[i].first, kColumnCenter, columns[i].second);
    for (size_t r = 0; r < t.segments.size(); ++r)
    {
        // InsertItem fills column 0 with the 1-based row number, the same text RowIndex later
        // turns back into an index; the other cells start at column 1.
        list.InsertItem(int(r), std::to_string(r + 1));
        for (size_t col = 1; col < columns.size(); ++col)
            list.SetItemText(int(r), int(col), CellText(t.segments[r], columns[col].first));
    }
    // The old selection may lie past the end after a delete: row index 4 in a table now 4 rows
    // long becomes 3. An empty table is left out because std::clamp needs a lower bound not above
    // the upper one.
    if (!t.segments.empty())
        list.SetCurrentRow(std::clamp(current, 0, int(t.segments.size()) - 1));
}

// The stored number behind a cell, as a start value for editing. A missing channel, an unknown row
// or a column not listed here gives 0.
double CDlgSweepSetup_SegTable::GetCellValue(const std::string& column, const std::string& row)
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return 0;
    const SegmentTable& t = c->GetSegmentTable();
    const int i = RowIndex(t, row);
    if (i < 0)
        return 0;
    const SweepSegment& s = t.segments[size_t(i)];
    if (column == "State")
        return s.nState ? 1 : 0;
    if (column == "Stimulus Start")
        return s.dStart;
    if (column == "Stimulus Stop")
        return s.dStop;
    if (column == "Points")
        return double(RowPoints(s));
    if (column == "IFBW")
        return s.dIfbw;
    if (column == "Power")
        return s.dPower;
    if (column == "Delay")
        return s.dDelay;
    return 0;
}

// The limits for editing a cell. For a missing channel, an unknown row or a column without limits,
// such as State, minimum and maximum stay as the caller set them.
void CDlgSweepSetup_SegTable::GetCellRange(const std::string& column, const std::string& row, double& minimum,
                                           double& maximum)
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    const SegmentTable& t = c->GetSegmentTable();
    const int i = RowIndex(t, row);
    if (i < 0)
        return;
    const SweepSegment& s = t.segments[size_t(i)];
    if (column == "Stimulus Start")
    {
        // A row starts no lower than the stop of the row before it, which keeps the segments in
        // rising order; the first row is bounded by the instrument alone.
        minimum = i == 0 ? Instrument().minFrequency : t.segments[size_t(i - 1)].dStop;
        maximum = Instrument().maxFrequency;
    }
    else if (column == "Stimulus Stop")
    {
        minimum = s.dStart;
        maximum = Instrument().maxFrequency;
    }
    else if (column == "Points")
    {
        // What the other rows leave free is this row's maximum: with a limit of 20001 and 15000
        // points in the other rows the range is 2 to 5001.
        const long others = PointsOfAllRows(t) - RowPoints(s);
        const long room = PointLimit() - others;
        // No room for another point: the row keeps what it has.
        minimum = room < 2 ? double(RowPoints(s)) : 2.0;
        maximum = room < 2 ? double(RowPoints(s)) : double(room);
    }
    else if (column == "IFBW")
    {
        minimum = Instrument().minIfBandwidth;
        maximum = Instrument().maxIfBandwidth;
    }
    else if (column == "Power")
    {
        minimum = Instrument().minSourcePower;
        maximum = Instrument().maxSourcePower;
    }
    else if (column == "Delay")
    {
        minimum = 0;
        maximum = kMaxDelay;
    }
}

void CDlgSweepSetup_SegTable::ApplyTableRow(const std::string& column, const std::string& row, double value)
{
    SetSegmentField(column, row, value);
}

// Stores the value, repairs the order of the rows, then applies and shows the table. A value that
// is not finite is refused with 0, like a missing channel or row. The inner block ends the lock
// before the sweep and the display are updated.
int CDlgSweepSetup_SegTable::SetSegmentField(const std::string& column, const std::string& row, double value)
{
    {
        NamedMutexScope lock;
        CChannel* c = MenuChannel(-1);
        if (!c || !std::isfinite(value))
            return 0;
        SegmentTable& t = c->GetSegmentTable();
        const int i = RowIndex(t, row);
        if (i < 0)
            return 0;
        SweepSegment& s = t.segments[size_t(i)];
        if (column == "State")
            s.nState = value != 0 ? 1 : 0;
        else if (column == "Stimulus Start")
            s.dStart = value;
        else if (column == "Stimulus Stop")
            s.dStop = value;
        else if (column == "Points")
            s.dPoints = std::floor(value);
        else if (column == "IFBW")
            s.dIfbw = ops::SnapIfBandwidthToList(value); // the bandwidth the row is measured with
        else if (column == "Power")
            s.dPower = value;
        else if (column == "Delay")
            s.dDelay = std::clamp(value, 0.0, kMaxDelay);
        // A start moved above the row's stop takes the stop along, leaving a segment of zero width
        // instead of a reversed one. With rows from 1 to 2 GHz, a start of 2.5 GHz gives 2.5 to
        // 2.5 GHz.
        if (column == "Stimulus Start" && t.nOption[0] == 0 && s.dStart > s.dStop)
            s.dStop = s.dStart;
        // The following rows move up where they would overlap.
        if (column == "Stimulus Start" || column == "Stimulus Stop")
            for (size_t k = size_t(i) + 1; k < t.segments.size(); ++k)
            {
                // Read from the row just handled, so a shift carries on down the table. With rows
                // 1-2, 2-3 and 3-4 GHz, a first stop of 3.5 GHz turns the second into 3.5-3.5 and
                // the third into 3.5-4.
                const double previousStop = t.segments[k - 1].dStop;
                SweepSegment& next = t.segments[k];
                if (previousStop > next.dStart)
                {
                    next.dStart = previousStop;
                    if (next.dStart > next.dStop)
                        next.dStop = next.dStart;
                }
            }
    }
    ApplyIfSegmentSweep();
    RefreshKeys();
    return 1;
}

void CDlgSweepSetup_SegTable::ApplyIfSegmentSweep()
{
    if (CChannel* c = MenuChannel(-1))
        ops::ApplySegmentSweep(*c);
}

// Appends a row unless the table has kMaxRows rows or too few points are left. The outcome is kept
// in a flag, because the message box may open only after the lock is released.
void CDlgSweepSetup_SegTable::OnAdd()
{
    bool full = false;
    {
        NamedMutexScope lock;
        CChannel* c = MenuChannel(-1);
        if (!c)
            return;
        SegmentTable& t = c->GetSegmentTable();
        if (t.segments.size() >= size_t(kMaxRows))
            return;
        // A row needs room for at least 2 points, the minimum GetCellRange offers: with a limit of
        // 20001 a total of 19999 still takes a row, 20000 does not.
        full = PointsOfAllRows(t) >= PointLimit() - 1;
        if (!full)
        {
            // Switched off, so that a running segment sweep stays as it is.
            SweepSegment s = SweepSegment::Default();
            // The new row begins and ends at the stop of the last one, so it neither overlaps it
            // nor leaves a gap. An empty table keeps the default frequencies.
            if (!t.segments.empty())
                s.dStart = s.dStop = t.segments.back().dStop;
            t.segments.push_back(s);
            // nCount repeats the size of the vector and has to be set whenever a row is added or
            // removed.
            t.nCount = int(t.segments.size());
        }
    }
    if (full)
    {
        // The box waits for the user: no lock is held meanwhile.
        platform::MessageBox("The maximum number of the measurement points must be less " +
                                 std::to_string(PointLimit()) + " !",
                             "", platform::kMbOk);
        return;
    }
    ApplyIfSegmentSweep();
    RefreshKeys();
    const CChannel* c = MenuChannel(-1);
    // The last free row has just been used and Add is now disabled, so the focus moves on to Edit.
    // A hidden page leaves the focus alone.
    if (c && c->GetSegmentTable().segments.size() > size_t(kMaxRows - 1) && isVisible())
    {
        SetCurSel(kEdit);
        SetFocusItem(kEdit, 0);
    }
}

// Removes the row selected in the strip, or the last row when there is no strip. The table keeps
// at least one row.
void CDlgSweepSetup_SegTable::OnDelete()
{
    {
        NamedMutexScope lock;
        CChannel* c = MenuChannel(-1);
        if (!c)
            return;
        SegmentTable& t = c->GetSegmentTable();
        if (t.segments.size() <= 1)
            return;
        CTableStrip* view = SegmentView();
        int row = int(t.segments.size()) - 1;
        // The strip's answer is taken as a 1-based row number: 3 erases index 2. The clamp turns a
        // 0 into the first row and a number past the end into the last, so erase gets a valid
        // position.
        if (view)
            row = std::clamp(view->List().DeleteCurrentRow() - 1, 0, int(t.segments.size()) - 1);
        t.segments.erase(t.segments.begin() + row);
        t.nCount = int(t.segments.size());
    }
    ApplyIfSegmentSweep();
    RefreshKeys();
    const CChannel* c = MenuChannel(-1);
    // With one row left Delete is disabled, so the focus goes to Add.
    if (c && c->GetSegmentTable().segments.size() == 1 && isVisible())
    {
        SetCurSel(kAdd);
        SetFocusItem(kAdd, 0);
    }
}

void CDlgSweepSetup_SegTable::ToggleListColumn(int which)
{
    if (which < 2 || which > 4)
        return;
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    {
        // The option is stored twice, in the table and as the channel's copy, and both are written
        // under the same lock so that they agree.
        NamedMutexScope lock(NamedMutexScope::kChannel);
        int& flag = c->GetSegmentTable().nOption[size_t(which - 1)];
        flag = flag ? 0 : 1;
        c->SetSegmentOptionCopy(which - 1, flag);
    }
    // The engine uses the rows' own values from the next sweep on.
    c->GetSweepParameters()->SetChanged(1);
    c->UpdateStatusLine();
    RefreshKeys();
}

// Keeps the flag at 0 or 1 and passes it to the strip, so both switch together; without a strip
// only the flag changes.
void CDlgSweepSetup_SegTable::SetEditMode(int on)
{
    m_editMode = on ? 1 : 0;
    if (CTableStrip* view = SegmentView())
        view->SetActive(m_editMode);
}

// Ends editing first, then gives the selection back to the soft keys.
void CDlgSweepSetup_SegTable::LeaveTable()
{
    SetEditMode(0);
    CSoftKeyNav::Instance().SelectCurrent();
}

void CDlgSweepSetup_SegTable::hideEvent(QHideEvent* event)
{
    // A page that is hidden in mid-edit would otherwise leave the strip active with no page shown
    // for it.
    SetEditMode(0);
    CKeyTablePage::hideEvent(event);
}

bool CDlgSweepSetup_SegTable::SaveSegmentFile(const std::string& path)
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return false;
    CCrcFile file(true, path);
    if (!file.Open())
        return false;
    c->SaveSegmentTable(file);
    file.Flush();
    // The result of Close decides whether the file counts as saved, so a failure there reaches the
    // user through OnSave.
    return file.Close();
}

int CDlgSweepSetup_SegTable::RecallSegmentFile(const std::string& path)
{
    CChannel* c = MenuChannel(-1);
    if (!c)
        return -1;
    std::error_code error;
    // With the error_code form a path that can't be examined gives false instead of throwing; a
    // folder also counts as no such file.
    if (!std::filesystem::is_regular_file(path, error))
        return 0;
    CCrcFile file(false, path);
    if (!file.Open())
        return -1;
    const int loaded = c->LoadSegmentTable(file);
    // Closed before the result is tested, so the file doesn't stay open when the load fails.
    file.Close();
    if (!loaded)
        return -1;
    RefreshKeys();
    ApplyIfSegmentSweep();
    return 1;
}

void CDlgSweepSetup_SegTable::OnSave()
{
    const std::string folder = SegmentFolder();
    // The segment folder is created when it is missing, so that the dialog has a folder to start
    // in; an empty name skips this.
    if (!folder.empty() && !CUtils::PathIsFolder(folder))
        CUtils::CreateFolderPath(folder);
    CSimpleFileDialog dialog(false, "seg", "*.seg", kFilter, this);
    dialog.setDirectory(QString::fromStdString(folder));
    if (dialog.DoModal() != platform::kIdOk)
        return;
    if (!SaveSegmentFile(dialog.GetPathName()))
        CdMessageBox("File bad!", "", platform::kMbOk, this).Show();
}

// Tells the two failures of RecallSegmentFile apart: 0 shows that the file does not exist, -1 that
// it is bad. A cancelled dialog leaves the table as it is.
void CDlgSweepSetup_SegTable::OnRecall()
{
    const std::string folder = SegmentFolder();
    if (!folder.empty() && !CUtils::PathIsFolder(folder))
        CUtils::CreateFolderPath(folder);
    CSimpleFileDialog dialog(true, "seg", "*.seg", kFilter, this);
    dialog.setDirectory(QString::fromStdString(folder));
    if (dialog.DoModal() != platform::kIdOk)
        return;
    const int result = RecallSegmentFile(dialog.GetPathName());
    if (result == 0)
        CdMessageBox(LoadResString(StringId::FileNotExist), "", platform::kMbOk, this).Show();
    else if (result < 0)
        CdMessageBox("File bad!", "", platform::kMbOk, this).Show();
}

void CDlgSweepSetup_SegTable::OnTitleKey()
{
    // Goes back to the Sweep Setup page, or to the parent panel when that page isn't found, with
    // the focus on the key that leads here. The strip is hidden before ArrangeChannels, so the
    // graphs are laid out without it.
    CBaseDlg* setup = Pages::Find<CDlgSweepSetup>();
    ShowPageAndFocus(setup ? setup : GetParentPanel(), int(ControlId::SegmentTable));
    SoftKeyHost().ShowTableView(TableView::Segment, false);
    SoftKeyHost().ArrangeChannels();
    hide();
}
