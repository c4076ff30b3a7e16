/*
 * Builds the soft-key pages that switch limit testing on the active trace and shift its limit
 * line. Key captions and states come from callbacks that look the trace up when they run, so
 * nothing here keeps a trace pointer between calls. Presses go the other way: a handler reads its
 * key or opens a value entry, and the change reaches the model through the ops functions. The
 * offset setters are static because the value entry calls them without a page object, so they find
 * the page themselves to update its text.
 */
#include "menus/analysis/dlglimittest.h"

#include "core/siformat.h"
#include "core/strings.h"
#include "engine/measurethread.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgeditlimitline.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/limits.h"
#include "ui/softkeyhost.h"

namespace
{
// Positions for Key(), counted from the first row after the back row. Rows without a constant
// still count: Edit Limit Line is 2 and Limit Line Offsets is 4, so inserting or moving a row in
// the table below means renumbering here.
enum LimitRow
{
    kLimitTest = 0,
    kLimitLine = 1,
    kFailSign = 3,
    kAllFailSign = 5,
};

// Positions on the offsets page, again without the back row. They must follow the order of the two
// entry rows in its table.
enum OffsetRow
{
    kStimulusOffset = 0,
    kResponseOffset = 1,
};

// Wraps a CTrace getter as a state callback for a toggle key. The closure holds only the member
// pointer and asks for the active trace on each call, so the key follows a change of trace; with
// no trace it reads 0, which is off.
std::function<int()> TraceState(int (CTrace::*on)() const)
{
    return [on]
    {
        const CTrace* t = MenuTrace(-1, -1);
        return t ? (t->*on)() : 0;
    };
}

std::string WithUnit(double v, const char* unit)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    return text + unit;
}

// A stimulus offset on the channel's x axis: a power in a power sweep, else
// a frequency.
std::string StimulusOffsetText(const CChannel* c, double x)
{
    // The null check binds before the conditional, so a missing channel falls through to the
    // frequency form and is not dereferenced.
    return c && c->SweepTypeSetting() == SweepType::PowerSweep ? FormatPowerStimulus(x) : WithUnit(x, "Hz");
}

// A switch of the active trace.
void SetActive(bool (*set)(CChannel&, int, bool), bool on)
{
    if (CChannel* c = MenuChannel(-1))
        set(*c, c->GetActiveTrace(), on);
}
} // namespace

CDlgAnalysis_LimitTest::CDlgAnalysis_LimitTest(QWidget* parent) : CKeyTablePage(parent)
{
    // The order of the rows fixes the numbers in LimitRow. The Edit Limit Line row is an action,
    // not a plain sub-page row, because its handler must also bring up the limit table.
    SetKeyTable({
        BackRow(StringId::LimitTest, ControlId::LimitTest, {Back::To<CDlgAnalysis>, Back::Parent}),
        KeyRow::Toggle(ControlId::LimitTest, StringId::LimitTest, [this] { OnLimitTest(); })
            .State(TraceState(&CTrace::GetLimitTestState)),
        KeyRow::Toggle(ControlId::LimitLine, StringId::LimitLine, [this] { OnLimitLine(); })
            .State(TraceState(&CTrace::IsLimitLineShown)),
        KeyRow::Action(ControlId::EditLimitLine, StringId::EditLimitLine, KeyStyle::SubPage,
                       [this] { OnEditLimitLine(); })
            .Enabled([] { return Pages::Find<CDlgAnalysis_LimitTest_EditLimitLine>() != nullptr; }),
        KeyRow::Toggle(ControlId::FailSign, StringId::FailSign, [this] { OnFailSign(); })
            .State(TraceState(&CTrace::IsFailSignOn)),
        KeyRow::SubPage(ControlId::LimitLineOffsets, StringId::LimitLineOffsets,
                        [] { return Pages::Find<CDlgAnalysis_LimitTest_LimitLineOffset>(); })
            .EnabledWithPage(),
        KeyRow::Action(ControlId::AllFailSign, StringId::AllFailSign, KeyStyle::Value,
                       [this] { OnAllFailSign(); })
            .Value([] { return KeyText(OnOffText(EngineState().allFailSign.load())); }),
    });
}

void CDlgAnalysis_LimitTest::OnLimitTest()
{
    // The key's own state is the wanted value; the handler does not invert what the trace holds.
    SetActive(ops::SetLimitTest, Key(kLimitTest).GetState() != 0);
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

void CDlgAnalysis_LimitTest::OnLimitLine()
{
    SetActive(ops::SetLimitLine, Key(kLimitLine).GetState() != 0);
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

void CDlgAnalysis_LimitTest::OnEditLimitLine()
{
    CBaseDlg* editor = Pages::Find<CDlgAnalysis_LimitTest_EditLimitLine>();
    // The row is enabled only while the editor page can be found, but the handler looks it up
    // again and does nothing without it.
    if (!editor)
        return;
    OpenSubPage(*editor);
    SoftKeyHost().ShowTableView(TableView::Limit, true);
}

void CDlgAnalysis_LimitTest::OnFailSign()
{
    // One flag with the ripple test: the ripple page's key reads it too.
    SetActive(ops::SetFailSign, Key(kFailSign).GetState() != 0);
}

void CDlgAnalysis_LimitTest::OnAllFailSign()
{
    // This flag lives in the engine state and not in a trace, so it works with no channel at all.
    // A value key carries no on/off state to read, hence the flip here and the refresh that lets
    // its callback show the new text.
    EngineState().allFailSign = EngineState().allFailSign ? 0 : 1;
    RefreshKeys();
}

CDlgAnalysis_LimitTest_LimitLineOffset::CDlgAnalysis_LimitTest_LimitLineOffset(QWidget* parent)
    : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::LimitLineOffsets, ControlId::LimitLineOffsets,
                {Back::To<CDlgAnalysis_LimitTest>, Back::Parent}),
        KeyRow::Entry(
            ControlId::StimulusOffset, StringId::StimulusOffset, ValueKind::LimitStimulusOffset,
            [this] { OnStimulusOffset(); }, SetActiveStimulusOffset)
            .Value(TraceValue([](const CTrace& t)
                              { return StimulusOffsetText(MenuChannel(-1), t.GetLimitStimulusOffset()); })),
        KeyRow::Entry(
            ControlId::ResponseOffset, StringId::ResponseOffset, ValueKind::LimitResponseOffset,
            [this] { OnResponseOffset(); }, SetActiveResponseOffset)
            .Value(
                TraceValue([](const CTrace& t) { return WithUnit(t.GetLimitResponseOffset(), "dB"); })),
        KeyRow::Action(ControlId::MarkerResponseOfs, StringId::MarkerResponseOfs, KeyStyle::Command,
                       [this] { OnMarkerToResponseOffset(); })
            .Enabled(
                []
                {
                    // At least one marker enables the key, yet the active marker may still be one
                    // without a place in the list, so OnMarkerToResponseOffset checks again.
                    const CTrace* t = MenuTrace(-1, -1);
                    return t && t->GetMarkerCount() >= 1;
                }),
    });
    // Starting texts, set after SetKeyTable because Key() needs the rows to exist.
    SetKeyValue(Key(kStimulusOffset), "0 Hz");
    SetKeyValue(Key(kResponseOffset), "0 dB");
}

// Runs when a stimulus offset is entered. The key text changes only after the ops call has
// accepted the value, so a refused offset leaves the old text. A missing page does not stop the
// offset from being applied.
void CDlgAnalysis_LimitTest_LimitLineOffset::SetActiveStimulusOffset(double hz)
{
    CDlgAnalysis_LimitTest_LimitLineOffset* offsets = Pages::Find<CDlgAnalysis_LimitTest_LimitLineOffset>();
    CChannel* c = MenuChannel(-1);
    if (!c || !ops::SetLimitStimulusOffset(*c, c->GetActiveTrace(), hz))
        return;
    if (offsets)
        SetKeyValue(offsets->Key(kStimulusOffset), StimulusOffsetText(c, hz));
}

// Same order as the stimulus setter: model first, then the key text. The marker key also goes
// through here, so both ways of setting the offset update the same key.
void CDlgAnalysis_LimitTest_LimitLineOffset::SetActiveResponseOffset(double value)
{
    CDlgAnalysis_LimitTest_LimitLineOffset* offsets = Pages::Find<CDlgAnalysis_LimitTest_LimitLineOffset>();
    CChannel* c = MenuChannel(-1);
    if (!c || !ops::SetLimitResponseOffset(*c, c->GetActiveTrace(), value))
        return;
    if (offsets)
        SetKeyValue(offsets->Key(kResponseOffset), WithUnit(value, "dB"));
}

void CDlgAnalysis_LimitTest_LimitLineOffset::OnStimulusOffset()
{
    const CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    // The entry starts from the trace's present offset. Negative offsets are allowed because the
    // line can be moved to either side.
    OpenValueEntry(Key(kStimulusOffset), LoadResString(StringId::StimulusOffset),
                   ValueKind::LimitStimulusOffset, -3e9, Instrument().maxFrequency, 1, 50,
                   t->GetLimitStimulusOffset());
}

void CDlgAnalysis_LimitTest_LimitLineOffset::OnResponseOffset()
{
    const CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    OpenValueEntry(Key(kResponseOffset), LoadResString(StringId::ResponseOffset),
                   ValueKind::LimitResponseOffset, -1000, 1000, 1, 50, t->GetLimitResponseOffset());
}

void CDlgAnalysis_LimitTest_LimitLineOffset::OnMarkerToResponseOffset()
{
    const CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    // The active marker number is 1-based; 0 and the reference marker have
    // no place in the marker list.
    const int m = t->Markers().GetActiveMarker();
    const std::vector<MarkerPoint>& points = t->Markers().Markers();
    // With four points, marker 4 reads index 3, while 0 and 5 are turned away before the
    // subtraction can leave the vector.
    if (m < 1 || m > int(points.size()))
        return;
    SetActiveResponseOffset(points[size_t(m - 1)].value1);
}
