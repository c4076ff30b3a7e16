/*
 * Builds the pages that switch the ripple test, choose its readout and edit the ripple bands of
 * the active trace. The trace owns the bands; the table view is a display that is refilled from
 * them. A new row travels from the table into the trace, while cell edits and deletions work on a
 * copy of the band list that then replaces the whole list. Band replacements are made under the
 * named mutex, and the edit page has to set up the columns before the table can be refreshed.
 */
#include "menus/analysis/dlgripplelimit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/crcfile.h"
#include "core/globals.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlglimittest.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "ops/limits.h"
#include "ui/softkeyhost.h"
#include "ui/soliddlg.h"

namespace
{
// Positions for Key() after the back row. The separator counts as a row: Edit Ripple Limit is 4
// and the separator 5, which puts the fail sign at 6.
enum RippleRow
{
    kRippleTest = 0,
    kRippleLine = 1,
    kRippleValue = 2,
    kRippleBand = 3,
    kFailSign = 6,
};

// Positions on the edit page without its title; Edit is 2. Delete and clear are handed to the
// CTableEditPage constructor, so a wrong number there would point the base class at another key.
enum EditRow
{
    kAdd = 0,
    kDelete = 1,
    kClear = 3,
};

// A caption and its pattern separated by a bar, with a double bar ending the list.
constexpr const char* kFilter = "Ripple Limit Files (*.rlm)|*.rlm||";

// State callback for the toggle keys; it finds the active trace at each call and gives 0 when
// there is none.
std::function<int()> TraceState(int (CTrace::*on)() const)
{
    return [on]
    {
        const CTrace* t = MenuTrace(-1, -1);
        return t ? (t->*on)() : 0;
    };
}

// Null when the host has no ripple widget or one of another type, so callers test the result
// before use.
CTableRipple* RippleView()
{
    return dynamic_cast<CTableRipple*>(SoftKeyHost().TableViewWidget(TableView::Ripple));
}

// A switch of the active trace.
void SetActive(bool (*set)(CChannel&, int, bool), bool on)
{
    if (CChannel* c = MenuChannel(-1))
        set(*c, c->GetActiveTrace(), on);
}

void RepaintActiveChannel()
{
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

// Takes the lock for the replacement alone. ApplyTableRow needs it over its read and write
// together, and therefore holds it itself and calls ReplaceRippleSegments directly.
void SetBands(CTrace& t, const std::vector<RippleSegment>& bands)
{
    NamedMutexScope lock;
    t.ReplaceRippleSegments(bands);
}
} // namespace

// --- Ripple Limit

CDlgAnalysis_RippleLimit::CDlgAnalysis_RippleLimit(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::RippleLimit, ControlId::RippleLimit, {Back::To<CDlgAnalysis>, Back::Parent}),
        KeyRow::Toggle(ControlId::RippleTest, StringId::RippleTest, [this] { OnRippleTest(); })
            .State(TraceState(&CTrace::IsRippleTestOn)),
        KeyRow::Toggle(ControlId::RippleLimit, StringId::RippleLimit, [this] { OnRippleLimit(); })
            .State(TraceState(&CTrace::IsRippleLineShown)),
        KeyRow::SubPage(ControlId::RippleValue, StringId::RippleValue,
                        [] { return Pages::Find<CDlgAnalysis_RippleLimit_RippleValue>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(
                []() -> KeyText
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    const std::string text = t ? ValueModeText(t->GetRippleValueMode()) : std::string();
                    // No trace and an unknown mode both give an empty string, which becomes a
                    // default KeyText.
                    return text.empty() ? KeyText() : KeyText(text);
                })
            .EnabledWithPage(),
        KeyRow::Entry(
            ControlId::RippleValueBand, StringId::RippleValueBand, ValueKind::RippleValueBand,
            [this] { OnRippleValueBand(); }, SetRippleValueBand)
            .Value(TraceValue([](const CTrace& t) { return std::to_string(t.GetRippleBand()); })),
        KeyRow::Action(ControlId::EditRippleLimit, StringId::EditRippleLimit, KeyStyle::SubPage,
                       [this] { OnEditRippleLimit(); })
            .Enabled([] { return Pages::Find<CDlgAnalysis_RippleLimit_EditRippleLimit>() != nullptr; }),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Toggle(ControlId::AnalysisRippleLimitFailSign, StringId::FailSign, [this] { OnFailSign(); })
            .State(TraceState(&CTrace::IsFailSignOn)),
    });
    // Starting texts that match mode 0 and band 1; the rows must exist before Key() is used.
    SetKeyValue(Key(kRippleValue), "OFF");
    SetKeyValue(Key(kRippleBand), "1");
}

// Static, so the value entry can call it without a page; the trace is updated even if the page is
// not found.
void CDlgAnalysis_RippleLimit::SetRippleValueBand(double band)
{
    CDlgAnalysis_RippleLimit* ripple = Pages::Find<CDlgAnalysis_RippleLimit>();
    CTrace* t = MenuTrace(-1, -1);
    // NaN has to be stopped here: it would pass through the clamp, and converting it to int is
    // undefined.
    if (!t || std::isnan(band))
        return;
    // Truncates first, then limits: 3.9 gives 3, 0.4 becomes 0 and then 1, and 40 gives 12.
    // Clamping while still a double keeps huge values from overflowing the int.
    const int n = int(std::clamp(std::trunc(band), 1.0, 12.0));
    t->SetRippleBand(n);
    if (ripple)
        SetKeyValue(ripple->Key(kRippleBand), std::to_string(n));
    RepaintActiveChannel();
}

std::string CDlgAnalysis_RippleLimit::ValueModeText(int mode)
{
    switch (mode)
    {
    case 0:
        return "OFF";
    case 1:
        return LoadResString(StringId::Absolute);
    case 2:
        return LoadResString(StringId::Margin);
    default:
        return std::string();
    }
}

void CDlgAnalysis_RippleLimit::RefreshKeys()
{
    // Keys first, then the table, and the table only if it exists, has columns and is on screen.
    // The columns come from the edit page's FillTable, so before that has run there is nothing to
    // refresh.
    CKeyTablePage::RefreshKeys();
    // The table shows the bands of the trace that is active now.
    if (CTableRipple* view = RippleView();
        view && view->List().columnCount() > 0 && SoftKeyHost().IsTableViewVisible(TableView::Ripple))
        view->Refresh(ActiveTableAxis(false).unit);
}

void CDlgAnalysis_RippleLimit::OnRippleTest()
{
    SetActive(ops::SetRippleTest, Key(kRippleTest).GetState() != 0);
    RepaintActiveChannel();
}

void CDlgAnalysis_RippleLimit::OnRippleLimit()
{
    SetActive(ops::SetRippleLine, Key(kRippleLine).GetState() != 0);
    RepaintActiveChannel();
}

void CDlgAnalysis_RippleLimit::OnRippleValueBand()
{
    const CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    // The limits 1 and 12 repeat the clamp in SetRippleValueBand and must change with it.
    OpenValueEntry(Key(kRippleBand), LoadResString(StringId::RippleValueBand), ValueKind::RippleValueBand, 1,
                   12, 1, 2, t->GetRippleBand());
}

void CDlgAnalysis_RippleLimit::OnEditRippleLimit()
{
    CBaseDlg* editor = Pages::Find<CDlgAnalysis_RippleLimit_EditRippleLimit>();
    if (!editor)
        return;
    // Opens the page before showing its table; OnTitleKey undoes both on the way back.
    OpenSubPage(*editor);
    SoftKeyHost().ShowTableView(TableView::Ripple, true);
}

void CDlgAnalysis_RippleLimit::OnFailSign()
{
    // One flag with the limit test: its page's key follows at once.
    SetActive(ops::SetFailSign, Key(kFailSign).GetState() != 0);
    // The limit page would otherwise keep showing the old state of the shared flag until its next
    // refresh.
    if (CDlgAnalysis_LimitTest* limit = Pages::Find<CDlgAnalysis_LimitTest>())
        limit->RefreshKeys();
    RepaintActiveChannel();
}

// --- Ripple Value

CDlgAnalysis_RippleLimit_RippleValue::CDlgAnalysis_RippleLimit_RippleValue(QWidget* parent)
    : CKeyTablePage(parent)
{
    // Makes the check callback for one radio key. The mode number is captured by value, as the
    // parameter is gone by the time the callback runs. Comparing with the trace means at most one
    // of the three keys is checked, and none without a trace.
    auto mode = [](int m)
    {
        return [m]
        {
            const CTrace* t = MenuTrace(-1, -1);
            return t && t->GetRippleValueMode() == m;
        };
    };
    SetKeyTable({
        BackRow(StringId::RippleValue, ControlId::RippleValue,
                {Back::To<CDlgAnalysis_RippleLimit>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(
                []() -> KeyText
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    const std::string text =
                        t ? CDlgAnalysis_RippleLimit::ValueModeText(t->GetRippleValueMode()) : std::string();
                    return text.empty() ? KeyText() : KeyText(text);
                }),
        KeyRow::Radio(ControlId::OFF, "OFF", [this] { SelectMode("OFF"); }).Check(mode(0)),
        KeyRow::Radio(ControlId::Absolute, StringId::Absolute, [this] { SelectMode("ABSolute"); })
            .Check(mode(1)),
        KeyRow::Radio(ControlId::Margin, StringId::Margin, [this] { SelectMode("MARgin"); }).Check(mode(2)),
    });
    // The title text and the first radio key start out agreeing on OFF.
    SetKeyValue(TitleKey(), "OFF");
    Key(0).SetCheck(1);
}

// The mode is set by word but read back as a number from 0 to 2, so the words passed by the radio
// keys must stay ones that SetRippleValueMode accepts; they are not captions. The refresh then
// takes title and checks from the trace, not from the key pressed.
void CDlgAnalysis_RippleLimit_RippleValue::SelectMode(const char* text)
{
    if (CTrace* t = MenuTrace(-1, -1))
        t->SetRippleValueMode(text);
    RefreshKeys();
    RepaintActiveChannel();
}

// --- Edit Ripple Limit

CDlgAnalysis_RippleLimit_EditRippleLimit::CDlgAnalysis_RippleLimit_EditRippleLimit(QWidget* parent)
    : CTableEditPage(TableView::Ripple, kDelete, kClear, {"rlm", kFilter}, parent)
{
    // The title has its own handler instead of a back row because leaving must also hide the
    // table.
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::EditRippleLimit, [this] { OnTitleKey(); }),
        KeyRow::Action(ControlId::Add, StringId::Add, KeyStyle::Command, [this] { OnAdd(); }),
        KeyRow::Action(ControlId::Delete, StringId::Delete, KeyStyle::Command, [this] { OnDelete(); }),
        KeyRow::Action(ControlId::Edit, StringId::Edit, KeyStyle::Command, [this] { OnEdit(); }),
        KeyRow::Action(ControlId::ClearRippleLimitTable, StringId::ClearRippleLimitTable, KeyStyle::SubPage,
                       [this] { OnClearRippleTable(); }),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Action(ControlId::SaveRippleLimitTable, StringId::SaveRippleLimitTable, KeyStyle::Command,
                       [this] { OnSaveRippleTable(); }),
        KeyRow::Action(ControlId::RestoreRippleLimitTable, StringId::RestoreRippleLimitTable,
                       KeyStyle::Command, [this] { OnRestoreRippleTable(); }),
    });
    // A static initializer runs once, so the clear rule is registered with the first page built
    // and not again for later ones. The comma expression only supplies a value for the variable.
    static const bool ruled =
        (RegisterClearRule<CDlgAnalysis_RippleLimit_EditRippleLimit>(int(ControlId::ClearRippleLimitTable)),
         true);
    (void)ruled;
}

CDlgAnalysis_RippleLimit_EditRippleLimit::~CDlgAnalysis_RippleLimit_EditRippleLimit()
{
    // The view is not part of this page but holds a callback that captures it. Replacing that with
    // an empty one keeps the view from calling into a destroyed page.
    if (CTableRipple* view = RippleView(); view && view->List().GetOwner() == this)
        view->SetEditKeysSwitch({});
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::RefreshKeys()
{
    // The table is refilled before the keys are refreshed.
    FillTable();
    CKeyTablePage::RefreshKeys();
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::FillTable()
{
    CTableRipple* view = RippleView();
    if (!view)
        return;
    // The captions double as column names: GetCellValue, GetCellRange and ApplyTableRow compare
    // against these exact strings, so a renamed caption must be changed there as well. The count
    // passed to SetColumns must equal the number of entries.
    const std::pair<const char*, int> columns[] = {
        {" ", 40}, {"Type", 56}, {"Stimulus Start", 150}, {"Stimulus Stop", 150}, {"Ripple Limit", 130}};
    SetColumns(columns, 5);
    view->SetEditKeysSwitch([this](bool enable) { EnableEditButtons(enable); });
    view->Refresh(ActiveTableAxis(false).unit);
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::AddSegmentFromNewRow()
{
    CTrace* t = MenuTrace(-1, -1);
    RippleSegment s;
    std::string type;
    // ReadNewRow writes through these pointers, so their order must be that of the number columns:
    // start, stop, limit.
    double* const fields[] = {&s.dStimulusStart, &s.dStimulusStop, &s.dRippleLimit};
    const int r = t ? ReadNewRow(type, fields) : -1;
    if (r < 0)
        return;
    s.nType = type == "ON" ? 1 : 0;
    std::vector<RippleSegment> bands = t->GetRippleSegments();
    // Makes the new band land at index r, matching its table row. With two bands and r = 2 nothing
    // is cut and the band becomes the third; with four bands and r = 2 the last two are dropped
    // first. A list shorter than r is padded with default bands.
    bands.resize(size_t(r));
    bands.push_back(s);
    SetBands(*t, bands);
    // The stored result was worked out for the former set of bands.
    t->ResetRippleResult();
}

// Gives a cell as a number, with the type as 1 or 0. A missing trace, a row outside the bands and
// an unknown column all give 0, so 0 alone does not prove that the cell exists.
double CDlgAnalysis_RippleLimit_EditRippleLimit::GetCellValue(const std::string& column, const std::string& row)
{
    NamedMutexScope lock;
    const CTrace* t = MenuTrace(-1, -1);
    const int i = SegmentIndex(row);
    if (!t || i < 0 || i >= t->GetRippleSegmentCount())
        return 0;
    const RippleSegment s = t->GetRippleSegment(i);
    if (column == "Type")
        return s.nType == 1 ? 1.0 : 0.0;
    if (column == "Stimulus Start")
        return s.dStimulusStart;
    if (column == "Stimulus Stop")
        return s.dStimulusStop;
    if (column == "Ripple Limit")
        return s.dRippleLimit;
    return 0;
}

// Each edge is bounded by the band's other edge, which keeps start from passing stop. On an axis
// from 0 to 3 GHz, a band from 1 to 2 GHz allows a start of 0 to 2 and a stop of 1 to 3. For a bad
// row or the Type column both outputs stay as the caller set them.
void CDlgAnalysis_RippleLimit_EditRippleLimit::GetCellRange(const std::string& column, const std::string& row,
                                                            double& minimum, double& maximum)
{
    NamedMutexScope lock;
    const CChannel* c = MenuChannel(-1);
    const CTrace* t = MenuTrace(-1, -1);
    const int i = SegmentIndex(row);
    if (!c || !t || i < 0 || i >= t->GetRippleSegmentCount())
        return;
    const RippleSegment s = t->GetRippleSegment(i);
    const TableStimulusAxis axis = ActiveTableAxis(false);
    if (column == "Stimulus Start")
    {
        minimum = axis.start;
        maximum = s.dStimulusStop;
    }
    else if (column == "Stimulus Stop")
    {
        minimum = s.dStimulusStart;
        maximum = axis.stop;
    }
    else if (column == "Ripple Limit")
    {
        minimum = 0;
        maximum = 1000;
    }
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::ApplyTableRow(const std::string& column, const std::string& row,
                                                             double value)
{
    {
        // Held from reading the list to replacing it, so that no other holder of the lock can
        // change the bands in between. The block ends before the refresh and repaint, which run
        // without it.
        NamedMutexScope lock;
        CTrace* t = MenuTrace(-1, -1);
        const int i = SegmentIndex(row);
        if (!t || i < 0 || i >= t->GetRippleSegmentCount())
            return;
        std::vector<RippleSegment> bands = t->GetRippleSegments();
        RippleSegment& s = bands[size_t(i)];
        if (column == "Type")
        {
            // Only the two types there are.
            if (value == 0 || value == 1)
                s.nType = int(value);
        }
        else if (column == "Stimulus Start")
            s.dStimulusStart = value;
        else if (column == "Stimulus Stop")
            s.dStimulusStop = value;
        else if (column == "Ripple Limit")
            s.dRippleLimit = value;
        t->ReplaceRippleSegments(bands);
    }
    RefreshKeys();
    RepaintActiveChannel();
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::OnAdd()
{
    CTableRipple* view = RippleView();
    if (!view || !MenuTrace(-1, -1))
        return;
    view->List().SetOwner(this);
    // Counts table rows, not the trace's bands. The list's owner is already set by then, so a full
    // table still sends its edits to this page.
    if (view->List().rowCount() >= kMaxBands)
        return;
    // The default row has to be in the table first, because AddSegmentFromNewRow reads the new
    // band back out of it.
    view->AppendDefaultRow(ActiveTableAxis(false));
    EnableEditButtons(true);
    ShowView();
    AddSegmentFromNewRow();
    RepaintActiveChannel();
}

// Removes the row from the table, then the matching band from the trace, and refills the table
// from what is left.
void CDlgAnalysis_RippleLimit_EditRippleLimit::OnDelete()
{
    CTrace* t = MenuTrace(-1, -1);
    if (!View() || !t)
        return;
    const int number = DeleteCurrentRow();
    std::vector<RippleSegment> bands = t->GetRippleSegments();
    // Row numbers start at 1, so row 3 erases index 2. A number outside the list leaves the bands
    // alone, and the refill below brings the table back in line with them.
    if (number >= 1 && number <= int(bands.size()))
    {
        bands.erase(bands.begin() + (number - 1));
        SetBands(*t, bands);
    }
    FillTable();
    ShowView();
    // With no bands left there is nothing to judge, so the old result is dropped.
    if (t->GetRippleSegmentCount() == 0)
        t->ResetRippleResult();
    RepaintActiveChannel();
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::OnEdit()
{
    ShowView();
    SetTableEditFlag(1);
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::OnClearRippleTable()
{
    // Only puts the question; the wiping itself is in ClearTable.
    AskToClear(StringId::ClearRippleLimitTable);
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::ClearTable()
{
    // The view may be missing; the trace's bands are cleared all the same.
    if (CTableStrip* view = View())
        view->DeleteAllRows();
    CTrace* t = MenuTrace(-1, -1);
    if (t)
    {
        SetBands(*t, {});
        t->ResetRippleResult();
    }
    EnableEditButtons(false);
    RepaintActiveChannel();
}

bool CDlgAnalysis_RippleLimit_EditRippleLimit::SaveRippleFile(const std::string& path)
{
    return SaveTableFile(path, &CChannel::SaveRippleTable);
}

int CDlgAnalysis_RippleLimit_EditRippleLimit::RestoreRippleFile(const std::string& path)
{
    const int read = LoadTableFile(path, &CChannel::LoadRippleTable);
    // Any code but 1 goes straight back to the caller, with table and graph left untouched.
    if (read != 1)
        return read;
    FillTable();
    RepaintActiveChannel();
    return 1;
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::OnSaveRippleTable()
{
    SaveToChosenFile(&SaveRippleFile);
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::OnRestoreRippleTable()
{
    // An empty path means no file was chosen, so nothing is loaded or reported.
    if (const std::string path = ChooseFile(true); !path.empty())
        ReportRestore(RestoreRippleFile(path));
}

void CDlgAnalysis_RippleLimit_EditRippleLimit::OnTitleKey()
{
    CBaseDlg* ripple = Pages::Find<CDlgAnalysis_RippleLimit>();
    // Falls back to the parent panel if the ripple page cannot be found, and puts the focus on the
    // key that led here. The table is hidden before the page hides itself.
    ShowPageAndFocus(ripple ? ripple : GetParentPanel(), int(ControlId::EditRippleLimit));
    SoftKeyHost().ShowTableView(TableView::Ripple, false);
    hide();
}
