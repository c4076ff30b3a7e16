/*
 * Three softkey pages edit the time transform of the active trace: a main page with the switch,
 * unit, range and velocity factor, and two pages below it for the transform type and the window.
 * Row values and checks are read from the trace through MenuTrace when a row asks for them, so the
 * pages keep no copy of a setting. A change goes to the trace first; keys and graph then follow,
 * through AfterFormatChange for the transform and its range and through InvalidateChannel for the
 * unit and the velocity factor.
 */
#include "menus/analysis/dlgtimedomain.h"

#include <algorithm>
#include <cmath>

#include "core/numbertext.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "errcorr.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgformat.h"
#include "model/channel.h"
#include "model/timeaxis.h"
#include "ops/timedomain.h"
#include "ui/softkeyhost.h"

namespace
{
// Key() numbers of the main page, counted from the row after the title row with separators
// included: the separators take 2, 7 and 10. A row added or moved in the key table must be matched
// here, or Key() and the value entry act on the wrong key.
enum Row
{
    kSwitch = 0,
    kUnit = 1,
    kStart = 3,
    kStop = 4,
    kCenter = 5,
    kSpan = 6,
    kType = 8,
    kWindow = 9,
    kVelocity = 11,
};

// Bound in seconds, used with both signs: a start, stop, center or span entry runs from
// -kTimeLimit to kTimeLimit.
constexpr double kTimeLimit = 3.33367e-5;

// Set by the constructors of the two sub-pages. The main page's rows read the pointers through
// lambdas instead of copying them, so the sub-pages may be built after it.
CDlgAnalysis_TimeDomain_Window* g_window = nullptr;
CDlgAnalysis_TimeDomain_Type* g_type = nullptr;

// GetTimeDomainRange fills four numbers in one call and one is handed on. As a plain function of a
// trace this fits the same getter pointer as the start and stop lambdas, so the same helpers serve
// all four range rows.
double Center(const CTrace& t)
{
    double start, stop, center, span;
    t.GetTimeDomainRange(start, stop, center, span);
    return center;
}

double Span(const CTrace& t)
{
    double start, stop, center, span;
    t.GetTimeDomainRange(start, stop, center, span);
    return span;
}

// TDTFTime2Distance is handed nanoseconds here, hence the factor 1e9: 1e-8 s goes in as 10. The
// trace's velocity factor goes along, so the distance depends on it as well as on the time.
double ToMetres(const CTrace& t, double seconds)
{
    return CErrCorr().TDTFTime2Distance(seconds * 1e9, t.GetVelocityFactor());
}

std::string TimeText(const CTrace& t, double seconds)
{
    return TimeAxisText(t, seconds);
}

// A missing channel counts as not linear, so a caller needs no null test of its own.
bool Linear(const CChannel* c)
{
    return c && c->SweepTypeSetting() == SweepType::LinearFrequency;
}

// An entered range value on the active trace; the page shows the new range.
void ApplyActive(bool (*apply)(CChannel&, int, double), double v)
{
    CDlgAnalysis_TimeDomain* timeDomain = Pages::Find<CDlgAnalysis_TimeDomain>();
    CChannel* c = MenuChannel(-1);
    if (!c || !apply(*c, c->GetActiveTrace(), v))
        return;
    // Start, stop, center and span describe one range: an entry on one row can change the others,
    // so the whole page is read again. A value that apply refuses never gets here and leaves page
    // and graph as they were.
    if (timeDomain)
        RefreshKeysOf(timeDomain);
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}
} // namespace

std::string TimeDomainTypeName(int type)
{
    // The codes are the ones the Type page passes to Select and compares in its checks, so a new
    // type needs a case here and a radio row there.
    switch (type)
    {
    case 0:
        return LoadResString(StringId::Bandpass);
    case 1:
        return LoadResString(StringId::LowpassStep);
    case 2:
        return LoadResString(StringId::LowpassImpulse);
    default:
        return std::string();
    }
}

// Compares beta exactly. That works for the fixed windows because their keys pass the literals 13,
// 6 and 0 themselves; a beta of 6.5 matches none of them and gets the general name.
std::string WindowName(double beta)
{
    if (beta == 13)
        return LoadResString(StringId::WindowMaximum);
    if (beta == 6)
        return LoadResString(StringId::Normal);
    if (beta == 0)
        return LoadResString(StringId::WindowMinimum);
    return LoadResString(StringId::KiserBeta);
}

CDlgAnalysis_TimeDomain::CDlgAnalysis_TimeDomain(QWidget* parent) : CKeyTablePage(parent)
{
    // Turns a getter into a row's value rule: the getter picks the number and TimeText writes it
    // in the unit of the same trace.
    auto time = [](double (*get)(const CTrace&))
    { return TraceValue([get](const CTrace& t) { return TimeText(t, get(t)); }); };
    // Builds the press handler of a range row. The trace is looked up at the press, not when the
    // page is built, so the entry opens with the present value; without a trace the press does
    // nothing.
    auto open = [this](int row, ValueKind kind, int caption, double (*get)(const CTrace&))
    {
        return [this, row, kind, caption, get]
        {
            if (const CTrace* t = MenuTrace(-1, -1))
                OpenTimeEntry(row, kind, caption, get(*t));
        };
    };
    // Lambdas without a capture turn into the plain function pointers that time and open take; a
    // capture would stop that.
    auto start = [](const CTrace& t) { return t.GetTimeDomainStart(); };
    auto stop = [](const CTrace& t) { return t.GetTimeDomainStop(); };
    SetKeyTable({
        BackRow(StringId::TimeDomain, ControlId::TimeDomain, {Back::To<CDlgAnalysis>, Back::Parent}),
        KeyRow::Toggle(ControlId::TimeDomain, StringId::TimeDomain, [this] { OnTimeDomain(); })
            .State(
                []
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    // && binds before ?:, so the trace's own flag is read only with a linear sweep
                    // and a trace. On another sweep type the key shows off, whatever the flag
                    // holds.
                    return Linear(MenuChannel(-1)) && t ? t->IsTimeDomainOn() : 0;
                }),
        KeyRow::Toggle(ControlId::Unit, StringId::Unit, [this] { OnUnit(); })
            .State(
                []
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    return t && t->TimeDomainUnitSetting() == TimeAxisUnit::Metres ? 1 : 0;
                }),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Entry(ControlId::TransformStart, StringId::TransformStart, ValueKind::TransformStart,
                      open(kStart, ValueKind::TransformStart, 561, start),
                      [](double v) { ApplyActive(ops::ApplyTimeStart, v); })
            .Value(time(start)),
        KeyRow::Entry(ControlId::TransformStop, StringId::TransformStop, ValueKind::TransformStop,
                      open(kStop, ValueKind::TransformStop, 562, stop),
                      [](double v) { ApplyActive(ops::ApplyTimeStop, v); })
            .Value(time(stop)),
        KeyRow::Entry(ControlId::TransformCenter, StringId::TransformCenter, ValueKind::TransformCenter,
                      open(kCenter, ValueKind::TransformCenter, 563, Center),
                      [](double v) { ApplyActive(ops::ApplyTimeCenter, v); })
            .Value(time(Center)),
        KeyRow::Entry(ControlId::TransformSpan, StringId::TransformSpan, ValueKind::TransformSpan,
                      open(kSpan, ValueKind::TransformSpan, 564, Span),
                      [](double v) { ApplyActive(ops::ApplyTimeSpan, v); })
            .Value(time(Span)),
        KeyRow::Separator(ControlId::Separator6),
        KeyRow::SubPage(ControlId::Type, StringId::Type, [] { return static_cast<CBaseDlg*>(g_type); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue([](const CTrace& t) { return TimeDomainTypeName(t.GetTimeDomainType()); })),
        KeyRow::SubPage(ControlId::Window, StringId::Window, [] { return static_cast<CBaseDlg*>(g_window); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue([](const CTrace& t) { return WindowName(t.GetWindowBeta()); })),
        KeyRow::Separator(ControlId::Separator7),
        KeyRow::Entry(
            ControlId::VelocityFactor, StringId::VelocityFactor, ValueKind::VelocityFactor,
            [this]
            {
                // The limits 0.01 and 1 are also the ones SetVelocityFactor clamps to; change them
                // together.
                if (const CTrace* t = MenuTrace(-1, -1))
                    OpenValueEntry(Key(kVelocity), LoadResString(StringId::VelocityFactor),
                                   ValueKind::VelocityFactor, 0.01, 1, 0.01, 0.1, t->GetVelocityFactor());
            },
            SetVelocityFactor)
            .Value(TraceValue([](const CTrace& t) { return FixedNumberText(t.GetVelocityFactor()); })),
    });
    // State 0 is seconds and state 1 metres, as the row's state rule returns them and OnUnit reads
    // them back.
    Key(kUnit).SetStateTexts("s", "m");
}

// Static, so that the entry rule can call it without a page; the page is looked up and refreshed
// only if found. NaN and infinity are dropped before the clamp, and finite values are brought into
// range: 1.5 is stored as 1.
void CDlgAnalysis_TimeDomain::SetVelocityFactor(double v)
{
    CDlgAnalysis_TimeDomain* timeDomain = Pages::Find<CDlgAnalysis_TimeDomain>();
    CTrace* t = MenuTrace(-1, -1);
    if (!t || !std::isfinite(v))
        return;
    t->SetVelocityFactor(ClampValue(v, 0.01, 1));
    // In the distance unit the range lines are distances of this factor too.
    if (timeDomain)
        RefreshKeysOf(timeDomain);
    // The axis labels and marker readouts of a distance axis follow it.
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

void CDlgAnalysis_TimeDomain::OnTimeDomain()
{
    // The key's state is taken as the wanted setting. If SetTransform refuses it, the row's state
    // rule is read again, which undoes the press on the key.
    const int state = Key(kSwitch).GetState();
    CChannel* c = MenuChannel(-1);
    if (!c || !ops::SetTransform(*c, c->GetActiveTrace(), state != 0))
    {
        // Only a linear sweep transforms: the key falls back.
        RefreshRow(kSwitch);
        return;
    }
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}

void CDlgAnalysis_TimeDomain::OnUnit()
{
    if (CTrace* t = MenuTrace(-1, -1))
        t->SetTimeDomainUnit(
            CodeOf(Key(kUnit).GetState() != 0 ? TimeAxisUnit::Metres : TimeAxisUnit::Seconds));
    // The range itself is not touched by a change of unit; the refresh writes the same times again
    // in the new one.
    RefreshKeys();
    // The axis labels and marker readouts are in the unit: a held channel
    // shows it without waiting for a sweep.
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

// Opens the value entry of a range row in the trace's unit. The argument seconds is the present
// value and stays in seconds whatever the unit, because the conversion is done here.
void CDlgAnalysis_TimeDomain::OpenTimeEntry(int row, ValueKind kind, int caption, double seconds)
{
    const CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    // In the order OpenValueEntry takes them: low limit, high limit, two more amounts and the
    // present value. They sit in one array so that one loop converts them all; a number left in
    // seconds would not fit the others in metres.
    double values[] = {-kTimeLimit, kTimeLimit, 2e-9, 1e-8, seconds};
    if (t->TimeDomainUnitSetting() == TimeAxisUnit::Metres)
        for (double& v : values)
            v = ToMetres(*t, v);
    OpenValueEntry(Key(row), LoadResString(caption), kind, values[0], values[1], values[2], values[3],
                   values[4]);
}

CDlgAnalysis_TimeDomain_Type::CDlgAnalysis_TimeDomain_Type(QWidget* parent) : CKeyTablePage(parent)
{
    g_type = this;
    // Check rule for one type code. Without a trace none of the three types is checked.
    auto type = [](int code)
    {
        return [code]
        {
            const CTrace* t = MenuTrace(-1, -1);
            return t && t->GetTimeDomainType() == code;
        };
    };
    SetKeyTable({
        BackRow(StringId::Type, ControlId::Type, {Back::To<CDlgAnalysis_TimeDomain>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(TraceValue([](const CTrace& t) { return TimeDomainTypeName(t.GetTimeDomainType()); })),
        KeyRow::Radio(ControlId::Bandpass, StringId::Bandpass, [this] { Select(0); }).Check(type(0)),
        KeyRow::Radio(ControlId::LowpassStep, StringId::LowpassStep, [this] { Select(1); }).Check(type(1)),
        KeyRow::Radio(ControlId::LowpassImpulse, StringId::LowpassImpulse, [this] { Select(2); })
            .Check(type(2)),
    });
}

void CDlgAnalysis_TimeDomain_Type::Select(int type)
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    // The type is stored before the refresh, since the checks and the title's value read it back
    // from the trace.
    t->SetTimeDomainType(type);
    RefreshKeys();
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}

CDlgAnalysis_TimeDomain_Window::CDlgAnalysis_TimeDomain_Window(QWidget* parent) : CKeyTablePage(parent)
{
    g_window = this;
    // Compares with the same literal the key passes to Select, so a typed beta of 7 leaves the
    // three fixed windows unchecked, while a typed 6 checks Normal.
    auto beta = [](double b)
    {
        return [b]
        {
            const CTrace* t = MenuTrace(-1, -1);
            return t && t->GetWindowBeta() == b;
        };
    };
    SetKeyTable({
        BackRow(StringId::Window, ControlId::Window, {Back::To<CDlgAnalysis_TimeDomain>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(TraceValue([](const CTrace& t) { return WindowName(t.GetWindowBeta()); })),
        KeyRow::Radio(ControlId::WindowMaximum, StringId::WindowMaximum, [this] { Select(0, 13); })
            .Check(beta(13)),
        KeyRow::Radio(ControlId::Normal, StringId::Normal, [this] { Select(1, 6); }).Check(beta(6)),
        KeyRow::Radio(ControlId::WindowMinimum, StringId::WindowMinimum, [this] { Select(2, 0); })
            .Check(beta(0)),
        KeyRow::Entry(
            ControlId::KiserBeta, StringId::KiserBeta, ValueKind::KaiserBeta, [this] { OnKaiserBeta(); },
            SetBeta)
            .Value(TraceValue(
                [](const CTrace& t)
                {
                    std::string prefix, text;
                    // The text already carries the prefix letter, so prefix itself is not used.
                    FormatSIValue(t.GetWindowBeta(), prefix, text);
                    return text;
                })),
        // The impulse width follows the beta; this column never sets it.
        KeyRow::Hidden(ControlId::ImpulseWidth, StringId::ImpulseWidth),
    });
}

CDlgAnalysis_TimeDomain_Window::~CDlgAnalysis_TimeDomain_Window()
{
    // Clears the pointer only while it is this page's own: a window page built later has put
    // itself there and must stay reachable.
    if (g_window == this)
        g_window = nullptr;
}

// Both ways to set beta end here: Select passes a fixed one and the value entry a typed one. A
// number that is not finite is ignored; others are clamped, so 20 becomes 13 and -1 becomes 0.
void CDlgAnalysis_TimeDomain_Window::SetBeta(double beta)
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t || !std::isfinite(beta))
        return;
    t->SetWindowBeta(ClampValue(beta, 0, 13));
    RefreshKeysOf(g_window);
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}

// The window code goes in before SetBeta, because SetBeta refreshes the page and the graph, and
// both should find the code and the beta already matching.
void CDlgAnalysis_TimeDomain_Window::Select(int code, double beta)
{
    if (CTrace* t = MenuTrace(-1, -1))
        t->SetWindowType(code);
    SetBeta(beta);
}

void CDlgAnalysis_TimeDomain_Window::OnKaiserBeta()
{
    // Key(3) is the Kiser Beta row: the title is not counted, so Maximum, Normal and Minimum are 0
    // to 2. The limits 0 and 13 match the clamp in SetBeta.
    if (const CTrace* t = MenuTrace(-1, -1))
        OpenValueEntry(Key(3), LoadResString(StringId::KiserBeta), ValueKind::KaiserBeta, 0, 13, 1, 2,
                       t->GetWindowBeta());
}
