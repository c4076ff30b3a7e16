/*
 * Edits the limit segments of the active trace through a table, with the trace as the owner of the
 * data and the table as a view of it. Adding a row reads it back from the view into the trace;
 * cell edits, deletion and file loading change the trace first or refill the view from it
 * afterwards. Each change to the segments is followed by a rebuild of the limit arrays, since
 * those are derived from the segments and the current stimulus axis. Cells are addressed by column
 * caption and row text.
 */
#include "menus/analysis/dlgeditlimitline.h"

#include <algorithm>
#include <filesystem>

#include "core/crcfile.h"
#include "core/globals.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "core/utils.h"
#include "menus/analysis/dlglimittest.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"
#include "ui/soliddlg.h"

namespace
{
// Key positions are counted from zero without the title row. Edit takes position 2, which is why
// Clear is 3. A key inserted ahead of them in the table shifts these numbers.
enum Row
{
    kAdd = 0,
    kDelete = 1,
    kClear = 3,
};

// The index is the segment type code stored in nType, so MIN is 2 and SINGLE is 3.
const char* const kTypeNames[] = {"OFF", "MAX", "MIN", "SINGLE"};

// Turns the text of a Type cell back into its code; text that matches no name counts as OFF.
int TypeOfText(const std::string& text)
{
    for (int i = 0; i < 4; ++i)
        if (text == kTypeNames[i])
            return i;
    return 0;
}

constexpr const char* kFilter = "Limit Line Files (*.lim)|*.lim||";
} // namespace

CDlgAnalysis_LimitTest_EditLimitLine::CDlgAnalysis_LimitTest_EditLimitLine(QWidget* parent)
    : CTableEditPage(TableView::Limit, kDelete, kClear, {"lim", kFilter}, parent)
{
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::EditLimitLine, [this] { OnTitleKey(); }),
        KeyRow::Action(ControlId::Add, StringId::Add, KeyStyle::Command, [this] { OnAdd(); }),
        KeyRow::Action(ControlId::Delete, StringId::Delete, KeyStyle::Command, [this] { OnDelete(); }),
        KeyRow::Action(ControlId::Edit, StringId::Edit, KeyStyle::Command, [this] { OnEdit(); }),
        KeyRow::Action(ControlId::ClearLimitTable, StringId::ClearLimitTable, KeyStyle::SubPage,
                       [this] { OnClearLimitTable(); }),
        KeyRow::Action(ControlId::SaveLimitTable, StringId::SaveLimitTable, KeyStyle::Command,
                       [this] { OnSaveLimitTable(); }),
        KeyRow::Action(ControlId::RestoreLimitTable, StringId::RestoreLimitTable, KeyStyle::Command,
                       [this] { OnRestoreLimitTable(); }),
    });
    // The static initializer registers the clear rule once, however many times the page is
    // constructed. The comma expression only serves to give the variable a value.
    static const bool ruled =
        (RegisterClearRule<CDlgAnalysis_LimitTest_EditLimitLine>(int(ControlId::ClearLimitTable)), true);
    (void)ruled;
}

void CDlgAnalysis_LimitTest_EditLimitLine::RefreshKeys()
{
    RefreshTable();
    CKeyTablePage::RefreshKeys();
}

void CDlgAnalysis_LimitTest_EditLimitLine::RefreshTable()
{
    FillTable();
    RebuildLimitArrays();
}

void CDlgAnalysis_LimitTest_EditLimitLine::FillTable()
{
    CTableStrip* view = View();
    const CTrace* t = MenuTrace(-1, -1);
    if (!view)
        return;
    CEditListCtrl& list = view->List();
    // The captions double as keys: GetCellValue, GetCellRange and ApplyTableRow compare the column
    // argument with these same strings, so a renamed column has to be renamed there too.
    const std::pair<const char*, int> columns[] = {{" ", 40},
                                                   {"Type", 56},
                                                   {"Stimulus Start", 140},
                                                   {"Stimulus Stop", 140},
                                                   {"Response Start", 130},
                                                   {"Response Stop", 130}};
    SetColumns(columns, 6);
    // Without a trace the list of segments is empty, so no rows are inserted and the edit buttons
    // are disabled.
    const std::vector<LimitSegment> segments = t ? t->GetLimitSegments() : std::vector<LimitSegment>();
    const std::string unit = t ? GetFormatUnit(t->GetFormatName()) : std::string();
    const TableAxisUnit axis = ActiveTableAxis(true).unit;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        const int r = int(i);
        const LimitSegment& s = segments[i];
        list.InsertItem(r, std::to_string(i + 1));
        list.SetItemText(r, 1, s.nType >= 0 && s.nType <= 2 ? kTypeNames[s.nType] : "SINGLE");
        list.SetItemText(r, 2, TableStimulusText(s.dStimulusStart, axis));
        list.SetItemText(r, 3, TableStimulusText(s.dStimulusStop, axis));
        list.SetItemText(r, 4, SIText(s.dResponseStart, unit));
        list.SetItemText(r, 5, SIText(s.dResponseStop, unit));
    }
    EnableEditButtons(!segments.empty());
}

void CDlgAnalysis_LimitTest_EditLimitLine::RebuildLimitArrays()
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    if (!c || !t)
        return;
    // The lock is held from the choice of the axis to the end of the build, so other holders of it
    // do not meet half-built limit arrays.
    std::lock_guard data(TraceDataCritSect);
    // The limits must lie on the axis the trace is drawn on: time when the time domain is on,
    // otherwise the channel's stimulus points.
    const double* axis = t->IsTimeDomainOn() ? t->GetTimeDomainAxis() : c->GetStimulusArray();
    t->BuildLimitArrays(axis, std::clamp(c->GetPoints(), 0, CTrace::kPoints));
}

void CDlgAnalysis_LimitTest_EditLimitLine::AddSegmentFromNewRow()
{
    CTrace* t = MenuTrace(-1, -1);
    LimitSegment s;
    std::string type;
    // The same order as table columns 2 to 5; the Type cell is returned separately as text.
    double* const fields[] = {&s.dStimulusStart, &s.dStimulusStop, &s.dResponseStart, &s.dResponseStop};
    const int r = t ? ReadNewRow(type, fields) : -1;
    if (r < 0)
        return;
    s.nType = TypeOfText(type);
    std::vector<LimitSegment> rows = t->GetLimitSegments();
    // Row r becomes segment r. With three segments and r equal to 3 the list keeps its length and
    // the new segment is appended as the fourth; a smaller r drops the segments from r on.
    rows.resize(size_t(r));
    rows.push_back(s);
    t->ReplaceLimitSegments(rows);
    RebuildLimitArrays();
}

double CDlgAnalysis_LimitTest_EditLimitLine::GetCellValue(const std::string& column, const std::string& row)
{
    NamedMutexScope lock;
    const CTrace* t = MenuTrace(-1, -1);
    const int i = SegmentIndex(row);
    if (!t || i < 0 || i >= t->GetLimitSegmentCount())
        return 0;
    const LimitSegment s = t->GetLimitSegment(i);
    // The type is handed out as its numeric code, the form in which ApplyTableRow takes it back.
    if (column == "Type")
        return s.nType >= 0 && s.nType <= 3 ? double(s.nType) : 0.0;
    if (column == "Stimulus Start")
        return s.dStimulusStart;
    if (column == "Stimulus Stop")
        return s.dStimulusStop;
    if (column == "Response Start")
        return s.dResponseStart;
    if (column == "Response Stop")
        return s.dResponseStop;
    return 0;
}

void CDlgAnalysis_LimitTest_EditLimitLine::GetCellRange(const std::string& column, const std::string& row,
                                                        double& minimum, double& maximum)
{
    NamedMutexScope lock;
    const CChannel* c = MenuChannel(-1);
    const CTrace* t = MenuTrace(-1, -1);
    const int i = SegmentIndex(row);
    // On this return, and for a column not handled below, minimum and maximum keep the values the
    // caller put in.
    if (!c || !t || i < 0 || i >= t->GetLimitSegmentCount())
        return;
    const LimitSegment s = t->GetLimitSegment(i);
    // A trace shown on its time axis has its line in seconds: the stimulus
    // cells range over that axis, not over the frequencies of the sweep.
    const TableStimulusAxis axis = ActiveTableAxis(true);
    const double start = axis.start;
    const double stop = axis.stop;
    if (column == "Stimulus Start")
    {
        minimum = start;
        // Start may not pass stop. On an axis from 1 to 3 GHz, a segment from 1.5 to 2 GHz lets
        // start range over 1 to 2 and stop over 1.5 to 3. A SINGLE segment gets the whole axis for
        // both cells, because its two ends move together.
        maximum = ToLimitType(s.nType) == LimitType::Single ? stop : s.dStimulusStop;
    }
    else if (column == "Stimulus Stop")
    {
        minimum = ToLimitType(s.nType) == LimitType::Single ? start : s.dStimulusStart;
        maximum = stop;
    }
    else if (column == "Response Start" || column == "Response Stop")
    {
        minimum = -1000;
        maximum = 1000;
    }
}

int CDlgAnalysis_LimitTest_EditLimitLine::GetCellValueKind(const std::string& column, int captionKind) const
{
    // On a time axis the stimulus cells hold seconds: their unit keys give
    // nano, milli and micro as a time entry's do, not giga, kilo and mega.
    const CTrace* t = MenuTrace(-1, -1);
    if (t && t->IsTimeDomainOn() && (column == "Stimulus Start" || column == "Stimulus Stop"))
        return int(ValueKind::MeasDelay);
    return CTableEditPage::GetCellValueKind(column, captionKind);
}

void CDlgAnalysis_LimitTest_EditLimitLine::ApplyTableRow(const std::string& column, const std::string& row,
                                                         double value)
{
    {
        // The inner block ends the mutex scope before RefreshKeys refills the table and rebuilds
        // the arrays.
        NamedMutexScope lock;
        CTrace* t = MenuTrace(-1, -1);
        const int i = SegmentIndex(row);
        if (!t || i < 0 || i >= t->GetLimitSegmentCount())
            return;
        LimitSegment s = t->GetLimitSegment(i);
        // Taken from the type as stored, before the edit. The stimulus branches use it to keep
        // both ends of a SINGLE segment equal.
        const bool single = ToLimitType(s.nType) == LimitType::Single;
        if (column == "Type")
        {
            // Only the exact codes 0 to 3 are accepted; 2.5, for instance, becomes 0, which is
            // OFF. A change to SINGLE pulls the stop onto the start.
            s.nType = value == 0 || value == 1 || value == 2 || value == 3 ? int(value) : 0;
            if (s.nType == 3)
                s.dStimulusStop = s.dStimulusStart;
        }
        else if (column == "Stimulus Start")
        {
            s.dStimulusStart = value;
            if (single)
                s.dStimulusStop = value;
        }
        else if (column == "Stimulus Stop")
        {
            s.dStimulusStop = value;
            if (single)
                s.dStimulusStart = value;
        }
        else if (column == "Response Start")
            s.dResponseStart = value;
        else if (column == "Response Stop")
            s.dResponseStop = value;
        t->SetLimitSegment(s.nType, s.dStimulusStart, s.dStimulusStop, s.dResponseStart, s.dResponseStop, i);
    }
    RefreshKeys();
}

void CDlgAnalysis_LimitTest_EditLimitLine::OnAdd()
{
    auto* view = dynamic_cast<CTableLimit*>(View());
    if (!view || !MenuTrace(-1, -1))
        return;
    view->List().SetOwner(this);
    view->AppendDefaultRow(ActiveTableAxis(true));
    EnableEditButtons(true);
    ShowView();
    // Has to follow AppendDefaultRow, because the new segment is read from the row just placed in
    // the view.
    AddSegmentFromNewRow();
}

void CDlgAnalysis_LimitTest_EditLimitLine::OnDelete()
{
    CTrace* t = MenuTrace(-1, -1);
    if (!View() || !t)
        return;
    const int number = DeleteCurrentRow();
    std::vector<LimitSegment> segments = t->GetLimitSegments();
    // The row number counts from 1, so deleting row 2 erases index 1. A number outside the list
    // leaves the segments as they are, and the refill below brings the table back in line with
    // them.
    if (number >= 1 && number <= int(segments.size()))
    {
        segments.erase(segments.begin() + (number - 1));
        t->ReplaceLimitSegments(segments);
    }
    FillTable();
    // The test does not go on against the segment that is gone.
    RebuildLimitArrays();
    ShowView();
    // With the last segment gone there is nothing left to test against, so the earlier result is
    // dropped too.
    if (t->GetLimitSegmentCount() == 0)
        t->ResetLimitResult();
}

void CDlgAnalysis_LimitTest_EditLimitLine::OnEdit()
{
    const CTrace* t = MenuTrace(-1, -1);
    // Editing starts only when the trace has at least one segment.
    if (t && t->GetLimitSegmentCount() > 0)
        SetTableEditFlag(1);
}

void CDlgAnalysis_LimitTest_EditLimitLine::OnClearLimitTable()
{
    AskToClear(StringId::ClearLimitTable);
}

void CDlgAnalysis_LimitTest_EditLimitLine::ClearTable()
{
    if (CTableStrip* view = View())
        view->DeleteAllRows();
    CTrace* t = MenuTrace(-1, -1);
    if (t)
        t->ClearLimitSegments();
    EnableEditButtons(false);
    // Runs after the segments are cleared, so that the arrays are built from the empty list.
    RebuildLimitArrays();
    if (t)
        t->ResetLimitResult();
}

bool CDlgAnalysis_LimitTest_EditLimitLine::SaveLimitFile(const std::string& path)
{
    return SaveTableFile(path, &CChannel::SaveLimitTable);
}

int CDlgAnalysis_LimitTest_EditLimitLine::RestoreLimitFile(const std::string& path)
{
    const int read = LoadTableFile(path, &CChannel::LoadLimitTable);
    // Any code other than 1 goes back to the caller before the table or the limits are touched.
    if (read != 1)
        return read;
    RefreshTable();
    MenuChannel(-1)->RebuildTraceLimits();
    return 1;
}


void CDlgAnalysis_LimitTest_EditLimitLine::OnSaveLimitTable()
{
    SaveToChosenFile(&SaveLimitFile);
}

void CDlgAnalysis_LimitTest_EditLimitLine::OnRestoreLimitTable()
{
    // An empty path means no file was chosen; nothing is loaded and nothing is reported.
    if (const std::string path = ChooseFile(true); !path.empty())
        ReportRestore(RestoreLimitFile(path));
}

void CDlgAnalysis_LimitTest_EditLimitLine::OnTitleKey()
{
    CBaseDlg* limitTest = Pages::Find<CDlgAnalysis_LimitTest>();
    // Goes back to the Limit Test page, or to the parent panel if that page is not found, with the
    // focus on the key that leads here. The limit table is put away along with the page.
    ShowPageAndFocus(limitTest ? limitTest : GetParentPanel(), int(ControlId::EditLimitLine));
    SoftKeyHost().ShowTableView(TableView::Limit, false);
    hide();
}
