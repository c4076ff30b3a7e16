#include "menus/analysis/dlglimittest.h"

#include "app/services/strings.h"
#include "engine/instrumentvalues.h"
#include "engine/measurethread.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgeditlimitline.h"
#include "menus/common/pages.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/siformat.h"
#include "ui/softkeyhost.h"

namespace
{
enum LimitRow
{
    kLimitTest = 0,
    kLimitLine = 1,
    kFailSign = 3,
    kAllFailSign = 5,
};

enum OffsetRow
{
    kStimulusOffset = 0,
    kResponseOffset = 1,
};

std::function<int()> TraceState(int (CTraceInfo::*on)() const)
{
    return [on]
    {
        const CTraceInfo* t = MenuTrace(-1, -1);
        return t ? (t->*on)() : 0;
    };
}

std::string WithUnit(double v, const char* unit)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    return text + unit;
}

// The trace's limit arrays over its channel's stimulus, now.
void RebuildLimits(int channel, CTraceInfo& t)
{
    if (CGraphDlgContainer* c = MenuChannel(channel))
        c->RebuildTraceLimits(t);
}
} // namespace

CDlgAnalysis_LimitTest::CDlgAnalysis_LimitTest(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::LimitTest, 1049, {Back::To<CDlgAnalysis>, Back::Parent}),
        KeyRow::Toggle(ControlId::LimitTest, StringId::LimitTest, [this] { OnLimitTest(); })
            .State(TraceState(&CTraceInfo::GetLimitTestState)),
        KeyRow::Toggle(ControlId::LimitLine, StringId::LimitLine, [this] { OnLimitLine(); })
            .State(TraceState(&CTraceInfo::IsLimitLineShown)),
        KeyRow::Action(ControlId::EditLimitLine, StringId::EditLimitLine, KeyStyle::SubPage,
                       [this] { OnEditLimitLine(); })
            .Enabled([] { return Pages::Find<CDlgAnalysis_LimitTest_EditLimitLine>() != nullptr; }),
        KeyRow::Toggle(ControlId::FailSign, StringId::FailSign, [this] { OnFailSign(); })
            .State(TraceState(&CTraceInfo::IsFailSignOn)),
        KeyRow::SubPage(ControlId::LimitLineOffsets, StringId::LimitLineOffsets,
                        [] { return Pages::Find<CDlgAnalysis_LimitTest_LimitLineOffset>(); })
            .EnabledWithPage(),
        KeyRow::Action(ControlId::AllFailSign, StringId::AllFailSign, KeyStyle::Value,
                       [this] { OnAllFailSign(); })
            .Value([] { return KeyText(OnOffText(g_AllFailSign.load())); }),
    });
}

bool CDlgAnalysis_LimitTest::SetLimitTest(int channel, int trace, bool on)
{
    CTraceInfo* t = MenuTrace(channel, trace);
    if (!t)
        return false;
    {
        NamedMutexScope lock;
        t->SetLimitTestOn(on ? 1 : 0);
        if (on)
            t->SetLimitPassed(1);
        else
            t->SetFailSignOn(0);
    }
    if (on)
        RebuildLimits(channel, *t);
    return true;
}

bool CDlgAnalysis_LimitTest::SetLimitLine(int channel, int trace, bool on)
{
    CTraceInfo* t = MenuTrace(channel, trace);
    if (!t)
        return false;
    NamedMutexScope lock;
    t->SetLimitLineOn(on ? 1 : 0);
    return true;
}

bool CDlgAnalysis_LimitTest::SetFailSign(int channel, int trace, bool on)
{
    CTraceInfo* t = MenuTrace(channel, trace);
    if (!t)
        return false;
    t->SetFailSignOn(on ? 1 : 0);
    return true;
}

void CDlgAnalysis_LimitTest::OnLimitTest()
{
    SetLimitTest(-1, -1, Key(kLimitTest).GetState() != 0);
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

void CDlgAnalysis_LimitTest::OnLimitLine()
{
    SetLimitLine(-1, -1, Key(kLimitLine).GetState() != 0);
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

void CDlgAnalysis_LimitTest::OnEditLimitLine()
{
    CBaseDlg* editor = Pages::Find<CDlgAnalysis_LimitTest_EditLimitLine>();
    if (!editor)
        return;
    OpenSubPage(*editor);
    SoftKeyHost().ShowTableView(TableView::Limit, true);
}

void CDlgAnalysis_LimitTest::OnFailSign()
{
    // One flag with the ripple test: the ripple page's key reads it too.
    SetFailSign(-1, -1, Key(kFailSign).GetState() != 0);
}

void CDlgAnalysis_LimitTest::OnAllFailSign()
{
    g_AllFailSign = g_AllFailSign ? 0 : 1;
    RefreshKeys();
}

CDlgAnalysis_LimitTest_LimitLineOffset::CDlgAnalysis_LimitTest_LimitLineOffset(QWidget* parent)
    : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::LimitLineOffsets, 1374, {Back::To<CDlgAnalysis_LimitTest>, Back::Parent}),
        KeyRow::Entry(
            ControlId::StimulusOffset, StringId::StimulusOffset, ValueKind::LimitStimulusOffset,
            [this] { OnStimulusOffset(); }, SetActiveStimulusOffset)
            .Value(
                TraceValue([](const CTraceInfo& t) { return WithUnit(t.GetLimitStimulusOffset(), "Hz"); })),
        KeyRow::Entry(
            ControlId::ResponseOffset, StringId::ResponseOffset, ValueKind::LimitResponseOffset,
            [this] { OnResponseOffset(); }, SetActiveResponseOffset)
            .Value(
                TraceValue([](const CTraceInfo& t) { return WithUnit(t.GetLimitResponseOffset(), "dB"); })),
        KeyRow::Action(ControlId::MarkerResponseOfs, StringId::MarkerResponseOfs, KeyStyle::Command,
                       [this] { OnMarkerToResponseOffset(); })
            .Enabled(
                []
                {
                    const CTraceInfo* t = MenuTrace(-1, -1);
                    return t && t->GetMarkerCount() >= 1;
                }),
    });
    SetKeyValue(Key(kStimulusOffset), "0 Hz");
    SetKeyValue(Key(kResponseOffset), "0 dB");
}

bool CDlgAnalysis_LimitTest_LimitLineOffset::SetStimulusOffset(int channel, int trace, double hz)
{
    CDlgAnalysis_LimitTest_LimitLineOffset* offsets = Pages::Find<CDlgAnalysis_LimitTest_LimitLineOffset>();
    CTraceInfo* t = MenuTrace(channel, trace);
    if (!t)
        return false;
    t->SetLimitStimulusOffset(hz);
    RebuildLimits(channel, *t);
    if (offsets)
        SetKeyValue(offsets->Key(kStimulusOffset), WithUnit(hz, "Hz"));
    return true;
}

bool CDlgAnalysis_LimitTest_LimitLineOffset::SetResponseOffset(int channel, int trace, double value)
{
    CDlgAnalysis_LimitTest_LimitLineOffset* offsets = Pages::Find<CDlgAnalysis_LimitTest_LimitLineOffset>();
    CTraceInfo* t = MenuTrace(channel, trace);
    if (!t)
        return false;
    t->SetLimitResponseOffset(value);
    RebuildLimits(channel, *t);
    if (offsets)
        SetKeyValue(offsets->Key(kResponseOffset), WithUnit(value, "dB"));
    return true;
}

void CDlgAnalysis_LimitTest_LimitLineOffset::SetActiveStimulusOffset(double hz)
{
    SetStimulusOffset(-1, -1, hz);
}

void CDlgAnalysis_LimitTest_LimitLineOffset::SetActiveResponseOffset(double value)
{
    SetResponseOffset(-1, -1, value);
}

void CDlgAnalysis_LimitTest_LimitLineOffset::OnStimulusOffset()
{
    const CTraceInfo* t = MenuTrace(-1, -1);
    if (!t)
        return;
    OpenValueEntry(Key(kStimulusOffset), LoadResString(StringId::StimulusOffset),
                   ValueKind::LimitStimulusOffset, -3e9, g_MaxFrequency, 1, 50, t->GetLimitStimulusOffset());
}

void CDlgAnalysis_LimitTest_LimitLineOffset::OnResponseOffset()
{
    const CTraceInfo* t = MenuTrace(-1, -1);
    if (!t)
        return;
    OpenValueEntry(Key(kResponseOffset), LoadResString(StringId::ResponseOffset),
                   ValueKind::LimitResponseOffset, -1000, 1000, 1, 50, t->GetLimitResponseOffset());
}

void CDlgAnalysis_LimitTest_LimitLineOffset::OnMarkerToResponseOffset()
{
    const CTraceInfo* t = MenuTrace(-1, -1);
    if (!t)
        return;
    // The active marker number is 1-based; 0 and the reference marker have
    // no place in the marker list.
    const int m = t->Markers().GetActiveMarker();
    const std::vector<MarkerPoint>& points = t->Markers().Markers();
    if (m < 1 || m > int(points.size()))
        return;
    SetActiveResponseOffset(points[size_t(m - 1)].value1);
}
